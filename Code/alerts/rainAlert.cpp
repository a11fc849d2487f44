/*
 * Compares each rain rate with the chosen threshold and, when rain follows a long enough quiet
 * run, mails and opens the user's item.
 */
#include "alerts/rainAlert.h"

#include "platform/Diagnostics.h"
#include "platform/Settings.h"

rainAlert::rainAlert(int location, BuiltInAlertServices& services) : my_location(location), m_services(services)
{
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Alerts, &SettingsChanges::instance(),
        [this] { m_triggerMenu.store(Settings::rainAlertTriggerMenu.get()); }, Qt::DirectConnection);
}

rainAlert::~rainAlert()
{
    // First: a write on another thread must not reach an alert being destroyed.
    QObject::disconnect(m_settingsLink);
}

bool rainAlert::check_trigger(double r) const
{
    switch (m_triggerMenu.load()) {
    case 0: return r > 0.2;
    case 1: return r > 4;
    case 2: return r > 10;
    default:
        SL_DIAG(QStringLiteral(
            "rainAlert:check_trigger - hit default in switch - internal error, please report this to Ostrel"));
        return false;
    }
}

void rainAlert::check_rain(double rate)
{
    // A menu value outside 0 to 2 gives false here, so such passes count as quiet.
    if (!check_trigger(rate)) {
        ++not_in_alert_count;
        return;
    }
    // The count starts at 720, so the first rain after a start fires at once. After 719 quiet
    // passes rain fires nothing, yet the count still goes back to 0: the quiet run has to be
    // unbroken.
    if (not_in_alert_count >= kQuietPasses) {
        send_email();
        run_script();
    }
    not_in_alert_count = 0;
}

void rainAlert::send_email()
{
    BuiltInAlerts::mailEach(m_services, BuiltInMail::Rain, Settings::rainAlertEmail, my_location);
}

void rainAlert::run_script()
{
    BuiltInAlerts::openWhen(m_services, Settings::rainAlertLaunch, Settings::rainAlertLaunchPath);
}
