#pragma once
#include <QJsonObject>
#include <QByteArray>
#include <QString>

#include <functional>

#include "WLLRecord.h"

class WLLHost;

// Decodes the WeatherLink Live's current-conditions answer.
//
// The answer is a JSON object whose "data" object holds a "conditions" array of
// records told apart by "data_structure_type": 1 a sensor transmitter (txid 1
// the main one, 2-9 extra temperature/humidity transmitters), 3 the barometer,
// 4 the inside sensor. Values arrive in F, mph, inHg and rain-collector counts
// and are stored here in C, km/h, mbar and mm, with the device's own ranges.
class WLLDecoder
{
public:
    // Upper bound of an answer we are prepared to read; a real one is a few KB.
    static constexpr qsizetype kMaxReplyBytes = 256 * 1024;

    // Parses a reply body. True, with the "data" object in `data`, when the
    // body is a JSON object with a "data" object whose records have the types
    // that decode_data() reads; otherwise false and `why` says what was wrong.
    static bool extractData(const QByteArray& body, QJsonObject* data, QString* why = nullptr);

    // Decodes a "data" object that extractData() accepted into davis_weather
    // and the fields below; counts the poll as good. `batteryCheck` is called
    // with the battery flag of each transmitter record, in record order.
    void decode_data(const QJsonObject& data, WLLHost& host,
                     const std::function<void(bool)>& batteryCheck);

    // mm per 100 counts for the rain collector code "rain_size".
    static double rainFactor(int rainSizeCode);

    static constexpr double kSecondsFrom1970To2001 = 978307200.0;

    WLLRecord davis_weather = emptyWeatherRecord();
    int rain_collector_type = 0;
    bool transmitter_battery_status = false;
    float console_battery_voltage = 0.0f;
    float current_rain_storm_mm = 0.0f;
    double current_rain_storm_start_time = 0.0;  // seconds since 2001-01-01 UTC
    // The readings the last answer carried at all: a member that is null, or
    // a record the answer lacks, carries none, and a station without that
    // sensor is no sensor error. A reading carried but outside the device's
    // range is carried and not valid. A rain rate carried but refused for
    // want of a storm is 0, not missing.
    struct Carried
    {
        bool ext_temperature = false, ext_hum = false, dewpoint = false, windchill = false;
        bool int_temperature = false, int_hum = false, rel_pressure = false;
        bool windspeed = false, winddirection = false, rain_rate = false;
    };
    Carried carried;
    quint8 forecast_byte = 0;
    quint8 icon_byte = 0;

private:
    void decodeTransmitter(const QJsonObject& rec, WLLHost& host,
                           const std::function<void(bool)>& batteryCheck);
    void decodeMain(const QJsonObject& rec, WLLHost& host);
};
