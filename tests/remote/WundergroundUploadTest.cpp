#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QTcpServer>

#include <algorithm>
#include <atomic>

#include "UploadTestSupport.h"
#include "WundergroundRecord.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/MessagePort.h"
#include "platform/PropertyList.h"
#include "platform/ThreadMessageId.h"
#include "platform/WorkerThread.h"
#include "remote/uploads/wunderground/WundergroundUpdateThread.h"
#include "support/FreshSettingsTest.h"

using namespace uploadtest;

namespace {

// Timers run at 1/10 of the time they are asked for.
constexpr double kTimeScale = 0.1;

class WundergroundUploadTest : public FreshSettingsTest
{
protected:
    static void SetUpTestSuite()
    {
        peer = new UploadPeer;
        // A failure here would only skip the tests: each test fails instead.
        peerStarted = peer->start();
    }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        ASSERT_TRUE(peerStarted) << peer->problem().toStdString();
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        Keychain::sharedInstance().writePassword(QString::fromLatin1(WundergroundUpdateThread::kPasswordAccount),
                                                 QStringLiteral("a&b c"));
        Defaults& d = Defaults::sharedInstance();
        d.setObject(QStringLiteral("1"), QStringLiteral("wundergroundEnabled"));
        d.setObject(QStringLiteral("KXXTEST1"), QStringLiteral("wundergroundStationID"));
        d.setObject(QStringLiteral("0"), QStringLiteral("wundergroundRapdFire"));
        d.setObject(QStringLiteral("5"), QStringLiteral("wundergroundUpdateRate"));
        d.setObject(QStringLiteral("2.5"), QStringLiteral("wundergroundUpdateRFRate"));
        d.setObject(QStringLiteral("0"), QStringLiteral("wundergroundEnableHistoricalUploads"));
        d.setObject(QStringLiteral("1"), QStringLiteral("wundergroundEnableHistoricalLogging"));
        d.setObject(QStringLiteral("YES"), QStringLiteral("com.ostrel.wunderground.log"));
        m_clock.set(fixtureDate());
        Clock::setCurrent(&m_clock);
        peer->answer(UploadPeer::reply(200, "success\n"));
    }
    void TearDown() override
    {
        stopWorker();
        // No log line ever shows the password or the request's identity part.
        for (const QString& line : m_log->lines())
            for (const char* secret : {"PASSWORD=", "a&b c", "a%26b%20c", "ID="})
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        m_log.reset();
        Clock::setCurrent(nullptr);
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }

    WundergroundUpdateThread::Endpoints endpoints(const QString& normal = QString()) const
    {
        WundergroundUpdateThread::Endpoints e;
        e.normal = QUrl(normal.isEmpty() ? peer->address() : normal);
        // The real-time address differs in its path, so the peer tells them apart.
        e.realTime = QUrl(peer->address().replace(QStringLiteral("/weatherstation/"), QStringLiteral("/rt/")));
        e.extraCaCertificates = QSslCertificate::fromPath(peer->certificatePath());
        return e;
    }

    // The controller: fresh and stored records (noting a call on the main
    // thread), the first sample taken, the driver's fresh data; the reports
    // are kept.
    class Host final : public UploadHost
    {
    public:
        explicit Host(WundergroundUploadTest& test) : m_test(test) {}
        WeatherSample getImmediateSample() override
        {
            if (QThread::currentThread() == qApp->thread())
                m_test.m_offMainThread = false;
            // Fresh, with every quantity or (a reply of nulls) none.
            WeatherSample r = m_test.m_noReading ? WeatherSample{} : fixtureRecord();
            r.time = Clock::current().now();
            return r;
        }
        bool getHistoricalSample(WeatherSample* sample, const QDateTime&) override
        {
            if (QThread::currentThread() == qApp->thread())
                m_test.m_offMainThread = false;
            *sample = fixtureRecord();
            return true;
        }
        bool hasFirstSampleBeenTaken() override { return true; }
        bool isSamplingInProgress() override { return false; }
        bool getCommsFlag() override { return true; }
        void report(const UploadReport& r) override
        {
            QMutexLocker lock(&m_test.m_reportsMutex);
            m_test.m_reports.push_back(r);
        }

    private:
        WundergroundUploadTest& m_test;
    };

