#pragma once
// The built-in ice alert: a warning mail when the outside temperature falls
// below 4 °C and an alert mail (with the user's item opened) when it falls
// below 1 °C, to each of the two addresses that is set. A crossing arms the
// recipients; the mails go out from the next pass on and are retried every
// pass until the mail service takes them or the temperature rises again.
// Sent mails stay sent until the temperature has stayed above 4 °C (and not
// fallen) for more than 720 passes.
//
// Per arming the item is opened once, and a refused mail is logged once per
// recipient: the retries every 2 seconds stay silent.
//
// Used by the alerts thread only, one pass at a time. Which of the two
// addresses is set is kept (refreshed on the writer's thread at each change
// of the Mail group); the address itself is read when a mail goes.
#include <QMetaObject>

#include <atomic>

#include "alerts/BuiltInAlertServices.h"

class iceAlert
{
public:
    static constexpr double kWarningC = 4.0;
    static constexpr double kAlertC = 1.0;
    static constexpr qint64 kRearmPasses = 720;

    iceAlert(int location, BuiltInAlertServices& services);
    ~iceAlert();
    iceAlert(const iceAlert&) = delete;
    iceAlert& operator=(const iceAlert&) = delete;

    // One pass with the outside temperature in °C.
    void check_temperature(double temperature);
    // Opens iceAlertLaunchPath when iceAlertLaunch is on.
    void launchItem();

    qint64 noIceTimer() const { return no_ice_timer; }

private:
    struct Recipient
    {
        bool sending_warning = false;   // a warning mail is due or being retried
        bool warning_sent = false;
        bool sending_alert = false;     // an alert mail is due or being retried
        bool alert_sent = false;
        bool warningRefusalLogged = false;
        bool alertRefusalLogged = false;
    };
    bool send(BuiltInMail kind, int recipient, bool* refusalLogged);

    int my_location;
    BuiltInAlertServices& m_services;   // the caller's; outlives the alert
    Recipient m_to[2];
    qint64 no_ice_timer = 0;
    double old_temperature_in_C = -1000.0;
    bool m_itemOpened = false;          // the item was opened for the current arming
    std::atomic<bool> m_addressSet[2] = {false, false};  // Email1, Email2 not empty
    QMetaObject::Connection m_settingsLink;
};
