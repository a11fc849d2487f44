// A station driver for tests. Its comms path names a JSON fixture, read at
// connection and again at every update:
//   updateRate         seconds between passes (default 0.05)
//   channels           [{"type": 1, "name": "Ext. temperature"}, ...]
//   readings           [{"value": 12.5, "valid": true, "errors": 0}, ...], by channel
//   timeOfLastUpdate   seconds since 1970 (default 0: never)
//   initialiseResult   what initialiseComms answers (default 0)
//   testResult         what testForStation answers (default true)
//   updateDelayMs      how long updateData takes (default 0)
//   highestRainRate    what getAndResetHighestRainRate answers once per update
//   historical         {"ext_temperature_in_C": 10, ...}: the archive record
//   historicalAnswer   what the archive reads answer (default true)
//   loggerMinutes      the archive interval it reports (default: the interface's)
// It counts its calls and the most it ever saw at once (properties).
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "StationDriver.h"

// Answers a host's station calls out of a JSON object held in m_fixture, so a test steers the
// driver by rewriting one file while it runs. testForStation, initialiseComms and updateData load
// that object; the other readings, names and archive answers are looked up in it as it stood at
// the last load. Each StationDriver override first creates a Call, which tracks how many overrides
// are running together. The fixture, its path and the rain peak have no lock and rely on the host
// making its calls one at a time, while the counters are atomic and the last comms path has a
// mutex, so properties can be read from another thread meanwhile.
class ScriptedDriver : public QObject, public StationDriver
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StationDriver_iid)
    Q_INTERFACES(StationDriver)
    Q_PROPERTY(int variant READ variant CONSTANT)
    Q_PROPERTY(int maxConcurrentCalls READ maxConcurrentCalls)
    Q_PROPERTY(int updateCount READ updateCount)
    Q_PROPERTY(int prepareCount READ prepareCount)
    Q_PROPERTY(int quitCount READ quitCount)
    Q_PROPERTY(QString lastComms READ lastComms)

public:
    int variant() const { return SCRIPTED_VARIANT; }
    // The property getters create no Call, so a test polling them neither raises the peak nor
    // waits out the pause.
    int maxConcurrentCalls() const { return m_maxInside.load(); }
    int updateCount() const { return m_updates.load(); }
    int prepareCount() const { return m_prepares.load(); }
    int quitCount() const { return m_quits.load(); }
    QString lastComms() const
    {
        QMutexLocker l(&m_lock);
        return m_lastComms;
    }

    void initWithSkyloom(StationPlugInManagerAPI* host) override
    {
        Call c(this);
        m_host = host;
    }
    QString getName() override
    {
        Call c(this);
        return QStringLiteral(SCRIPTED_DRIVER_NAME);
    }
    quint64 interfaceVersion() override { Call c(this); return 1; }
#ifdef SCRIPTED_IP_BASED
    // Reached by "address": the address names the fixture.
    bool isIPBased() override { Call c(this); return true; }
