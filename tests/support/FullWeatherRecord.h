/*
 * Builds a record by value, starting from the empty one and filling in fixed readings, so each
 * caller gets its own copy to change.
 */
#pragma once
// A station record with every value present, for the tests and benchmarks of
// the displays that show the current conditions.
#include "store/HWWeatherRecord.h"

inline HWWeatherRecord fullWeatherRecord()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    // Where a got_ flag is set here, it stands beside its reading; change the two together, or the
    // record claims a value it lacks or hides one it has.
    r.ext_temperature_in_C = 12.5;
    r.got_ext_temperature = true;
    r.ext_humidity = 71;
    r.got_ext_hum = true;
    r.int_temperature_in_C = 20.5;
    r.got_int_temperature = true;
    r.int_humidity = 45;
    r.got_int_hum = true;
    r.dewpoint_in_C = 7.3;
    r.got_dewpoint = true;
    r.rel_pressure_in_MB = 1013.2;
    r.got_rel_pressure = true;
    r.precipitation_in_mm_per_hour = 0.4;
    r.got_precipitation_per_hour = true;
    r.precipitation_in_mm_24hour = 2.5;
    r.got_precipitation_per_24hour = true;
    r.windspeed_in_KMH = 14.0;
    r.got_windspeed = true;
    // The average and the gust get no flag of their own here, and neither do the solar and UV
    // values below.
    r.average_windspeed_in_KMH = 10.0;
    r.windgust_in_KMH_10_mins = 22.0;
    r.winddirection_in_degrees = 225.0;
    r.average_winddirection = 215.0;
    r.got_winddirection = true;
    r.windchill_in_C = 11.0;
    r.got_windchill = true;
    r.solar_radiation_WM2 = 420.0;
    r.uv_index = 3.0;
    r.good_comms = 1000;
    r.bad_comms = 5;
    r.implausible_data = 5;
    return r;
}