    // Starts a worker on its own thread and waits for its hello.
    WundergroundUpdateThread* startWorker(const WundergroundUpdateThread::Endpoints& e)
    {
        m_hello = false;
        m_controllerPort = std::make_unique<MessagePort>([this](const PortMessage& m) {
            if (m.msgid == kWundergroundThreadHello)
                m_hello = true;
        });
        auto worker = std::make_unique<WundergroundUpdateThread>(m_host, e);
        WundergroundUpdateThread* w = worker.get();
        m_thread = std::make_unique<WorkerThread>(std::move(worker), QStringLiteral("Wunderground"));
        m_thread->start(m_controllerPort->ref());
        EXPECT_TRUE(waitFor([this] { return m_hello.load(); }));
        return w;
    }
    // Starts a worker that uploads at its first pass (started by the user,
    // gate open).
    WundergroundUpdateThread* startRunningWorker(const WundergroundUpdateThread::Endpoints& e)
    {
        WundergroundUpdateThread* w = startWorker(e);
        w->SetRunState(1);
        w->setRunState(true);
        return w;
    }
    void stopWorker()
    {
        if (m_thread)
            m_thread->quitAndJoin();
        m_thread.reset();
        m_controllerPort.reset();
    }

    std::vector<UploadReport> reports()
    {
        QMutexLocker lock(&m_reportsMutex);
        return m_reports;
    }
    std::vector<UploadRunState> states()
    {
        std::vector<UploadRunState> out;
        for (const UploadReport& r : reports())
            out.push_back(r.state);
        return out;
    }
    void clearReports()
    {
        QMutexLocker lock(&m_reportsMutex);
        m_reports.clear();
    }
    // The state that ends the first request: the first report after a
    // request's start that is not a running state, or that passes the time
    // of the request (a reply).
    UploadRunState waitForOutcome(int limitMs = 20000)
    {
        UploadRunState outcome = -1;
        waitFor(
            [&] {
                bool started = false;
                for (const UploadReport& r : reports()) {
                    const bool running = r.state == 200 || r.state == 201;
                    if (!started) {
                        started = running && r.timeSent == 0;
                    } else if (!running || r.timeSent != 0) {
                        outcome = r.state;
                        return true;
                    }
                }
                return false;
            },
            limitMs);
        return outcome;
    }

    static UploadPeer* peer;
    static bool peerStarted;
    FakeClock m_clock;
    ScaledTimers m_timers{kTimeScale};
    std::unique_ptr<LogCapture> m_log = std::make_unique<LogCapture>();
    std::unique_ptr<MessagePort> m_controllerPort;
    std::unique_ptr<WorkerThread> m_thread;
    std::atomic<bool> m_hello{false};
    std::atomic<bool> m_offMainThread{true};
    std::atomic<bool> m_noReading{false};
    QMutex m_reportsMutex;
    std::vector<UploadReport> m_reports;
    Host m_host{*this};
};

UploadPeer* WundergroundUploadTest::peer = nullptr;
bool WundergroundUploadTest::peerStarted = false;


} // namespace

TEST_F(WundergroundUploadTest, SendsTheKnownQueryOverHttps)
{
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 200);
    const QStringList targets = peer->targets();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets.at(0), QStringLiteral("/weatherstation/updateweatherstation.php?") +
                                 QString::fromLatin1(kFixtureQuery));
    EXPECT_TRUE(m_offMainThread.load());

    // Real-time mode goes to the real-time address and says so.
    stopWorker();
    peer->answer(UploadPeer::reply(200, "success\n"));
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("wundergroundRapdFire"));
    clearReports();
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 200);
    ASSERT_FALSE(peer->targets().isEmpty());
    EXPECT_EQ(peer->targets().at(0), QStringLiteral("/rt/updateweatherstation.php?") +
                                         QString::fromLatin1(kFixtureQuery) +
                                         QStringLiteral("&realtime=1&rtfreq=2.5"));
}

// A sample without a reading is no upload: the state says the data is not
// ready and the user log says so once.
TEST_F(WundergroundUploadTest, NoReadingIsNoUploadAndIsToldOnce)
{
    m_noReading = true;
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("wundergroundRapdFire"));  // passes 2.5 s apart
    startRunningWorker(endpoints());
    ASSERT_TRUE(waitFor([this] {
        const std::vector<UploadRunState> s = states();
        return std::count(s.begin(), s.end(), UploadState::DataError) >= 3;
    }));
    EXPECT_TRUE(peer->targets().isEmpty());
    EXPECT_EQ(m_log->lines().filter(QStringLiteral("No reading of the station to send")).size(), 1);
}

