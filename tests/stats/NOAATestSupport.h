#pragma once
// The climate reports over the statistics fixture: a manager with the
// program's factory settings and a named station, and a stand-in for the
// controller that runs the real climate report worker on its own thread and
// relays its port messages.
#include "StatsFixture.h"

#include "app/SettingsRegistry.h"
#include "platform/ThreadMessageId.h"
#include "platform/Defaults.h"
#include "platform/MessagePort.h"
#include "platform/WorkerThread.h"
#include "stats/NOAACalcThread.h"
#include "stats/NOAAManager.h"
#include "weather/Units.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <functional>
#include <memory>

// The controller's part for the climate reports: always ready, the user log
// kept, and the requests to the worker handed to what a test sets.
class FakeNOAAHost final : public NOAAHost
{
public:
    void userLog(const QString& text) override
    {
        QMutexLocker locker(&m_lock);
        lines.append(text);
    }
    bool ready() const override { return true; }
    void requestString(int reportType) override
    {
        if (onRequestString)
            onRequestString(reportType);
    }
    void requestProcessing(int msgid) override
    {
        if (onRequestProcessing)
            onRequestProcessing(msgid);
    }
    QStringList logged()
    {
        QMutexLocker locker(&m_lock);
        return lines;
    }

    std::function<void(int)> onRequestString, onRequestProcessing;

private:
    QMutex m_lock;
    QStringList lines;
};

class NOAATest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        SettingsRegistry::registerFactoryDefaults();
        set(QStringLiteral("Location1"), QStringLiteral("Testbury Hill"));
        set(QStringLiteral("Location1search"), QStringLiteral("Local"));  // the place searched for: not shown
        set(QStringLiteral("locElevation"), 52.5);
        // 51 degrees 28.38 minutes north, 0.08 minute west.
        set(QStringLiteral("locLatitude"), 51 * 6000 + 2838);
        set(QStringLiteral("locLongitude"), -8);
        wire();
    }
    // A manager over the current store and cache.
    void wire()
    {
        store->setHost(nullptr, &m_hourWinds);
        noaa = std::make_shared<NOAAManager>();
        NOAAContext c;
        c.store = store.get();
        c.stats = &manager;
        c.host = &noaaHost;
        noaa->initialise(c);
    }
    void TearDown() override
    {
        noaa.reset();
        Defaults& d = Defaults::sharedInstance();
        for (const QString& key : m_keys)
            d.removeObjectForKey(key);
        Units::set_units();
        manager.refreshUnitsLabels();
        d.registerDefaults({});
        StatsTest::TearDown();
    }
    void set(const QString& key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, key);
        m_keys.append(key);
    }
    // Fahrenheit, inches, mph and feet (or back to the metric units).
    void useUSUnits(bool us)
    {
        for (const char* key : {"temperatureUnitsMenu", "dewpointUnitsMenu", "precipitationUnitsMenu",
                                "windspeedUnitsMenu", "heightUnitsMenu"})
            set(QString::fromLatin1(key), us ? 1 : 0);
        Units::set_units();
        manager.refreshUnitsLabels();
        noaa->unitsChanged();
    }
    QString report(int type, const QDateTime& when)
    {
        StatsReportText text = StatsReportText::plain();
        noaa->getStatsString(text, type, when);
        return text.plainText();
    }
    QStringList logLines() { return noaaHost.logged(); }

    FakeNOAAHost noaaHost;  // outlives the manager
    std::shared_ptr<NOAAManager> noaa;

private:
    // The dominant direction by hours reads the hour records, as the
    // controller wires it.
    struct HourWinds final : StoreValueSource
    {
        explicit HourWinds(NOAATest& t) : t(t) {}
        bool hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) override
        {
            DailyStatsRecord r;
            if (!t.cache || !t.cache->getHourlyStatsAtIndex(index, &r) || !r.hasData())
                return false;
            t.manager.getHourlyStatsAtIndexConverted(index, &r);
            maxWindspeed = r.items[StatsItem::kWindspeed].max;
            averageDirection = r.items[StatsItem::kWindDirection].average;
            return true;
        }
        NOAATest& t;
    };
    HourWinds m_hourWinds{*this};
    QStringList m_keys;
};

// The controller's side of the climate report worker: its hello, its
// results and the two save requests.
class NOAAWorkerHarness
{
public:
    explicit NOAAWorkerHarness(std::shared_ptr<NOAAManager> manager)
    {
        port = std::make_unique<MessagePort>([this](const PortMessage& m) {
            if (m.msgid == kNOAAThreadHello)
                worker = m.replyPort;
            else if (m.msgid == kNOAAResult) {
                ++results;
                lastResult = m.components.value(0);
                if (onResult)
                    onResult(lastResult);
            }
        });
        auto w = std::make_unique<NOAACalcThread>();
        w->setup(std::move(manager));
        thread = std::make_unique<WorkerThread>(std::move(w), QStringLiteral("NOAACalc"));
        thread->start(port->ref());
        waitFor([this] { return !worker.isNull(); });
    }
    ~NOAAWorkerHarness() { thread->quitAndJoin(); }

    void send(int msgid) { worker.send(msgid, {}, port->ref()); }
    // Sends a request for report `type` and waits for its answer; every
    // message sent before it has then been handled.
    QByteArray roundTrip(int type)
    {
        const int before = results;
        send(kNOAAThreadHello + type);
        waitFor([&] { return results > before; });
        return lastResult;
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    std::unique_ptr<MessagePort> port;
    std::unique_ptr<WorkerThread> thread;
    PortRef worker;
    int results = 0;
    QByteArray lastResult;
    std::function<void(const QByteArray&)> onResult;
};
