#pragma once
// The built-in clear-sky alert: fires when the conditions text reads as
// clear (skyAlertTriggerMenu) inside the chosen hours (by day, by night or
// any hour: skyAlertTriggerTimeMenu), and again only after 720 passes
// without. Used by the alerts thread only; both menus are kept from the
// settings (refreshed on the writer's thread at each change of the Alerts
// group).
#include <QMetaObject>

#include <atomic>

#include "alerts/BuiltInAlertServices.h"

class clearSkyAlert
{
public:
    static constexpr qint64 kQuietPasses = 720;

    clearSkyAlert(int location, BuiltInAlertServices& services);
    ~clearSkyAlert();
    clearSkyAlert(const clearSkyAlert&) = delete;
    clearSkyAlert& operator=(const clearSkyAlert&) = delete;

    // One pass with the current conditions text.
    void check_clear_sky(const QString& conditions);
    // Whether the conditions text reads as clear.
    bool check_trigger(const QString& conditions) const;
    void send_email();
    void run_script();

private:
    int my_location;
    BuiltInAlertServices& m_services;   // the caller's; outlives the alert
    qint64 not_in_alert_count = kQuietPasses;
    std::atomic<qint64> m_triggerMenu{0};  // skyAlertTriggerMenu
    std::atomic<qint64> m_triggerTimeMenu{2};  // skyAlertTriggerTimeMenu
    QMetaObject::Connection m_settingsLink;
};
