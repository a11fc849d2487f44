#pragma once
// The built-in rain-rate alert: fires at the first pass with the rain rate
// above the chosen threshold (0.2, 4 or 10 mm/h by rainAlertTriggerMenu) and
// again only after 720 passes in a row without; mails are not retried.
// Used by the alerts thread only; the threshold is kept from the settings
// (refreshed on the writer's thread at each change of the Alerts group).
#include <QMetaObject>

#include <atomic>

#include "alerts/BuiltInAlertServices.h"

class rainAlert
{
public:
    static constexpr qint64 kQuietPasses = 720;

    rainAlert(int location, BuiltInAlertServices& services);
    ~rainAlert();
    rainAlert(const rainAlert&) = delete;
    rainAlert& operator=(const rainAlert&) = delete;

    // One pass with the rain rate in mm/h.
    void check_rain(double rate);
    // Whether the rate is above the chosen threshold.
    bool check_trigger(double rate) const;
    void send_email();
    void run_script();

private:
    int my_location;
    BuiltInAlertServices& m_services;   // the caller's; outlives the alert
    qint64 not_in_alert_count = kQuietPasses;
    std::atomic<qint64> m_triggerMenu{0};  // rainAlertTriggerMenu
    QMetaObject::Connection m_settingsLink;
};