TEST_F(WundergroundUploadTest, RepliesGiveStates)
{
    // Each case ends with the peer's reply, however long a loaded machine
    // takes to make it: the request's time limits run in full.
    m_timers.inFull(WundergroundUpdateThread::kRequestIdleTimeout);
    m_timers.inFull(WundergroundUpdateThread::kServiceTimeout);
    const QString otherHost = QStringLiteral("https://localhost:%1/elsewhere").arg(peer->port());
    const struct
    {
        const char* name;
        QJsonObject answer;
        UploadRunState state;
        QString endpoint;
    } cases[] = {
        {"accepted", UploadPeer::reply(200, "success\n"), 200, {}},
        {"no line feed", UploadPeer::reply(200, "success"), 990, {}},
        {"100 bytes", UploadPeer::reply(200, QByteArray("success\n").leftJustified(100, ' ')), 990, {}},
        {"not UTF-8", UploadPeer::reply(200, "\xff\xfe\n"), 711, {}},
        {"401 unauthorized", UploadPeer::reply(401, "unauthorized\n"), 720, {}},
        {"500", UploadPeer::reply(500, "Internal Server Error\n"), 990, {}},
        {"closed port", UploadPeer::reply(200, "success\n"), 700,
         QStringLiteral("https://127.0.0.1:%1/weatherstation/updateweatherstation.php").arg(closedPort())},
        {"redirect to another host", QJsonObject{{QStringLiteral("redirect"), otherHost}}, 700, {}},
        {"plain http address", UploadPeer::reply(200, "success\n"), 712,
         QStringLiteral("http://127.0.0.1:%1/weatherstation/updateweatherstation.php").arg(peer->port())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer->answer(c.answer);
        clearReports();
        startRunningWorker(endpoints(c.endpoint));
        EXPECT_EQ(waitForOutcome(), c.state);
        stopWorker();
        // One request each; nothing followed the redirect or went out in the
        // clear. The peer's note of a request comes down its own pipe, maybe
        // after the reply.
        const qsizetype requests = c.endpoint.isEmpty() ? 1 : 0;
        waitFor([&] { return peer->targets().size() >= requests; });
        EXPECT_EQ(peer->targets().size(), requests);
    }
}

TEST_F(WundergroundUploadTest, HugeReplyIsNotRead)
{
    peer->answer(QJsonObject{{QStringLiteral("size"), 50 * 1024 * 1024}});
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 990);
    stopWorker();
    ASSERT_TRUE(waitFor([] { return peer->sentBytes() >= 0; }));
    EXPECT_LT(peer->sentBytes(), 50 * 1024 * 1024);
}

// A server that accepts the request and says nothing fails it after 9 s
// without a byte (a connection failure); one that sends a byte every 4 s is
// cut off by the service's own time-out after 60 s.
TEST_F(WundergroundUploadTest, SilentAndSlowServersTimeOut)
{
    peer->answer(QJsonObject{{QStringLiteral("silence"), true}});
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 700);
    stopWorker();

    peer->answer(QJsonObject{{QStringLiteral("dribble"), 4.0 * kTimeScale}, {QStringLiteral("length"), 90}});
    {
        QMutexLocker lock(&m_reportsMutex);
        m_reports.clear();
    }
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 710);
    EXPECT_TRUE(m_timers.wasArmed(60.0));
    // The idle time-out was restarted by the bytes, never reached.
    EXPECT_GT(m_timers.armsOfTimerWith(9.0).size(), 5u);
}

// A rejected ID or password stops the uploads until the user starts the
// service again; it is not retried at every pass.
TEST_F(WundergroundUploadTest, RejectedPasswordWaitsForTheUser)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("wundergroundRapdFire"));
    peer->answer(UploadPeer::reply(401, "unauthorized\n"));
    WundergroundUpdateThread* w = startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 720);
    // Eight passes at 2.5 s.
    waitFor([] { return false; }, int(20 * kTimeScale * 1000));
    EXPECT_EQ(peer->targets().size(), 1);
    EXPECT_EQ(w->currentState(), 720);

    peer->answer(UploadPeer::reply(200, "success\n"));
    w->SetRunState(1);
    EXPECT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
}

