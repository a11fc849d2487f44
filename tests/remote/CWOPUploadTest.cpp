// The CWOP worker against an APRS-IS stand-in on loopback.
#include <gtest/gtest.h>

#include <QFile>

#include "UploadTestSupport.h"
#include "WundergroundRecord.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/ThreadMessageId.h"
#include "remote/uploads/cwop/CWOPUpdateThread.h"
#include "support/FreshSettingsTest.h"

using namespace uploadtest;

namespace {

constexpr const char* kGolden = "EW1234>APRS,TCPIP*:@060708z5128.50N/00007.83W_225/010g012t054r010p029P050h01b10132"
                                "L456SkyloomV330B255H43";

class CWOPUploadTest : public FreshSettingsTest
{
protected:
    static void SetUpTestSuite()
    {
        peer = new AprsPeer;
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
        Defaults& d = Defaults::sharedInstance();
        d.registerDefaults({{"CWOPPassword", "-1"}, {"CWOPUpdateTime", "10"}, {"webPath", m_home.path()}});
        d.setObjects({{"CWOPEnabled", "1"},
                      {"CWOPStationID", "EW1234"},
                      {"locationSet", "1"},
                      {"locLatitude", 308850},
                      {"locLongitude", -783},
                      {"CWOPSaveWXNOW", "1"},
                      {"CWOPLogOperationCheckBox", "1"}});
        // Servers 1 to 5: the stand-in unless a test says otherwise.
        for (int k = 1; k <= 5; ++k)
            setServer(k, peer->port());
        m_clock.set(fixtureDate());
        Clock::setCurrent(&m_clock);
        peer->forget();
    }
    void TearDown() override
    {
        m_harness.stop();
        Clock::setCurrent(nullptr);
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }

    static void setServer(int k, int port, const QString& host = QStringLiteral("127.0.0.1"))
    {
        Defaults::sharedInstance().setObjects(
            {{QStringLiteral("CWOPURL%1").arg(k), host}, {QStringLiteral("CWOPURL%1Port").arg(k), QString::number(port)}});
    }

    // The controller: a fresh record, the first sample taken, the store's
    // rain and the station code; reports go to the harness.
    class Host final : public UploadHost
    {
    public:
        explicit Host(CWOPUploadTest& test) : m_test(test) {}
        WeatherSample getImmediateSample() override
        {
            WeatherSample r = fixtureRecord();
            r.averageWindspeed_kmh = 16.1;
            if (m_test.m_changeRecord)
                m_test.m_changeRecord(r);
            r.time = Clock::current().now();
            return r;
        }
        bool hasFirstSampleBeenTaken() override { return true; }
        std::optional<double> get24HrRainInches() override { return 0.29; }
        qint64 getWDHardwareCode() override { return 43; }
        void report(const UploadReport& r) override { m_test.m_harness.record(r); }