#endif
    // This also replaces m_path, so a later updateData reads the path given last, whether it came
    // here or through initialiseComms. An absent or non-boolean testResult counts as true.
    bool testForStation(const QString& path) override
    {
        Call c(this);
        load(path);
        return m_fixture.value(QStringLiteral("testResult")).toBool(true);
    }
    qint64 initialiseComms(const QString& path) override
    {
        Call c(this);
        {
            // The lock covers the assignment alone, so a reader of lastComms never waits for the
            // file. The path is recorded before loading, and so is kept even when the file can't
            // be opened.
            QMutexLocker l(&m_lock);
            m_lastComms = path;
        }
        load(path);
        return m_fixture.value(QStringLiteral("initialiseResult")).toInteger(0);
    }
    double getUpdateRateInSeconds() override
    {
        Call c(this);
        return m_fixture.value(QStringLiteral("updateRate")).toDouble(0.05);
    }
    quint64 getNumberOfChannels() override
    {
        Call c(this);
#ifdef SCRIPTED_FORCE_CHANNELS
        // A forced count may exceed the fixture's channels array, so the lookups by index below
        // have to cope with indexes past its end.
        return SCRIPTED_FORCE_CHANNELS;
#else
        return quint64(m_fixture.value(QStringLiteral("channels")).toArray().size());
#endif
    }
    ChannelType getChannelType(qint64 i) override
    {
        Call c(this);
        const QJsonArray ch = m_fixture.value(QStringLiteral("channels")).toArray();
        // With two channels, index 2 gives type 1 and index -1 gives type -1. A channel that has
        // no type gives 0.
        if (i < 0 || i >= ch.size())
            return i < 0 ? -1 : 1;
        return ChannelType(ch.at(int(i)).toObject().value(QStringLiteral("type")).toInt());
    }
    void prepareToRun() override { Call c(this); ++m_prepares; }
    void updateData() override
    {
        Call c(this);
        // Loading comes before the delay, so an edit made to the file during the delay is not seen
        // until the next update.
        load(m_path);
        const int delay = m_fixture.value(QStringLiteral("updateDelayMs")).toInt(0);
        if (delay > 0)
            QThread::msleep(ulong(delay));
        // The peak builds up over updates until it is read: rates of 5 then 3 with no read between
        // them leave 5.
        m_highestRain = std::max(m_highestRain, m_fixture.value(QStringLiteral("highestRainRate")).toDouble(0));
        // Counted last, so a test that sees the number rise knows the new fixture and the delay
        // are behind it.
        ++m_updates;
    }
    double getTimeOfLastUpdate() override
    {
        Call c(this);
        return m_fixture.value(QStringLiteral("timeOfLastUpdate")).toDouble(0);
    }
    ChannelReading getChannelData(qint64 i) override
    {
        Call c(this);
        const QJsonArray r = m_fixture.value(QStringLiteral("readings")).toArray();
        // A channel without a reading comes back as invalid rather than as a true zero. An entry
        // that omits "valid" is invalid too, whatever its value.
        if (i < 0 || i >= r.size())
            return {0.0, 0, false};
        const QJsonObject o = r.at(int(i)).toObject();
        return {o.value(QStringLiteral("value")).toDouble(0), o.value(QStringLiteral("errors")).toInteger(0),
                o.value(QStringLiteral("valid")).toBool(false)};
    }
    QString getChannelName(qint64 i) override
    {
        Call c(this);
        const QJsonArray ch = m_fixture.value(QStringLiteral("channels")).toArray();
        if (i < 0 || i >= ch.size())
            return {};
        return ch.at(int(i)).toObject().value(QStringLiteral("name")).toString();
    }
    // A second read before the next update gives 0. If the fixture still names a rate, that update
    // raises the peak to it again.
    double getAndResetHighestRainRate() override
    {
        Call c(this);
        const double r = m_highestRain;
        m_highestRain = 0;
        return r;
    }
    bool getHistoricalFromHW(const QDateTime&, HistoricalRecord* record) override
    {
        Call c(this);
        // The record is filled before the answer is looked up, so a fixture can answer false and
        // still leave values in it.
        fillHistorical(record);
        return m_fixture.value(QStringLiteral("historicalAnswer")).toBool(true);
    }
    bool getOldestHistoricalFromHW(HistoricalRecord* record) override
    {
        Call c(this);
        fillHistorical(record);
        return m_fixture.value(QStringLiteral("historicalAnswer")).toBool(true);
    }
    qint64 getLoggerTimeInMinutes() override
    {
        Call c(this);
        const QJsonValue minutes = m_fixture.value(QStringLiteral("loggerMinutes"));
        return minutes.isUndefined() ? StationDriver::getLoggerTimeInMinutes() : minutes.toInteger();
    }
    void showPrefs() override { Call c(this); }
    void sleep() override { Call c(this); }
    void awake() override { Call c(this); }
    void quit() override { Call c(this); ++m_quits; }

