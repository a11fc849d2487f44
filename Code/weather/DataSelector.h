#pragma once

// The integer code of one quantity. Every query, conversion, units label,
// graph series, gauge, web tag and statistics request names its quantity by
// one of these codes. The codes travel as plain integers (in settings, in
// messages between threads, in tables and in the remote protocol), so the
// functions that take a code take an `int`; this unscoped enum only gives
// the codes names, and a named code converts to `int` implicitly.
//
// Stored values are metric: degrees Celsius, millibars, km/h, millimetres
// (rain rate in mm/h), kilometres of wind run, W/m², cloud base in feet.
// Conversion to the user's units happens only on output (see store/Units.h).
enum DataSelector : int {
    kSelNone = 0,
    kSelTemperature = 1,            // outside temperature, °C
    kSelDewpoint = 2,               // °C
    kSelWindchill = 3,              // °C
    kSelPressure = 4,               // mb
    kSelWindspeed = 5,              // km/h
    kSelWindDirection = 6,          // degrees
    kSelRainRate = 7,               // mm/h
    kSelRainTotal = 8,              // the station's rain counter, mm
    kSelHumidity = 9,               // outside humidity, %
    kSelInsideHumidity = 10,        // %
    kSelInsideTemperature = 11,     // °C
    kSelWindGust = 12,              // km/h
    kSelWindRun = 13,               // km
    kSelDailyRain = 14,             // mm
    kSelHeatIndex = 15,             // °C
    kSelCloudBase = 16,             // feet
    kSelSolarRadiation = 17,        // W/m²
    kSelUVIndex = 18,               // index
    kSelLeafWetnessType = 19,       // leaf wetness, as a units type
    kSelPassThrough = 20,           // no quantity; passes every conversion unchanged
    kSelAverageWindDirection = 21,  // degrees
    kSelAverageWindspeed = 22,      // km/h
    kSelGustDirection = 23,         // the direction at the time of the highest gust (statistics searches)
    kSelApparentTempAus = 24,       // apparent temperature, Australian formula, °C
    kSelApparentTempUS = 25,        // apparent temperature, US formula, °C
    kSelHumidex = 26,               // °C
    kSelLeafWetness1 = 33,          // 33-36 leaf wetness 1-4, as the sensor reports it
    kSelLeafWetness4 = 36,
    kSelSoilMoisture1 = 40,         // 40-43 soil moisture 1-4, centibar
    kSelSoilMoisture4 = 43,
    kSelCO2Type = 45,               // CO2, as a units type, ppm
    kSelSunshineHours = 50,         // hours
    kSelSampleDate = 60,            // export column only
    kSelConditionsText = 61,        // export column only
    kSelMonthlyRain = 62,           // mm, shown in mm whatever the rain unit
    kSelYearlyRain = 63,
    kSelDailyET = 64,
    kSelMonthlyET = 65,
    kSelYearlyET = 66,
    kSelExtraHumidity1 = 70,        // 70-77 extra humidity 1-8, %
    kSelExtraHumidity8 = 77,
    kSelExtraTemperature1 = 80,     // 80-87 extra temperature 1-8, °C
    kSelExtraTemperature8 = 87,
    kSelSoilTemperature1 = 90,      // 90-93 soil temperature 1-4, °C
    kSelSoilTemperature4 = 93,
    kSelLeafTemperature1 = 94,      // 94-97 leaf temperature 1-4, °C
    kSelLeafTemperature4 = 97,
    kSelCO2_1 = 98,                 // 98-101 CO2 1-4, ppm
    kSelCO2_4 = 101,
    kSelSynthetic1 = 200,           // 200-204 synthetic channels 1-5 (channel types 503-507);
    kSelSynthetic5 = 204,           // 200-203 are also the four custom units types

    // Codes with a meaning of their own in a statistics total request.
    kSelTotalRainDays = 70,
    kSelTotalFrostDays = 71,
    kSelTotalSnow = 100,
    kSelTotalSnowDays = 101,
    kSelTotalHeatingDegreeDays = 400,
    kSelTotalCoolingDegreeDays = 401,
    kSelTotalDayTypeBase = 1000,    // 1000 + n: the number of days of the user's day type n
};

// The unit choices that get_units answers (per kind of quantity).
namespace UnitsCode {
// temperature (t_units_type, d_units_type)
constexpr int kCelsius = 0;
constexpr int kFahrenheit = 1;
// pressure (p_units_type)
constexpr int kMillibar = 0;
constexpr int kInHg = 1;
constexpr int kHectopascal = 4;
// wind speed and wind run (w_units_type)
constexpr int kKmh = 0;
constexpr int kMph = 1;
constexpr int kKnots = 2;
constexpr int kMetresPerSecond = 3;
// wind direction (winddirection_units_type)
constexpr int kDegrees = 0;
constexpr int kCompass32 = 1;
constexpr int kCompass4 = 2;
// rain (precipitation_units_type)
constexpr int kMillimetres = 0;
constexpr int kInches = 1;
// cloud base (cb_units_type)
constexpr int kMetres = 0;
constexpr int kFeet = 1;
// answer for a code without a unit choice
constexpr int kNoUnits = -1;
} // namespace UnitsCode
