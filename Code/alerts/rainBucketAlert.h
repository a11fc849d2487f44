#pragma once
// The rain-bucket tip alert: notices rain registered (the 24-hour rain
// going up) while the station reports no rain rate, as when the bucket is
// tipped by hand or by debris. It stays active while further tips come
// within RBClearInSecs and clears after that long without one (or at once,
// with RBClearRainRateCB, when a rain rate is reported). A daily reset of
// the 24-hour rain neither triggers nor clears. Used by the alerts thread
// only; the two clearing settings are kept (refreshed on the writer's thread
// at each change of the Alerts group).
#include <QMetaObject>

#include <atomic>

#include "alerts/BuiltInAlertServices.h"

class rainBucketAlert
{
public:
    explicit rainBucketAlert(BuiltInAlertServices& services);
    ~rainBucketAlert();
    rainBucketAlert(const rainBucketAlert&) = delete;
    rainBucketAlert& operator=(const rainBucketAlert&) = delete;

    // One pass with the 24-hour rain in mm and the rain rate in mm/h.
    void run(double rain24h, double rainRate);
    void doActivation();
    void doDeactivation();

    bool active() const { return rb_trigger_time != 0; }

private:
    void act(bool clear);

    BuiltInAlertServices& m_services;   // the caller's; outlives the alert
    bool first_run = true;
    double stored_rain = 0;
    double rb_trigger_time = 0;   // seconds since 1970 of the last tip while active; 0 not active
    std::atomic<qint64> m_clearSeconds{0};  // RBClearInSecs
    std::atomic<bool> m_clearOnRate{false};  // RBClearRainRateCB
    QMetaObject::Connection m_settingsLink;
};
