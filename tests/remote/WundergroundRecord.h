/*
 * Supplies a fixed time, a weather sample and the upload query expected from the two. The sample
 * is metric and the query is not, so a changed value has to be converted and carried into the
 * query text by hand.
 */
#pragma once
#include <QDateTime>

#include "weather/WeatherSample.h"

namespace uploadtest {

// 2024-05-06 07:08:09 UTC.
inline double fixtureDate()
{
    return double(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC).toSecsSinceEpoch());
}

// The sample whose upload query the tests know by heart.
inline WeatherSample fixtureRecord()
{
    WeatherSample r;
    // The fraction is cut: 225.7 goes up as winddir=225, whereas the solar value 456.6 is rounded
    // to 457.
    r.winddirection_degrees = 225.7;
    r.windspeed_kmh = 10;
    r.averageWindspeed_kmh = 0;
    r.gust1m_kmh = 15;
    r.gust10m_kmh = 20;
    r.gustDirection1m_degrees = 230;
    r.gustDirection10m_degrees = 240;
    // The query carries humidity=1 for this 0.
    r.rh = 0;
    r.dewpoint_C = 5.5;
    r.temperature_C = 12.3;
    r.rainRate_mmh = 2.54;
    r.dailyRain_mm = 12.7;
    r.pressure_mB = 1013.25;
    r.solar_WM2 = 456.6;
    r.uvIndex = 3.3;
    r.time = fixtureDate();
    return r;
}

constexpr const char* kFixtureQuery =
    "ID=KXXTEST1&PASSWORD=a%26b%20c&dateutc=2024-05-06+07%3A08%3A09&winddir=225&windspeedmph=6.2"
    "&windgustmph=9.3&windgustdir=230&windgustmph_10m=12.4&windgustdir_10m=240&humidity=1&dewptf=41.90"
    "&tempf=54.14&rainin=0.10&dailyrainin=0.50&baromin=29.921&solarradiation=457&UV=3.3"
    "&softwaretype=SkyloomV3.30B255&action=updateraw";

} // namespace uploadtest
