/*
 * Turns station data into WeatherSample values by two separate routes. A live record goes through
 * measured(), which copies what its flags allow, and then complete(), which puts in the peaks
 * since the last sample and derives the rest; fromRecord() does both in that order. A stored
 * minute goes through fromMinute(), which neither applies peaks nor derives anything. The
 * functions keep no state between calls apart from the wind chill choice.
 */
#include "station/SamplePipeline.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/Settings.h"
#include "store/SkyloomDataManager.h"

namespace SamplePipeline {

namespace {

WeatherSample::Value flagged(bool valid, double value)
{
    // An unset flag gives a missing value, not 0, so later steps can tell a sensor that is absent
    // from one that reads zero.
    return valid ? WeatherSample::Value(value) : std::nullopt;
}

template <size_t N, size_t M>
void copyFlagged(std::array<WeatherSample::Value, N>& to, const FlaggedValue (&from)[M])
{
    // The record may hold more channels than the sample, and the surplus is ignored; the reverse
    // would read past the end of the source and does not compile.
    static_assert(N <= M);
    for (size_t k = 0; k < N; ++k)
        to[k] = flagged(from[k].valid, from[k].value);
}

} // namespace

WeatherSample measured(const HWWeatherRecord& r, double time)
{
    WeatherSample s;
    s.time = time;
    s.temperature_C = flagged(r.got_ext_temperature, r.ext_temperature_in_C);
    s.dewpoint_C = flagged(r.got_dewpoint, r.dewpoint_in_C);
    s.rh = flagged(r.got_ext_hum, double(r.ext_humidity));
    s.pressure_mB = flagged(r.got_rel_pressure, r.rel_pressure_in_MB);
    s.windspeed_kmh = flagged(r.got_windspeed, r.windspeed_in_KMH);
    s.averageWindspeed_kmh = flagged(r.got_average_windspeed, r.average_windspeed_in_KMH);
    s.winddirection_degrees = flagged(r.got_winddirection, r.winddirection_in_degrees);
    // The average direction has no flag of its own here and follows that of the current direction.
    s.averageWinddirection_degrees = flagged(r.got_winddirection, r.average_winddirection);
    // Gusts come from the anemometer and have no flag of their own.
    s.gust1m_kmh = flagged(r.got_windspeed, r.windgust_in_KMH_1_mins);
    s.gust10m_kmh = flagged(r.got_windspeed, r.windgust_in_KMH_10_mins);
    s.gust15m_kmh = flagged(r.got_windspeed, r.windgust_in_KMH_15_mins);
    // A gust's direction needs both readings: the speed to find the gust and the vane to place it.
    s.gustDirection1m_degrees = flagged(r.got_windspeed && r.got_winddirection, r.wind_gust_dir1minute);
    s.gustDirection10m_degrees = flagged(r.got_windspeed && r.got_winddirection, r.wind_gust_dir10minute);
    // A first value only: complete() replaces it when the host has gathered a highest wind.
    s.highestWind_kmh = s.gust15m_kmh;
    s.rainRate_mmh = flagged(r.got_precipitation_per_hour, r.precipitation_in_mm_per_hour);
    s.rainTotal_mm = flagged(r.got_total_rain, r.total_rain_in_mm);
    s.dailyRain_mm = flagged(r.got_precipitation_per_24hour, r.precipitation_in_mm_24hour);
    s.insideTemperature_C = flagged(r.got_int_temperature, r.int_temperature_in_C);
    s.insideRh = flagged(r.got_int_hum, double(r.int_humidity));
    s.solar_WM2 = flagged(r.got_solar_radiation, r.solar_radiation_WM2);
    s.uvIndex = flagged(r.got_uv_index, r.uv_index);
    copyFlagged(s.extraTemperature_C, r.T1toT8);
    copyFlagged(s.extraRh, r.H1toH8);
    copyFlagged(s.leafWetness, r.Lw1toLw4);
    copyFlagged(s.soilMoisture, r.Sm1toSm4);
    copyFlagged(s.soilTemperature_C, r.St1toSt4);
    copyFlagged(s.leafTemperature_C, r.Lt1toLt4);
    copyFlagged(s.co2, r.CO2_1toCO2_4);
    copyFlagged(s.synthetic, r.Sy1toSy8);
    s.monthlyRain_mm = flagged(r.got_monthly_rain, r.monthly_rain);
    s.yearlyRain_mm = flagged(r.got_yearly_rain, r.yearly_rain);
    s.dailyET_mm = flagged(r.got_daily_et, r.daily_et);
    s.monthlyET_mm = flagged(r.got_monthly_et, r.monthly_et);
    s.yearlyET_mm = flagged(r.got_yearly_et, r.yearly_et);
    // The length is bounded by the array, so text that fills it without a closing zero is not read
    // beyond its end.
    s.conditions = std::string(r.current_conditions, strnlen(r.current_conditions, sizeof r.current_conditions));
    return s;
}

void complete(WeatherSample& s, const SinceLastSample& since, WindChillWind wind)
{
    // The highest wind seen is no reading for a station without an anemometer.
    if (since.highestWind && (s.windspeed_kmh || s.averageWindspeed_kmh || s.highestWind_kmh))
        s.highestWind_kmh = since.highestWind;
    // A peak replaces the current rate only if the station reports a rate at all: 2 mm/h now with
    // a peak of 12 gives 12, while a missing rate stays missing.
    if (s.rainRate_mmh && since.highestRainRate)
        s.rainRate_mmh = since.highestRainRate;
    // Has to come last, so that the derived values are worked out from the peaks put in above.
    deriveValues(s, wind);
}

WeatherSample fromRecord(const HWWeatherRecord& r, double time, const SinceLastSample& since, WindChillWind wind)
{
    WeatherSample s = measured(r, time);
    complete(s, since, wind);
    return s;
}

WindChillWind windChillWindSetting()
{
    // Every live reading asks, on several threads: the choice is kept and
    // follows the Station group's changes on the writer's thread. The link
    // lasts as long as the announcer, which is never destroyed.
    static std::atomic<WindChillWind> kept{WindChillWind::Average};
    // A local static is initialised once, and threads that arrive meanwhile wait for it, so the
    // link is made a single time. The bool only gives the initialiser something to return.
    [[maybe_unused]] static const bool following = [] {
        SettingsChanges::follow(
            SettingsGroup::Station, &SettingsChanges::instance(),
            [] {
                // Only 2 and 1 select another wind; every other number, 0 included, means the
                // average.
                switch (Settings::WindChillWindType.get()) {
                case 2: kept.store(WindChillWind::HighestSinceLastSample); break;
                case 1: kept.store(WindChillWind::Now); break;
                default: kept.store(WindChillWind::Average); break;
                }
            },
            Qt::DirectConnection);
        return true;
    }();
    return kept.load();
}

WeatherSample fromMinute(const MinuteSample& m, bool hasSolar, bool hasUV)
{
    WeatherSample s;
    s.time = m.time_of_sample;
    // A quantity the minute carries no reading of stays missing.
    auto stored = [&m](int key) { return SkyloomDataManager::carriedReading(m, key); };
    // Humidities are whole percents, cut from the minute's own value.
    auto whole = [&stored](int key, float held) {
        // stored() only decides whether there is a reading; the number comes from the minute's own
        // float, so 56.9 becomes 56. A humidity of 0 that is carried still counts.
        return stored(key) ? WeatherSample::Value(std::trunc(double(held))) : std::nullopt;
    };
    s.temperature_C = stored(SampleKey::Temperature);
    s.dewpoint_C = stored(SampleKey::Dewpoint);
    s.pressure_mB = stored(SampleKey::Pressure);
    s.rainRate_mmh = stored(SampleKey::Precipitation);
    // The minute holds one wind speed, which stands for both the current and the average one;
    // direction and gust are spread over their fields in the same way.
    s.windspeed_kmh = s.averageWindspeed_kmh = stored(SampleKey::Windspeed);
    s.winddirection_degrees = s.averageWinddirection_degrees = stored(SampleKey::Winddirection);
    s.gustDirection1m_degrees = s.gustDirection10m_degrees = s.winddirection_degrees;
    s.gust1m_kmh = s.gust10m_kmh = s.gust15m_kmh = stored(SampleKey::Windgust);
    // Taken as stored, because this route does not call deriveValues().
    s.windchill_C = stored(SampleKey::Windchill);
    s.insideTemperature_C = stored(SampleKey::IntTemperature);
    s.rh = whole(SampleKey::RH, m.rh);
    s.insideRh = whole(SampleKey::IntRH, m.int_rh);
    if (hasSolar)
        s.solar_WM2 = stored(SampleKey::Solar);
    if (hasUV)
        s.uvIndex = stored(SampleKey::UV);
    auto take = [](WeatherSample::Value& into, float v) {
        // NaN fails this comparison too and leaves the field missing, as 0 does.
        if (v > 0)
            into = double(v);
    };
    for (size_t k = 0; k < 8; ++k) {
        take(s.extraTemperature_C[k], m.aux_temperature_C[k]);
        take(s.extraRh[k], m.aux_rh[k]);
    }
    for (size_t k = 0; k < 4; ++k) {
        take(s.soilMoisture[k], m.soil_moisture[k]);
        take(s.leafWetness[k], m.leaf_wetness[k]);
        take(s.soilTemperature_C[k], m.soil_temperature[k]);
        take(s.leafTemperature_C[k], m.leaf_temperature[k]);
        take(s.co2[k], m.CO2[k]);
    }
    // Rain totals, the ET fields, the synthetic channels and highestWind_kmh are not set on this
    // route and keep the defaults of a new WeatherSample.
    return s;
}

} // namespace SamplePipeline
