#pragma once
// The built-in clear-sky alert: fires when the conditions text reads as
// clear (skyAlertTriggerMenu) inside the chosen hours (by day, by night or
// any hour: skyAlertTriggerTimeMenu), and again only after 720 passes
// without. Used by the alerts thread only.
#include "alerts/BuiltInAlertServices.h"

class clearSkyAlert
{
public:
    static constexpr qint64 kQuietPasses = 720;

    clearSkyAlert(int location, BuiltInAlertServices& services);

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
};
