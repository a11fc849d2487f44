#pragma once
#include <QMutex>

#include "weather/WeatherSample.h"

// Adaptive sampling: asks for an extra sample between the regular ones when
// the weather changes quickly. The station polling thread hands every new
// station record to handleAdaptiveSampling(), which compares it with the
// reference values taken just after the last sample; the main thread picks up
// the request (checkASTick) when told that one is waiting.
//
// Temperature (more than 0.04 °C) and pressure (more than 0.06 mb) must stay
// beyond their threshold for three updates in a row, humidity (2 % or more)
// likewise; any change of the rain total or the rain rate counts at once.
// Early samples wait 120 s after the first record and come at most once every
// 60 s (counted from the last sample).
//
// One lock guards every field; each operation holds it for its whole run.
class AdaptiveSampling
{
public:
    // Why an early sample is asked for.
    enum Reason { None = 0, Temperature = 1, Pressure = 2, RainTotal = 3, RainRate = 4, Humidity = 5 };

    // The reference values (asOldWeather).
    struct Reference
    {
        double temperature_in_C = 0;
        int temperature_debounce_count = 0;
        double pressure_in_MB = 0;
        int pressure_debounce_count = 0;
        double total_rain_in_mm = 0;
        double precipitation_in_mm_per_hour = 0;
        qint64 ext_humidity = 0;
        int hum_debounce_count = 0;
        bool initted = false;
        bool timed_sample_taken = false;
    };

    // Polling thread: compares the live `sample` at `now` (whole seconds
    // since 1970). Does nothing when `enabled` (the setting
    // AdaptiveSampleTimeCB) is off. True while an early sample is asked for
    // and not yet picked up.
    bool handleAdaptiveSampling(const WeatherSample& sample, bool enabled, qint64 now);
    // Main thread, before each sample and after an archive read.
    void reset_AS_lockout(qint64 now);
    // Main thread: true (once) when an early sample is asked for.
    bool checkASTick();

    // For the status window and tests.
    Reference reference() const;
    int needToSample() const;
    bool active() const;
    bool lockoutExpired() const;

private:
    void takeReference(const WeatherSample& sample);

    mutable QMutex m_lock;
    Reference asOldWeather;
    qint64 start_as_time = 0;
    qint64 last_as_time = 0;
    bool adaptive_sampling_active = false;
    bool adaptive_sampling_1_minute_lockout_expired = false;
    int need_to_sample = None;
    bool requestAS = false;
};