// An interval of 0 (or less) from the settings gives a pass a second, never
// a loop of requests.
TEST_F(WundergroundUploadTest, PassesAreAtLeastASecondApart)
{
    const struct
    {
        const char* realTime;
        const char* rate;
        const char* key;
    } cases[] = {{"1", "0", "wundergroundUpdateRFRate"}, {"0", "-2", "wundergroundUpdateRate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Defaults::sharedInstance().setObject(QString::fromLatin1(c.realTime), QStringLiteral("wundergroundRapdFire"));
        Defaults::sharedInstance().setObject(QString::fromLatin1(c.rate), QString::fromLatin1(c.key));
        peer->answer(UploadPeer::reply(200, "success\n"));
        startRunningWorker(endpoints());
        EXPECT_TRUE(waitFor([] { return peer->targets().size() >= 3; }));
        stopWorker();
        for (const ScaledTimers::Arm& arm : m_timers.arms())
            EXPECT_GE(arm.seconds, 1.0);
        if (c.realTime[0] == '1') {
            EXPECT_TRUE(peer->targets().at(0).endsWith(QLatin1String("&realtime=1&rtfreq=1.0")));
        }
    }
}

TEST_F(WundergroundUploadTest, MissingIdentityStaysUntilStartedAgain)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("1"), QStringLiteral("wundergroundRapdFire"));
    d.setObject(QString(), QStringLiteral("wundergroundStationID"));
    WundergroundUpdateThread* w = startRunningWorker(endpoints());
    EXPECT_TRUE(waitFor([w] { return w->currentState() == 500; }));
    d.setObject(QStringLiteral("KXXTEST1"), QStringLiteral("wundergroundStationID"));
    waitFor([] { return false; }, int(10 * kTimeScale * 1000));  // four passes
    EXPECT_EQ(w->currentState(), 500);
    EXPECT_TRUE(peer->targets().isEmpty());
    w->SetRunState(1);
    EXPECT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
}

// The countdown starts only when the gate opens, one step a second, and
// uploads follow it; a disabled service counts nothing down.
TEST_F(WundergroundUploadTest, CountdownStartsAtTheGate)
{
    WundergroundUpdateThread* w = startWorker(endpoints());
    waitFor([] { return false; }, int(5 * kTimeScale * 1000));
    EXPECT_EQ(states(), std::vector<UploadRunState>{0});
    w->setRunState(true);
    EXPECT_EQ(waitForOutcome(), 200);
    std::vector<UploadRunState> expected;
    for (int s = 0; s <= 29; ++s)
        expected.push_back(s);
    const std::vector<UploadRunState> seen = states();
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<UploadRunState>(seen.begin(), seen.begin() + 30), expected);
    stopWorker();

    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("wundergroundEnabled"));
    clearReports();
    w = startWorker(endpoints());
    w->setRunState(true);
    waitFor([] { return false; }, int(5 * kTimeScale * 1000));
    EXPECT_EQ(w->currentState(), 100);
    EXPECT_EQ(states(), std::vector<UploadRunState>{100});

    // Started by the user while the gate is closed: running, uploads wait.
    w->setRunState(false);
    w->SetRunState(1);
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("wundergroundEnabled")), QStringLiteral("1"));
    EXPECT_EQ(w->currentState(), 200);
    waitFor([] { return false; }, int(5 * kTimeScale * 1000));
    EXPECT_EQ(peer->targets().size(), 1);  // the first worker's upload only
}

