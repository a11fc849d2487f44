#pragma once
#include <QDateTime>

#include "store/HWWeatherRecord.h"

namespace uploadtest {

// 2024-05-06 07:08:09 UTC.
inline double fixtureDate()
{
    return double(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC).toSecsSinceEpoch());
}

// The station record whose upload query the tests know by heart.
inline HWWeatherRecord fixtureRecord()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.winddirection_in_degrees = 225.7;
    r.got_winddirection = true;
    r.windspeed_in_KMH = 10;
    r.got_windspeed = true;
    r.windgust_in_KMH_1_mins = 15;
    r.windgust_in_KMH_10_mins = 20;
    r.wind_gust_dir1minute = 230;
    r.wind_gust_dir10minute = 240;
    r.ext_humidity = 0;
    r.got_ext_hum = true;
    r.dewpoint_in_C = 5.5;
    r.got_dewpoint = true;
    r.ext_temperature_in_C = 12.3;
    r.got_ext_temperature = true;
    r.precipitation_in_mm_per_hour = 2.54;
    r.got_precipitation_per_hour = true;
    r.precipitation_in_mm_24hour = 12.7;
    r.got_precipitation_per_24hour = true;
    r.rel_pressure_in_MB = 1013.25;
    r.got_rel_pressure = true;
    r.solar_radiation_WM2 = 456.6;
    r.got_solar_radiation = true;
    r.uv_index = 3.3;
    r.got_uv_index = true;
    r.got_comms = true;
    r.time_of_last_write = fixtureDate();
    return r;
}

constexpr const char* kFixtureQuery =
    "ID=KXXTEST1&PASSWORD=a%26b%20c&dateutc=2024-05-06+07%3A08%3A09&winddir=225&windspeedmph=6.2"
    "&windgustmph=9.3&windgustdir=230&windgustmph_10m=12.4&windgustdir_10m=240&humidity=1&dewptf=41.90"
    "&tempf=54.14&rainin=0.10&dailyrainin=0.50&baromin=29.921&solarradiation=457&UV=3.3"
    "&softwaretype=SkyloomV3.30B255&action=updateraw";

} // namespace uploadtest