private:
    // Counts how many calls are inside the driver at once.
    struct Call {
        // A method needs one named Call that lasts to its end. An override that called another
        // override would count as two on a single thread.
        explicit Call(ScriptedDriver* d) : d(d)
        {
            const int now = ++d->m_inside;
            int seen = d->m_maxInside.load();
            // A failed exchange reloads seen. With now at 3 and seen at 1, another thread storing
            // 2 makes this try again, while one storing 4 ends the loop, so the peak never drops.
            while (now > seen && !d->m_maxInside.compare_exchange_weak(seen, now)) {
            }
            // Widen the window in which overlapping calls would be seen.
            if (const int us = d->m_callWindowUs.load(); us > 0)
                QThread::usleep(ulong(us));
        }
        ~Call() { --d->m_inside; }
        ScriptedDriver* d;
    };

    // A file that can't be opened, or that holds no JSON object, leaves the previous fixture in
    // force, so a half-written file doesn't wipe the channels.
    void load(const QString& path)
    {
        m_path = path;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (doc.isObject())
            m_fixture = doc.object();
        m_callWindowUs = m_fixture.value(QStringLiteral("callWindowUs")).toInt(200);
    }

    // A key missing from "historical" leaves its field and flag as the caller had them. A key that
    // is present sets the flag even if its value is not a number, which is stored as 0.
    void fillHistorical(HistoricalRecord* r)
    {
        const QJsonObject h = m_fixture.value(QStringLiteral("historical")).toObject();
        auto d = [&](const char* key, double* field, bool* flag = nullptr) {
            const QJsonValue v = h.value(QLatin1String(key));
            if (v.isUndefined())
                return;
            *field = v.toDouble();
            if (flag)
                *flag = true;
        };
        auto i = [&](const char* key, qint64* field, bool* flag) {
            const QJsonValue v = h.value(QLatin1String(key));
            if (v.isUndefined())
                return;
            *field = v.toInteger();
            *flag = true;
        };
        d("ext_temperature_in_C", &r->ext_temperature_in_C, &r->got_ext_temperature);
        i("ext_humidity", &r->ext_humidity, &r->got_ext_hum);
        i("int_humidity", &r->int_humidity, &r->got_int_hum);
        d("dewpoint_in_C", &r->dewpoint_in_C, &r->got_dewpoint);
        d("rel_pressure_in_MB", &r->rel_pressure_in_MB, &r->got_rel_pressure);
        d("windspeed_in_KMH", &r->windspeed_in_KMH, &r->got_windspeed);
        d("winddirection_in_degrees", &r->winddirection_in_degrees, &r->got_winddirection);
        d("windchill_in_C", &r->windchill_in_C, &r->got_windchill);
        d("average_windspeed_in_KMH", &r->average_windspeed_in_KMH, &r->got_average_windspeed);
        // The gust is passed without a flag, so only its value is written.
        d("windgust_in_KMH_10_mins", &r->windgust_in_KMH_10_mins);
        d("solar_radiation_WM2", &r->solar_radiation_WM2, &r->got_solar_radiation);
        d("total_rain_in_mm", &r->total_rain_in_mm, &r->got_total_rain);
        d("Lw1", &r->Lw1toLw4[0].value, &r->Lw1toLw4[0].valid);
        d("Sm1", &r->Sm1toSm4[0].value, &r->Sm1toSm4[0].valid);
    }

    StationPlugInManagerAPI* m_host = nullptr;
    QString m_path;
    QJsonObject m_fixture;
    double m_highestRain = 0;
    mutable QMutex m_lock;
    QString m_lastComms;
    std::atomic<int> m_inside{0};
    // Each call's pause in microseconds (the fixture's callWindowUs).
    std::atomic<int> m_callWindowUs{200};
    std::atomic<int> m_maxInside{0};
    std::atomic<int> m_updates{0};
    std::atomic<int> m_prepares{0};
    std::atomic<int> m_quits{0};
};

#include "ScriptedDriver.moc"