    private:
        CWOPUploadTest& m_test;
    };
    CWOPUpdateThread* startRunning()
    {
        return m_harness.startRunning(std::make_unique<CWOPUpdateThread>(m_host), kCWOPThreadHello);
    }
    static QByteArray wxnow()
    {
        QFile f(CWOPUpdateThread::wxnowFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static AprsPeer* peer;
    static bool peerStarted;
    FakeClock m_clock;
    std::function<void(WeatherSample&)> m_changeRecord;
    Host m_host{*this};
    WorkerHarness m_harness;
};

AprsPeer* CWOPUploadTest::peer = nullptr;
bool CWOPUploadTest::peerStarted = false;

// Server 1 refuses the connection; server 2 takes the login and the report.
TEST_F(CWOPUploadTest, RefusedServerIsPassedForTheNext)
{
    ScaledTimers timers(0.1);
    setServer(1, closedPort());
    CWOPUpdateThread* w = startRunning();
    EXPECT_EQ(m_harness.waitForState({251, 801, 400, 500}), 251);
    EXPECT_TRUE(waitFor([] { return peer->lines().size() >= 2; }));
    EXPECT_EQ(peer->lines(), QStringList({"user EW1234 pass -1 vers Skyloom", kGolden}));
    EXPECT_EQ(w->sentPackets(), 1u);
    EXPECT_EQ(w->acks(), 1u);
    EXPECT_EQ(wxnow(), QByteArray(kGolden) + "\r\n");
    // The pauses: 0.5 s before the login, 2 s after it and after the report.
    EXPECT_TRUE(timers.wasArmed(0.5));
    EXPECT_TRUE(timers.wasArmed(2.0));
    EXPECT_TRUE(timers.wasArmed(CWOPUpdateThread::kStepLimit));
}

// A server that never answers the connection costs its 10 s limit; the
// report still reaches server 2 within 15 s, and the alive messages (every
// 120 s, here every 0.6 s) keep coming meanwhile.
// Turned off, the worker arms no pass and waits; the user's start wakes it
// and the report goes out, and a quit ends the sleeping worker.
TEST_F(CWOPUploadTest, TurnedOffItSleepsUntilStarted)
{
    ScaledTimers timers(0.1);
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("CWOPEnabled"));
    CWOPUpdateThread* w = m_harness.start(std::make_unique<CWOPUpdateThread>(m_host), kCWOPThreadHello);
    w->setRunState(true);
    auto pending = [w] {
        bool armed = true;
        QMetaObject::invokeMethod(w, [&] { armed = w->passPending(); }, Qt::BlockingQueuedConnection);
        return armed;
    };
    EXPECT_TRUE(waitFor([&] { return !pending(); }));
    EXPECT_TRUE(peer->lines().isEmpty());

    w->SetRunState(1);
    EXPECT_TRUE(waitFor([] { return peer->lines().size() >= 2; }));
    EXPECT_EQ(peer->lines().value(1), QString::fromLatin1(kGolden));
    m_harness.stop();
}

TEST_F(CWOPUploadTest, BlackHoledServerDoesNotHoldTheWorker)
{
    // The 10 s connection limit runs in full, the pauses of the exchange
    // with the second server (4.5 s) at a tenth.
    ScaledTimers timers(0.1, 0.004, 100);
    timers.inFull(CWOPUpdateThread::kStepLimit);
    setServer(1, peer->blackHolePort());
    startRunning();
    EXPECT_EQ(m_harness.waitForState({251, 801}, 30000), 251);
    // From the report's hand-over (210) to the second server's end.
    const qint64 took = m_harness.firstReportOf(251) - m_harness.firstReportOf(210);
    EXPECT_GE(took, 10000);
    EXPECT_LT(took, 11000);
    const std::vector<qint64> alive = m_harness.arrivals(kCWOPThreadAlive);
    ASSERT_GE(alive.size(), 15u);
    for (size_t i = 1; i < alive.size(); ++i)
        EXPECT_LT(alive[i] - alive[i - 1], 1500) << "alive message " << i;
    EXPECT_EQ(peer->lines().size(), 2);
}

// The ID and the passcode reach the APRS-IS session only in their own form:
// a line break or a space in either gives 500 and no connection.
TEST_F(CWOPUploadTest, ForeignIdentityIsNeverSent)
{
    ScaledTimers timers(0.1);
    const struct
    {
        const char* id;
        const char* passcode;
    } cases[] = {{"EW1234\r\n#filter", "-1"}, {"EW 1234", "-1"}, {"EW1234", "12\r\nuser X"}, {"", "-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Defaults::sharedInstance().setObject(QString::fromLatin1(c.id), QStringLiteral("CWOPStationID"));
        Keychain::sharedInstance().writePassword(QString::fromLatin1(CWOPUpdateThread::kPasscodeAccount),
                                                 QString::fromLatin1(c.passcode));
        m_harness.clear();
        startRunning();
        EXPECT_EQ(m_harness.waitForState({500, 251, 210}), 500);
        waitFor([] { return false; }, 300);
        m_harness.stop();
        EXPECT_FALSE(m_harness.sawState(210));
        EXPECT_EQ(peer->connections(), 0);
    }
    // The location not set: 720, nothing sent.
    Defaults::sharedInstance().setObject(QStringLiteral("EW1234"), QStringLiteral("CWOPStationID"));
    Keychain::sharedInstance().writePassword(QString::fromLatin1(CWOPUpdateThread::kPasscodeAccount),
                                             QStringLiteral("-1"));
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("locationSet"));
    m_harness.clear();
    startRunning();
    EXPECT_EQ(m_harness.waitForState({720, 251}), 720);
    EXPECT_EQ(peer->connections(), 0);
}

TEST_F(CWOPUploadTest, MissingValueWithholdsTheReportButWritesWxnow)
{
    ScaledTimers timers(0.1);
    m_changeRecord = [](WeatherSample& r) { r.winddirection_degrees.reset(); };
    CWOPUpdateThread* w = startRunning();
    EXPECT_EQ(m_harness.waitForState({400, 251}), 400);
    EXPECT_TRUE(wxnow().startsWith("EW1234>APRS,TCPIP*:@060708z5128.50N/00007.83W/010g012t054")) << wxnow().constData();
    EXPECT_EQ(w->sentPackets(), 1u);
    EXPECT_EQ(w->acks(), 0u);
    EXPECT_EQ(peer->connections(), 0);
}

// All five servers refuse: 801, and the next pass comes 30 s later.
TEST_F(CWOPUploadTest, AllServersFailing)
{
    ScaledTimers timers(0.1);
    for (int k = 1; k <= 5; ++k)
        setServer(k, closedPort());
    setServer(3, 0, QString(64, QLatin1Char('x')) + QStringLiteral(".invalid"));
    startRunning();
    EXPECT_EQ(m_harness.waitForState({801, 251}), 801);
    EXPECT_TRUE(waitFor([&] { return timers.wasArmed(CWOPUpdateThread::kRetryAfterFailure); }));
}

// However short the set interval, uploads come at least 5 minutes apart,
// each within 5 % of the interval.
TEST_F(CWOPUploadTest, IntervalHasAFloorAndWanders)
{
    const struct
    {
        const char* minutes;
        double seconds;
    } cases[] = {{"1", 300}, {"0", 300}, {"10", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        ScaledTimers timers(0.1, 0.001, 200);
        Defaults::sharedInstance().setObject(QString::fromLatin1(c.minutes), QStringLiteral("CWOPUpdateTime"));
        m_harness.clear();
        startRunning();
        ASSERT_EQ(m_harness.waitForState({250, 801}), 250);
        double next = 0;
        EXPECT_TRUE(waitFor([&] {
            for (const ScaledTimers::Arm& a : timers.arms())
                if (!a.repeats && a.seconds >= 200)
                    next = a.seconds;
            return next > 0;
        }));
        EXPECT_GE(next, c.seconds * 0.95);
        EXPECT_LE(next, c.seconds * 1.05);
        m_harness.stop();
    }
}

} // namespace
