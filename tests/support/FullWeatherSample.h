#pragma once
// A sample with every value present, for the tests and benchmarks of the
// displays that show the current conditions.
#include "store/StationLinkCounters.h"
#include "weather/WeatherSample.h"

inline WeatherSample fullWeatherSample()
{
    WeatherSample s;
    s.time = 1714979100;
    s.temperature_C = 12.5;
    s.rh = 71;
    s.insideTemperature_C = 20.5;
    s.insideRh = 45;
    s.dewpoint_C = 7.3;
    s.pressure_mB = 1013.2;
    s.rainRate_mmh = 0.4;
    s.dailyRain_mm = 2.5;
    s.windspeed_kmh = 14.0;
    s.averageWindspeed_kmh = 10.0;
    s.gust10m_kmh = 22.0;
    s.winddirection_degrees = 225.0;
    s.averageWinddirection_degrees = 215.0;
    s.solar_WM2 = 420.0;
    s.uvIndex = 3.0;
    deriveValues(s, WindChillWind::Average);
    s.windchill_C = 11.0;
    return s;
}

// The link counters that go with it.
inline constexpr StationLinkCounters kFullWeatherLink{1000, 5, 5};
