#pragma once
// The station record (HWWeatherRecord, shared with the driver plug-ins) and the
// condensed record the sampling cycle takes once per sample.
#include "StationDriver.h"

#include <cstring>

// The record handed to the sampling cycle, condensed from the host's station
// record (see StationPlugInManager::getLatestWeather).
struct LatestWeatherRecord {
    double temperature_in_C;
    bool got_temperature;
    double dewpoint_in_C;
    bool got_dewpoint;
    double pressure_in_MB;
    bool got_pressure;
    double precipitation_in_mm;              // the rain rate, mm per hour
    bool got_precipitation;
    double total_rain_in_mm;
    bool got_total_rain;
    double windspeed_in_KMH;
    bool got_windspeed;                      // the average wind speed's flag
    double winddirection_in_degrees;         // the average wind direction
    bool got_winddirection;
    char current_conditions[1024];
    bool got_current_conditions;
    qint64 ext_rh;
    bool got_rh;
    double average_windspeed_in_KMH;
    double windgust_in_KMH_15_mins;
    bool got_windgust;
    double int_temperature_in_C;
    bool got_internal_temperature;
    double int_humidity;
    bool got_internal_humidity;
    double solar_radiation_WM2;
    bool got_solar_radiation;
    double uv_index;
    bool got_uv_index;
    FlaggedValue T1toT8[8];
    FlaggedValue H1toH8[8];
    FlaggedValue Sm1toSm4[4];
    FlaggedValue Lw1toLw4[4];
    FlaggedValue St1toSt4[4];
    FlaggedValue Lt1toLt4[4];
    FlaggedValue CO21toCO24[4];
    double monthly_rain;
    bool got_monthly_rain;
    double yearly_rain;
    bool got_yearly_rain;
    double daily_et;
    bool got_daily_et;
    double monthly_et;
    bool got_monthly_et;
    double yearly_et;
    bool got_yearly_et;
    FlaggedValue Sy1toSy8[8];
};

static_assert(std::is_trivial_v<LatestWeatherRecord>);

// An all-zero station record (every flag false, empty conditions text).
inline HWWeatherRecord emptyHWWeatherRecord()
{
    HWWeatherRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}
