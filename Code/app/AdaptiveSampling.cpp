/*
 * Decides from the stream of station records when an early sample is worth asking for. Each record
 * is compared with the reference values; a change that counts leaves a reason in need_to_sample,
 * and once both lockouts are over the reason becomes a request. The request stays up until
 * checkASTick() takes it, and reset_AS_lockout() makes the next record the new reference.
 */
#include "app/AdaptiveSampling.h"

#include <QMutexLocker>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kTemperatureThreshold = 0.04;  // °C
constexpr double kPressureThreshold = 0.06;     // mb
constexpr qint64 kHumidityThreshold = 2;        // %
constexpr int kDebounceUpdates = 2;             // a count above this fires
constexpr qint64 kStartLockout = 120;           // s after the first record
constexpr qint64 kSampleLockout = 60;           // s after the last sample

// One debounced test: beyond the threshold for more than kDebounceUpdates
// updates in a row fires (and restarts the count).
bool debounced(bool beyond, int& count)
{
    // A record within the threshold, or one without the value, restarts the count, so the three
    // updates have to follow each other directly.
    if (!beyond) {
        count = 0;
        return false;
    }
    if (++count > kDebounceUpdates) {
        count = 0;
        return true;
    }
    return false;
}

} // namespace

// A quantity the sample lacks keeps its reference value.
void AdaptiveSampling::takeReference(const WeatherSample& s)
{
    asOldWeather.temperature_in_C = s.temperature_C.value_or(asOldWeather.temperature_in_C);
    asOldWeather.pressure_in_MB = s.pressure_mB.value_or(asOldWeather.pressure_in_MB);
    asOldWeather.total_rain_in_mm = s.rainTotal_mm.value_or(asOldWeather.total_rain_in_mm);
    asOldWeather.precipitation_in_mm_per_hour = s.rainRate_mmh.value_or(asOldWeather.precipitation_in_mm_per_hour);
    if (s.rh)
        asOldWeather.ext_humidity = qint64(*s.rh);
}

bool AdaptiveSampling::handleAdaptiveSampling(const WeatherSample& r, bool enabled, qint64 t)
{
    if (!enabled)
        return false;
    QMutexLocker lock(&m_lock);
    Reference& ref = asOldWeather;
    // The reference is taken here because reset_AS_lockout() has no record at hand. The tests
    // below then compare the record with itself, which also clears the debounce counts.
    if (ref.timed_sample_taken) {
        ref.timed_sample_taken = false;
        takeReference(r);
    }
    if (ref.initted) {
        // A quantity the sample lacks is no change.
        if (debounced(r.temperature_C && std::fabs(ref.temperature_in_C - *r.temperature_C) > kTemperatureThreshold,
                      ref.temperature_debounce_count))
            need_to_sample = Temperature;
        if (debounced(r.pressure_mB && std::fabs(ref.pressure_in_MB - *r.pressure_mB) > kPressureThreshold,
                      ref.pressure_debounce_count))
            need_to_sample = Pressure;
        // Rain has no debounce: any difference from the reference is enough.
        if (r.rainTotal_mm && ref.total_rain_in_mm != *r.rainTotal_mm)
            need_to_sample = RainTotal;
        if (r.rainRate_mmh && ref.precipitation_in_mm_per_hour != *r.rainRate_mmh)
            need_to_sample = RainRate;
        // Humidity is compared in whole percent: against a reference of 55, a reading of 57 counts
        // and 56 does not.
        if (debounced(r.rh && std::llabs(ref.ext_humidity - qint64(*r.rh)) >= kHumidityThreshold,
                      ref.hum_debounce_count))
            need_to_sample = Humidity;
    } else {
        start_as_time = t;
        last_as_time = t;
        ref.initted = true;
        takeReference(r);
    }
    // Both limits are exclusive. With the first record at 1000 and no sample since, a change seen
    // at 1030 keeps its reason and becomes a request at the first record from 1121 on.
    if (t - start_as_time > kStartLockout)
        adaptive_sampling_active = true;
    if (t - last_as_time > kSampleLockout)
        adaptive_sampling_1_minute_lockout_expired = true;
    if (adaptive_sampling_active && adaptive_sampling_1_minute_lockout_expired && need_to_sample > None) {
        // The wait starts anew at the request itself, before the main thread has taken the sample.
        last_as_time = t;
        adaptive_sampling_1_minute_lockout_expired = false;
        need_to_sample = None;
        requestAS = true;
    }
    return requestAS;
}

void AdaptiveSampling::reset_AS_lockout(qint64 t)
{
    QMutexLocker lock(&m_lock);
    last_as_time = t;
    if (adaptive_sampling_active)
        adaptive_sampling_1_minute_lockout_expired = false;
    asOldWeather.timed_sample_taken = true;
}

bool AdaptiveSampling::checkASTick()
{
    // Test and clearing happen under one lock, so a request is handed out once.
    QMutexLocker lock(&m_lock);
    if (!requestAS)
        return false;
    requestAS = false;
    return true;
}

AdaptiveSampling::Reference AdaptiveSampling::reference() const
{
    QMutexLocker lock(&m_lock);
    return asOldWeather;
}

int AdaptiveSampling::needToSample() const
{
    QMutexLocker lock(&m_lock);
    return need_to_sample;
}

bool AdaptiveSampling::active() const
{
    QMutexLocker lock(&m_lock);
    return adaptive_sampling_active;
}

bool AdaptiveSampling::lockoutExpired() const
{
    QMutexLocker lock(&m_lock);
    return adaptive_sampling_1_minute_lockout_expired;
}