// After a gap the stored minute of each 5-minute slot since the last
// accepted upload goes up, 3 s apart; a failed slot is sent again and the
// step after it waits 60 s.
TEST_F(WundergroundUploadTest, CatchUpSendsEachSlot)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("wundergroundEnableHistoricalUploads"));
    const auto at = [](int h, int m, int s) {
        return double(QDateTime(QDate(2024, 5, 6), QTime(h, m, s), Qt::UTC).toSecsSinceEpoch());
    };
    m_clock.set(at(11, 0, 0));
    ASSERT_TRUE(QDir().mkpath(WundergroundUpdateThread::lastUploadFolder()));
    ASSERT_TRUE(PropertyList::writeFile(WundergroundUpdateThread::lastUploadFile(),
                                        QVariantMap{{QStringLiteral("lastUploadTime"), at(10, 7, 30)}}));
    peer->answer(UploadPeer::reply(200, "success\n"),
                 QJsonArray{QJsonObject{{QStringLiteral("match"), QStringLiteral("dateutc=2024-05-06+10%3A10%3A00")},
                                        {QStringLiteral("times"), 1},
                                        {QStringLiteral("answer"), UploadPeer::reply(200, "error\n")}}});
    startRunningWorker(endpoints());

    // 11 slots, one sent twice, then the live upload at 11:00.
    ASSERT_TRUE(waitFor([] { return peer->targets().size() >= 13; }, 30000));
    QStringList sent;
    for (const QString& target : peer->targets())
        sent << target.section(QStringLiteral("dateutc=2024-05-06+"), 1).left(12);
    EXPECT_EQ(sent.mid(0, 13),
              QStringList({"10%3A05%3A00", "10%3A10%3A00", "10%3A10%3A00", "10%3A15%3A00", "10%3A20%3A00",
                           "10%3A25%3A00", "10%3A30%3A00", "10%3A35%3A00", "10%3A40%3A00", "10%3A45%3A00",
                           "10%3A50%3A00", "10%3A55%3A00", "11%3A00%3A00"}));
    // Catch-up requests go to the normal address without the real-time part.
    EXPECT_FALSE(peer->targets().at(0).contains(QLatin1String("realtime")));

    // The pass timer: 3 s steps, 60 s after the failure, 3 s again; the
    // 1 s re-arms while a request was still on its way are left aside.
    std::vector<double> steps;
    for (double s : m_timers.armsOfTimerWith(3.0))
        if (s != 1.0)
            steps.push_back(s);
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(std::vector<double>(steps.begin(), steps.begin() + 5), (std::vector<double>{3, 3, 60, 3, 3}));

    const QStringList log = m_log->lines();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Wunderground: Uploading historical data to Wunderground for 2024-05-06 10:05:00 +0000")));
    EXPECT_TRUE(log.contains(QStringLiteral("Wunderground: Historical record upload FAILED - retrying in 1 minute")));
    EXPECT_TRUE(log.contains(QStringLiteral("Wunderground: Finished uploading historical data to Wunderground.")));
}

TEST_F(WundergroundUploadTest, PlainPasswordMovesToTheKeychain)
{
    Keychain& keychain = Keychain::sharedInstance();
    const QString account = QString::fromLatin1(WundergroundUpdateThread::kPasswordAccount);
    keychain.removePassword(account);
    Defaults::sharedInstance().setObject(QStringLiteral("a&b c"), QStringLiteral("wundergroundStationPwd"));
    startRunningWorker(endpoints());
    EXPECT_EQ(waitForOutcome(), 200);
    QString moved;
    EXPECT_EQ(keychain.readPassword(account, &moved), Keychain::Status::Success);
    EXPECT_EQ(moved, QStringLiteral("a&b c"));
    EXPECT_FALSE(Defaults::sharedInstance().userValues().contains(QStringLiteral("wundergroundStationPwd")));
    ASSERT_EQ(peer->targets().size(), 1);
    EXPECT_TRUE(peer->targets().at(0).contains(QLatin1String("&PASSWORD=a%26b%20c&")));
}

TEST(WundergroundEndpoints, EnvironmentMayNameHttpsAddressesOnly)
{
    qputenv("SKYLOOM_WU_URL", "https://127.0.0.1:8443/wu/update.php");
    qputenv("SKYLOOM_WU_RT_URL", "http://127.0.0.1:8080/rt/update.php");
    const WundergroundUpdateThread::Endpoints e = WundergroundUpdateThread::endpointsFromEnvironment();
    qunsetenv("SKYLOOM_WU_URL");
    qunsetenv("SKYLOOM_WU_RT_URL");
    EXPECT_EQ(e.normal, QUrl(QStringLiteral("https://127.0.0.1:8443/wu/update.php")));
    EXPECT_EQ(e.realTime.scheme(), QStringLiteral("https"));
    EXPECT_NE(e.realTime.host(), QStringLiteral("127.0.0.1"));
}
