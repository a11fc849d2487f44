/*
 * Turns readings of the outside temperature into ice mails for two recipients. Each pass first
 * works off the mails armed by earlier passes, then compares the reading with the previous one to
 * arm new mails or count quiet passes. Flags per recipient carry the state from pass to pass.
 */
#include "alerts/iceAlert.h"

#include "platform/Settings.h"

iceAlert::iceAlert(int location, BuiltInAlertServices& services)
    : my_location(location), m_services(services)
{
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Mail, &SettingsChanges::instance(),
        [this] {
            for (int i = 0; i < 2; ++i)
                m_addressSet[i].store(!BuiltInAlerts::address(i + 1).isEmpty());
        },
        Qt::DirectConnection);
}

iceAlert::~iceAlert()
{
    // First: a write on another thread must not reach an alert being destroyed.
    QObject::disconnect(m_settingsLink);
}

void iceAlert::launchItem()
{
    BuiltInAlerts::openWhen(m_services, Settings::iceAlertLaunch, Settings::iceAlertLaunchPath);
}

bool iceAlert::send(BuiltInMail kind, int recipient, bool* refusalLogged)
{
    // With the mails switched off this counts as done, so the caller ends the retries and marks
    // the recipient as served.
    if (!Settings::iceAlertEmail.get())
        return true;
    const bool sent = m_services.mail(kind, BuiltInAlerts::address(recipient), my_location, !*refusalLogged);
    if (!sent)
        *refusalLogged = true;
    return sent;
}

void iceAlert::check_temperature(double t)
{
    const bool valid[2] = {m_addressSet[0].load(), m_addressSet[1].load()};

    if (no_ice_timer > kRearmPasses)
        for (Recipient& r : m_to)
            r.warning_sent = r.alert_sent = false;

    for (int i = 0; i < 2; ++i) {
        Recipient& r = m_to[i];
        if (!r.sending_warning)
            continue;
        if (!(t < kWarningC)) {
            r.sending_warning = false;
        } else if (send(BuiltInMail::IceWarning, i + 1, &r.warningRefusalLogged)) {
            r.sending_warning = false;
            r.warning_sent = true;
        }
    }
    for (int i = 0; i < 2; ++i) {
        Recipient& r = m_to[i];
        if (!r.sending_alert)
            continue;
        if (!(t < kAlertC)) {
            r.sending_alert = false;
            continue;
        }
        if (!m_itemOpened) {
            m_itemOpened = true;
            launchItem();
        }
        // Set for both recipients, so that after an alert a new fall through 4 °C arms no warning
        // until the flags are cleared again. A warning already being retried goes on.
        m_to[0].warning_sent = m_to[1].warning_sent = true;
        if (send(BuiltInMail::IceAlert, i + 1, &r.alertRefusalLogged)) {
            r.sending_alert = false;
            r.alert_sent = true;
        }
    }

    // Only a fall arms: from 5.0 to 0.5 °C it crosses both limits, and both mails go from the next
    // pass on. The start value of -1000 makes the first reading a rise, so a start in frost arms
    // nothing.
    if (t < old_temperature_in_C) {
        if (t < kWarningC)
            no_ice_timer = 0;
        if (t < kWarningC && old_temperature_in_C >= kWarningC)
            for (int i = 0; i < 2; ++i)
                if (valid[i] && !m_to[i].warning_sent && !m_to[i].sending_warning) {
                    m_to[i].sending_warning = true;
                    m_to[i].warningRefusalLogged = false;
                }
        if (t < kAlertC && old_temperature_in_C >= kAlertC)
            for (int i = 0; i < 2; ++i)
                if (valid[i] && !m_to[i].alert_sent && !m_to[i].sending_alert) {
                    m_to[i].sending_alert = true;
                    m_to[i].alertRefusalLogged = false;
                    m_itemOpened = false;
                }
    } else if (t > kWarningC) {
        // A fall that stays above 4 °C neither raises nor resets the count.
        ++no_ice_timer;
    }
    old_temperature_in_C = t;
}
