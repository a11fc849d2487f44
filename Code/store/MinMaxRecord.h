#pragma once
#include <cstdint>

// The lowest and highest value of one quantity over a period, each with the
// sample index at which it occurred.
struct MinMaxItem
{
    double min;
    double max;
    int64_t max_index;
    int64_t min_index;
};

// Minima and maxima of every quantity over a period of stored minutes, with
// the sample index of each. A reset record has every minimum 10000 (the cloud
// base 1000000) and every maximum -10000; a quantity that no minute of the
// period touched keeps them. Values are in the user's units when the
// computation converted.
struct MinMaxRecord
{
    double min_temp, max_temp;
    int64_t max_temp_index, min_temp_index;
    double min_dew, max_dew;
    int64_t max_dew_index, min_dew_index;
    double min_windchill, max_windchill;
    int64_t max_windchill_index, min_windchill_index;
    double min_heatindex, max_heatindex;
    int64_t max_heatindex_index, min_heatindex_index;
    double min_cloudbase, max_cloudbase;
    int64_t max_cloudbase_index, min_cloudbase_index;
    double min_rh, max_rh;
    int64_t max_rh_index, min_rh_index;
    double min_pressure, max_pressure;
    int64_t max_pressure_index, min_pressure_index;
    double min_windspeed, max_windspeed;
    int64_t max_windspeed_index, min_windspeed_index;
    double min_precipitation, max_precipitation;                 // rain rate
    int64_t max_precipitation_index, min_precipitation_index;
    double min_cum_precipitation, max_cum_precipitation;         // lowest and highest daily rain
    int64_t max_cum_precipitation_index, min_cum_precipitation_index;
    double min_windgust, max_windgust;
    int64_t max_windgust_index, min_windgust_index;
    double min_int_temp, max_int_temp;
    int64_t max_int_temp_index, min_int_temp_index;
    double min_int_hum, max_int_hum;
    int64_t max_int_hum_index, min_int_hum_index;
    double min_solar_radiation, max_solar_radiation;
    int64_t max_solar_radiation_index, min_solar_radiation_index;
    double min_uv, max_uv;
    int64_t max_uv_index, min_uv_index;

    MinMaxItem aux_temp[8];
    MinMaxItem aux_rh[8];
    MinMaxItem leaf_wetness[4];
    MinMaxItem soil_moisture[4];
    MinMaxItem soil_temperature[4];
    MinMaxItem leaf_temperature[4];
    MinMaxItem co2[4];
    MinMaxItem synthetic[5];

    double min_monthly_rain, max_monthly_rain;
    int64_t min_monthly_rain_index, max_monthly_rain_index;
    double min_yearly_rain, max_yearly_rain;
    int64_t min_yearly_rain_index, max_yearly_rain_index;
    double min_daily_et, max_daily_et;
    int64_t min_daily_et_index, max_daily_et_index;
    double min_monthly_et, max_monthly_et;
    int64_t min_monthly_et_index, max_monthly_et_index;
    double min_yearly_et, max_yearly_et;
    int64_t min_yearly_et_index, max_yearly_et_index;

    int64_t start_index;
    int64_t period_in_hours;
    bool valid;
};
