/*
 * Each pass checks the conditions text and the local hour, and sends mail and runs the launch step
 * when both fit after a long enough quiet spell. not_in_alert_count measures that spell in passes.
 * The menu choices are atomics because a settings write on another thread refreshes them while a
 * pass may be reading them.
 */
#include "alerts/clearSkyAlert.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

clearSkyAlert::clearSkyAlert(int location, BuiltInAlertServices& services)
    : my_location(location), m_services(services)
{
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Alerts, &SettingsChanges::instance(),
        [this] {
            m_triggerMenu.store(Settings::skyAlertTriggerMenu.get());
            m_triggerTimeMenu.store(Settings::skyAlertTriggerTimeMenu.get());
        },
        Qt::DirectConnection);
}

clearSkyAlert::~clearSkyAlert()
{
    // First: a write on another thread must not reach an alert being destroyed.
    QObject::disconnect(m_settingsLink);
}

bool clearSkyAlert::check_trigger(const QString& c) const
{
    // Finds the word anywhere in the text, ignoring case: "Mostly Clear" passes under menu 0,
    // while "Partly Cloudy" needs menu 1.
    const auto has = [&c](const char* word) { return c.contains(QLatin1String(word), Qt::CaseInsensitive); };
    switch (m_triggerMenu.load()) {
    case 0: return has("clear") || has("sunny") || has("fair");
    case 1: return has("partly cloudy") || has("clear") || has("sunny") || has("fair");
    default:
        SL_DIAG(QStringLiteral(
            "clear_sky:check_trigger - hit default in switch - internal error, please report this to Ostrel"));
        return false;
    }
}

void clearSkyAlert::check_clear_sky(const QString& conditions)
{
    const int h = Clock::current().nowAsDate().toLocalTime().time().hour();
    bool inWindow = false;
    // Day runs from 6:00 to 18:59 and night from 19:00 to 5:59, so together they cover every hour
    // once. An unknown menu value leaves the window closed.
    switch (m_triggerTimeMenu.load()) {
    case 0: inWindow = h >= 6 && h <= 18; break;
    case 1: inWindow = h >= 19 || h < 6; break;
    case 2: inWindow = true; break;
    default: break;
    }
    const bool triggered = check_trigger(conditions);
    if (inWindow && triggered) {
        // The count starts at 720, so the first match fires at once. Each match resets it, fired
        // or not: a lasting clear spell fires once, and a match after 719 quiet passes only starts
        // the count again. Passes outside the hours count as quiet.
        if (not_in_alert_count >= kQuietPasses) {
            send_email();
            run_script();
        }
        not_in_alert_count = 0;
    } else {
        ++not_in_alert_count;
    }
}

void clearSkyAlert::send_email()
{
    BuiltInAlerts::mailEach(m_services, BuiltInMail::ClearSky, Settings::skyAlertEmail, my_location);
}

void clearSkyAlert::run_script()
{
    BuiltInAlerts::openWhen(m_services, Settings::skyAlertLaunch, Settings::skyAlertLaunchPath);
}
