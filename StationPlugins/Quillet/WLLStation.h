#pragma once
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include "WLLDecoder.h"
#include "WLLRecord.h"

class WLLHost;

// The connection operations one poll cycle uses. The driver answers them with
// the device; tests give their own.
class WLLLink
{
public:
    virtual ~WLLLink() = default;
    // The connection handle is not closed (-1).
    virtual bool isOpen() = 0;
    // One current-conditions exchange; true with the answer's "data" object.
    virtual bool fetch(QJsonObject* data) = 0;
    // Closes the connection (handle -1).
    virtual void sleep() = 0;
    // The pause between closing and reopening the connection (2 seconds).
    virtual void pause() = 0;
    // Reopens the connection; a failure leaves the handle at -1.
    virtual void awake() = 0;
    // Probes the last address given again; true when the device answered.
    virtual bool resetSLABS() = 0;
};

// One channel's value as the driver reports it.
struct WLLReading
{
    double value = -10000.0;
    qint64 sensor_errors = 0;
    bool valid = false;
};

// The station side of the driver: decodes each answer, accepts the readings
// that lie within fixed limits, keeps the four gust windows, smooths the wind
// direction, counts failed polls and resets the connection after repeated
// failures, reporting that by log lines and administrator mails.
//
// updateData() runs on the polling thread. The readers (channels, rain rate,
// storm values, battery) may be called from any thread at any time: they take
// only the record lock, which a poll never holds across network waits, logs or
// mails.
class WLLStation
{
public:
    explicit WLLStation(WLLHost& host);

    // Once before the first poll: clears the highest rain rate, starts the gust
    // windows and logs "Running.".
    void prepareToRun();
    // One poll: the poll cycle, then the direction smoothing.
    void updateData(WLLLink& link);
    void sequentialUpdateData(WLLLink& link);
    void integratorUpdate();

    // The battery check of one answer: each transmitter (txid 1 the main one,
    // 2 to 9 the extra ones) keeps its own state; when states change, one power
    // report is logged and mailed, at most once a day per transmitter.
    void checkBatteries(const QJsonObject& data);
    static constexpr int kTransmitters = 9;

    // Readers, any thread.
    WLLReading getChannelData(int index) const;
    double getTimeOfLastUpdate() const;
    double getAndResetHighestRainRate();
    double getRainStormValue() const;
    double getRainStormStartTime() const;  // seconds since 2001-01-01 UTC
    void getStationVoltages(quint8* batteryMask, float* consoleVolts) const;
    // Bit n: transmitter n + 1 has been in an answer.
    quint16 transmittersHeard() const;

    // The accepted record, as a whole (for the program's own checks and tests).
    WLLRecord acceptedRecord() const;
    // The device record of the last answer (polling thread only).
    const WLLRecord& deviceRecord() const { return m_decoder.davis_weather; }

    // Recovery state (polling thread only).
    int failCount() const { return fail_count; }
    int resetCount() const { return reset_SLABS_count; }

    struct SensorFails
    {
        qint32 ext_temp_sensor_fails = 0;
        qint32 windspeed_sensor_fails = 0;
        qint32 winddirection_sensor_fails = 0;
        qint32 pressure_sensor_fails = 0;
        qint32 rain_h_fails = 0;
        qint32 ext_hum_fails = 0;
        qint32 solar_fails = 0;
        qint32 uv_fails = 0;
    };
    SensorFails sensorFails() const;

private:
    struct GustWindow
    {
        float highest_kmh = 0.0f;
        float direction = 0.0f;
        double start_time = 0.0;
        double length = 0.0;
    };

    void decodeAnswer(const QJsonObject& data);
    QString powerReport() const;
    void acceptReadings(QStringList* logLines);
    void updateGusts();
    void sendSuccessMail();
    WLLReading readingLocked(int index) const;

    WLLHost& m_host;
    WLLDecoder m_decoder;   // davis_weather and the decoded device fields

    mutable QMutex m_recordLock;
    // Guarded by m_recordLock:
    WLLRecord hw_weather = emptyWeatherRecord();
    GustWindow m_gust[4];   // 1, 5, 10, 15 minutes
    SensorFails m_fails;
    qint32 checksum_errors = 0;
    float highest_rain_rate = 0.0f;
    double updateTime = 0.0;
    quint64 m_goodComms = 0;
    quint16 m_batteryMask = 0;   // bit n: transmitter n + 1 is low
    quint16 m_heardMask = 0;     // bit n: transmitter n + 1 has reported
    float m_consoleVolts = 0.0f;
    float m_stormMm = 0.0f;
    double m_stormStart = 0.0;

    // Polling thread only:
    struct TransmitterBattery
    {
        bool seen = false;
        bool low = false;           // the state last reported on
        double lastMailTime = 0.0;  // 0: never mailed
    };
    TransmitterBattery m_battery[kTransmitters];
    bool m_directionSeeded = false;
    qint32 integrator_start_count = 0;
    qint32 wind_error_count = 0;
    qint32 reset_SLABS_count = 0;
    qint32 fail_count = 0;
    bool have_sent_driver_fail_email = false;
    bool have_sent_initial_fail_email = false;
    bool sent_driver_failed_mail = false;
};
