#pragma once
// One reading of the weather: every quantity the program keeps, metric, each
// either present or missing (never a stand-in number). The station's sample
// pipeline makes one per sampling cycle (driver channels, calibration, then
// the derived values of deriveValues below) and the controller hands it on
// once: the store writes it, and the other parts of the program read it or
// the store.
#include <array>
#include <optional>
#include <string>

struct WeatherSample
{
    using Value = std::optional<double>;

    double time = 0;                        // seconds since 1970; 0 until taken

    // Measured (after calibration).
    Value temperature_C;
    Value dewpoint_C;
    Value rh;                               // outside humidity, %
    Value pressure_mB;                      // relative (sea level)
    Value windspeed_kmh;                    // the speed now
    Value averageWindspeed_kmh;             // 10-minute average
    Value winddirection_degrees;            // the direction now
    Value averageWinddirection_degrees;
    Value highestWind_kmh;                  // highest speed since the last sample
    Value gust1m_kmh, gust10m_kmh, gust15m_kmh;
    Value gustDirection1m_degrees, gustDirection10m_degrees;
    Value rainRate_mmh;                     // the highest rate since the last sample
    Value rainTotal_mm;                     // the station's running total
    Value dailyRain_mm;
    Value insideTemperature_C;
    Value insideRh;
    Value solar_WM2;
    Value uvIndex;
    std::array<Value, 8> extraTemperature_C{};
    std::array<Value, 8> extraRh{};
    std::array<Value, 4> leafWetness{}, soilMoisture{}, soilTemperature_C{}, leafTemperature_C{}, co2{};
    std::array<Value, 5> synthetic{};
    Value monthlyRain_mm, yearlyRain_mm, dailyET_mm, monthlyET_mm, yearlyET_mm;
    std::optional<std::string> conditions;  // UTF-8

    // Derived, each by its one formula in WeatherAlgorithms (deriveValues).
    Value windchill_C;
    Value heatIndex_C;
    Value cloudBase_ft;
    Value apparentTemperatureAus_C;
    Value apparentTemperatureUS_C;
    Value humidex_C;
};

// Which wind the wind chill is computed with (the WindChillWindType setting).
enum class WindChillWind { Average = 0, Now = 1, HighestSinceLastSample = 2 };

// Fills the derived values of a sample from its measured ones, each once and
// only where its sources are present: the wind chill (temperature and the
// chosen wind), the humidity from temperature and dew point when the station
// gave none, heat index, cloud base, apparent temperatures and humidex.
void deriveValues(WeatherSample& sample, WindChillWind wind);
