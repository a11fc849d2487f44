#pragma once
#include <QtGlobal>

// One value of an extra sensor with its validity.
struct WLLSensorValue
{
    double value = 0.0;
    bool valid = false;
};

// The driver's copy of one set of station readings, in metric units, each with
// its validity flag. The driver keeps two: the values decoded from the last
// answer of the device, and the values that passed the checks and that the
// channels report. Field names follow the program's station record.
struct WLLRecord
{
    double ext_temperature_in_C = 0.0;
    bool got_ext_temperature = false;
    int ext_humidity = 0;
    bool got_ext_hum = false;
    double int_temperature_in_C = 0.0;
    bool got_int_temperature = false;
    int int_humidity = 0;
    bool got_int_hum = false;
    double dewpoint_in_C = 0.0;
    bool got_dewpoint = false;
    double rel_pressure_in_MB = 0.0;
    bool got_rel_pressure = false;
    double precipitation_in_mm_per_hour = 0.0;
    bool got_precipitation_per_hour = false;
    double precipitation_in_mm_24hour = 0.0;
    bool got_precipitation_per_24hour = false;
    double total_rain_in_mm = 0.0;
    bool got_total_rain = false;
    double windspeed_in_KMH = 0.0;
    bool got_windspeed = false;
    double winddirection_in_degrees = 0.0;
    bool got_winddirection = false;
    double average_winddirection = 0.0;
    double windchill_in_C = 0.0;
    bool got_windchill = false;
    double average_windspeed_in_KMH = 0.0;
    bool got_average_windspeed = false;
    double windgust_in_KMH_1_mins = 0.0;
    double windgust_in_KMH_5_mins = 0.0;
    double windgust_in_KMH_10_mins = 0.0;
    double windgust_in_KMH_15_mins = 0.0;
    double wind_gust_dir1minute = 0.0;
    double wind_gust_dir5minute = 0.0;
    double wind_gust_dir10minute = 0.0;
    double wind_gust_dir15minute = 0.0;
    double solar_radiation_WM2 = 0.0;
    bool got_solar_radiation = false;
    double uv_index = 0.0;
    bool got_uv_index = false;

    WLLSensorValue T1toT8[8];
    WLLSensorValue H1toH8[8];
    WLLSensorValue Sm1toSm4[4];
    WLLSensorValue Lw1toLw4[4];
    WLLSensorValue St1toSt4[4];
    WLLSensorValue Lt1toLt4[4];

    double monthly_rain = 0.0;
    bool got_monthly_rain = false;
    double yearly_rain = 0.0;
    bool got_yearly_rain = false;
    double daily_et = 0.0;
    bool got_daily_et = false;
    double monthly_et = 0.0;
    bool got_monthly_et = false;
    double yearly_et = 0.0;
    bool got_yearly_et = false;

    bool got_conditions = false;   // the conditions text is always empty for this device

    bool got_comms = false;        // the last poll got and decoded an answer
    quint64 good_comms = 0;        // polls that got and decoded an answer
    quint64 bad_comms = 0;         // failed polls counted by the recovery
    quint64 implausible_data = 0;  // readings refused by the checks
};
