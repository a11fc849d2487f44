#pragma once
#include <cstdint>

// The validation code that every stored minute carries.
namespace SampleValidation {
constexpr int32_t Empty = 0;      // no sample was ever stored for this minute
constexpr int32_t Synthetic = 1;  // repeat of the last good values
constexpr int32_t Real = 4;       // taken from the station (or its logger)
constexpr int32_t Void = 8;       // the store's answer for a minute it does not hold
constexpr int32_t Filled = 16;    // copy of a neighbouring sample, memory only

inline bool isValid(int32_t v) { return v == Real || v == Synthetic; }
}

// One stored minute as the month cache holds it. Every value is metric.
struct MinuteSample
{
    float temperature_C;
    float dewpoint_C;
    float windspeed_kmh;
    float pressure_mB;
    float winddirection_degrees;
    float windchill_C;
    float rh;
    float visibility_km;
    float precipitation_mm;      // rain rate, mm per hour
    float total_rain_in_mm;      // the station's running rain total
    float windgust;
    float int_temp;
    float int_rh;
    float solar_radiation_WM2;
    float uv_index;
    float aux_rh[8];
    float aux_temperature_C[8];
    float leaf_wetness[4];
    float soil_moisture[4];
    float soil_temperature[4];
    float leaf_temperature[4];
    float CO2[4];
    float synthetic[5];
    float monthly_rain;
    float yearly_rain;
    float daily_et;
    float monthly_et;
    float yearly_et;
    double time_of_sample;       // seconds since 1970
    int32_t validation;
    char conditions[128];        // UTF-8, NUL-terminated, at most 126 bytes of text
};
