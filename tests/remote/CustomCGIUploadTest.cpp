// The custom HTTP worker against the scripted HTTP peer on loopback.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

#include "UploadTestSupport.h"
#include "WundergroundRecord.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/ThreadMessageId.h"
#include "remote/uploads/customcgi/CustomCGIThread.h"
#include "support/FreshSettingsTest.h"

using namespace uploadtest;

namespace {

constexpr const char* kFixtureFields =
    "&winddir=225&windspeedmph=6&windspeedmphav_10m=0&windgustmph=9&windgustdir=230&windgustmph_10m=12"
    "&windgustdir_10m=240&humidity=0&dewptf=41.9&tempf=54.1&raininch=0.10&rain24hinch=0.50&baroinch=29.921"
    "&solarradiation=457&UV=3.3&baro3hrinch=0.030";

class CustomCGIUploadTest : public FreshSettingsTest
{
protected:
    static void SetUpTestSuite()
    {
        peer = new UploadPeer;
        // A failure here would only skip the tests: each test fails instead.
        peerStarted = peer->start(false);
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
        Defaults& d = Defaults::sharedInstance();
        d.setObjects({{"CustomCGIEnabled", "1"}, {"CustomCGIURL", address()}, {"CustomCGIUpdateRate", "5"}});
        m_clock.set(fixtureDate());
        Clock::setCurrent(&m_clock);
        peer->answer(UploadPeer::reply(200, "Status: OK\n"));
    }
    void TearDown() override
    {
        m_harness.stop();
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }

    static QString address() { return QStringLiteral("http://127.0.0.1:%1/cgi?id=me").arg(peer->port()); }

    // The controller: a fresh record, the pressure change, a statistics
    // service answering the current generation; reports go to the harness.
    class Host final : public UploadHost
    {
    public:
        explicit Host(CustomCGIUploadTest& test) : m_test(test) {}
        WeatherSample getImmediateSample() override
        {
            // Fresh, with every quantity or (a reply of nulls) none.
            WeatherSample r = m_test.m_noReading ? WeatherSample{} : fixtureRecord();
            r.time = Clock::current().now();
            return r;
        }
        double pressureDelta3Unconverted() override { return 1.0159; }
        int64_t startIndexOfToday() override { return m_test.m_todayStart; }
        StatsQueryReply handleQuery(const StatsQuery& q) override
        {
            EXPECT_EQ(q.older_index, m_test.m_todayStart);  // today's minutes
            StatsQueryReply r;
            r.value = m_test.m_generation.load();
            r.time = fixtureDate();
            r.valid = true;
            return r;
        }
        void report(const UploadReport& r) override { m_test.m_harness.record(r); }

    private:
        CustomCGIUploadTest& m_test;
    };
    CustomCGIThread* startRunning()
    {
        return m_harness.startRunning(std::make_unique<CustomCGIThread>(m_host), kCustomCGIThreadHello);
    }
    UploadRunState outcome()
    {
        return m_harness.waitForState({810, 990, 711, 700, 710, 712, 730, 731, 800, 500});
    }

    static UploadPeer* peer;
    static bool peerStarted;
    FakeClock m_clock;
    ScaledTimers m_timers{0.1};
    std::atomic<int> m_generation{20};
    std::atomic<bool> m_noReading{false};
    int64_t m_todayStart = 605;  // 10:05
    Host m_host{*this};
    WorkerHarness m_harness;
};

UploadPeer* CustomCGIUploadTest::peer = nullptr;
bool CustomCGIUploadTest::peerStarted = false;

TEST_F(CustomCGIUploadTest, SendsTheKnownRequestWithTheDaysHighsAndLows)
{
    CustomCGIThread* w = startRunning();
    ASSERT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
    EXPECT_EQ(peer->targets().at(0), QStringLiteral("/cgi?id=me&dateutc=2024-05-06+07%3A08%3A09") +
                                         QString::fromLatin1(kFixtureFields) + QStringLiteral("&action=update"));
    EXPECT_TRUE(waitFor([&] { return w->badPackets() == 1; }));

    // Once computed, the 22 pieces ride along; with send_local_CB the time is local.
    w->updateDailyHiLows();
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("send_local_CB"));
    peer->answer(UploadPeer::reply(200, "OK"));
    ASSERT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
    const QString target = peer->targets().at(0);
    const QString local = QDateTime::fromSecsSinceEpoch(qint64(fixtureDate())).toString("yyyy-MM-dd+HH'%3A'mm'%3A'ss");
    EXPECT_TRUE(target.startsWith(QStringLiteral("/cgi?id=me&date=") + local + "&winddir=")) << target.toStdString();
    const QString hhmm = QDateTime::fromSecsSinceEpoch(qint64(fixtureDate())).toString("HH'%3A'mm");
    EXPECT_TRUE(target.endsWith(QStringLiteral("&baro3hrinch=0.030&hitemp=68.0&hitempt=%1&lotemp=68.0&lotempt=%1")
                                    .arg(hhmm) +
                                QStringLiteral("&hidewptf=68.0&hidewptt=%1&lodewptf=68.0&lodewptt=%1&hihum=20&hihumt=%1"
                                               "&lohum=20&lohumt=%1&hibaroinch=0.591&hibarot=%1&lobaroinch=0.591"
                                               "&lobarot=%1&hiwindspeedmph=12&hiwindspeedt=%1&hisolar=20"
                                               "&hisolart=%1&hiuv=20.0&hiuvt=%1&action=update")
                                    .arg(hhmm)))
        << target.toStdString();

    // After midnight, before the day's first stored minute, the day has no
    // highs and lows to send.
    m_todayStart = -1;
    w->updateDailyHiLows();
    peer->answer(UploadPeer::reply(200, "OK"));
    ASSERT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
    EXPECT_TRUE(peer->targets().at(0).endsWith(QStringLiteral("&baro3hrinch=0.030&action=update")))
        << peer->targets().at(0).toStdString();
}

TEST_F(CustomCGIUploadTest, RepliesAndFailuresGiveStates)
{
    const struct
    {
        const char* name;
        QJsonObject answer;
        QString address;
        UploadRunState state;
        bool reachesPeer;
    } cases[] = {
        {"Status: OK", UploadPeer::reply(200, "Status: OK\n"), {}, -200, true},
        {"BROKEN", UploadPeer::reply(200, "BROKEN\n"), {}, 990, true},
        {"lower-case ok", UploadPeer::reply(200, "ok\n"), {}, 990, true},
        {"100 bytes", UploadPeer::reply(200, QByteArray("OK").leftJustified(100, ' ')), {}, 810, true},
        {"refused", UploadPeer::reply(200, "OK"), QStringLiteral("http://127.0.0.1:%1/cgi?x=1").arg(closedPort()), 731,
         false},
        {"file address", UploadPeer::reply(200, "OK"), QStringLiteral("file:///etc/hostname?x=1"), 731, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer->answer(c.answer);
        if (!c.address.isEmpty())
            Defaults::sharedInstance().setObject(c.address, QStringLiteral("CustomCGIURL"));
        m_harness.clear();
        CustomCGIThread* w = startRunning();
        if (c.state == -200) {
            EXPECT_TRUE(waitFor([&] { return w->badPackets() == 1; }));
            EXPECT_EQ(w->currentState(), 200);
        } else {
            EXPECT_EQ(outcome(), c.state);
        }
        m_harness.stop();
        EXPECT_EQ(waitFor([] { return !peer->targets().isEmpty(); }, c.reachesPeer ? 5000 : 200), c.reachesPeer);
        Defaults::sharedInstance().setObject(address(), QStringLiteral("CustomCGIURL"));
    }
}

// Failures without a reply. (An unknown host would need a name server: the
// states of the errors are checked without one.)
TEST(CustomCGIThreadErrors, ConnectionErrorsGiveStates)
{
    const struct
    {
        QNetworkReply::NetworkError error;
        UploadRunState state;
        bool takeBack;
    } cases[] = {
        {QNetworkReply::HostNotFoundError, 730, true},
        {QNetworkReply::ConnectionRefusedError, 731, true},
        {QNetworkReply::ProtocolUnknownError, 731, true},
        {QNetworkReply::TemporaryNetworkFailureError, 800, true},
        {QNetworkReply::RemoteHostClosedError, 700, false},
        {QNetworkReply::SslHandshakeFailedError, 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.error));
        bool takeBack = !c.takeBack;
        EXPECT_EQ(CustomCGIThread::connectionErrorState(c.error, &takeBack), c.state);
        EXPECT_EQ(takeBack, c.takeBack);
    }
}

// No address: 500 at each pass; filling it in makes the next pass upload.
TEST_F(CustomCGIUploadTest, MissingAddressThenFilledIn)
{
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("CustomCGIURL"));
    CustomCGIThread* w = startRunning();
    EXPECT_EQ(outcome(), 500);
    EXPECT_TRUE(peer->targets().isEmpty());
    Defaults::sharedInstance().setObject(address(), QStringLiteral("CustomCGIURL"));
    EXPECT_TRUE(waitFor([&] { return w->badPackets() == 1; }));
    EXPECT_TRUE(waitFor([] { return peer->targets().size() == 1; }));
}

// The day's highs and lows are replaced whole while requests go out: every
// request carries the 22 pieces of one computation.
TEST_F(CustomCGIUploadTest, DailySetIsNeverMixed)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("CustomCGIUpdateRate"));
    ScaledTimers fast(0.005);
    CustomCGIThread* w = startRunning();
    for (int g = 1; g <= 400 && peer->targets().size() < 20; ++g) {
        m_generation = g;
        w->updateDailyHiLows();
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    m_harness.stop();
    const QStringList targets = peer->targets();
    ASSERT_GE(targets.size(), 5);
    static const QRegularExpression value(QStringLiteral("&hisolar=(\\d+)&"));
    for (const QString& t : targets) {
        const QRegularExpressionMatch m = value.match(t);
        if (!m.hasMatch())
            continue;  // before the first computation
        EXPECT_TRUE(t.contains(QStringLiteral("&hihum=%1&").arg(m.captured(1)))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("&hiuv=%1.0&").arg(m.captured(1)))) << t.toStdString();
    }
}

// While the station's sample holds no reading nothing is sent, the state
// says why and the user log says so once; a reading back goes out, and the
// next stretch without one is told again.
TEST_F(CustomCGIUploadTest, NoReadingIsNoUploadAndIsToldOnce)
{
    LogCapture log;
    auto told = [&log] { return log.lines().filter(QStringLiteral("No reading of the station to send")).size(); };
    auto passesWithout = [this] {
        const std::vector<UploadRunState> states = m_harness.states();
        return std::count(states.begin(), states.end(), UploadState::DataError);
    };
    // The upload in between ends with the peer's reply, however long a
    // loaded machine takes to make it: the request's time limits run in full.
    m_timers.inFull(CustomCGIThread::kRequestIdleTimeout);
    m_timers.inFull(CustomCGIThread::kServiceTimeout);
    m_noReading = true;
    CustomCGIThread* w = startRunning();
    ASSERT_TRUE(waitFor([&] { return passesWithout() >= 3; }));
    EXPECT_TRUE(peer->targets().isEmpty());
    EXPECT_EQ(told(), 1);

    m_noReading = false;
    // Passes go on while the test looks: the first reply, not the only one.
    EXPECT_TRUE(waitFor([&] { return w->badPackets() >= 1; }));
    // The peer's note of the request comes down its own pipe, maybe after
    // the reply.
    EXPECT_TRUE(waitFor([] { return !peer->targets().isEmpty(); }));
    m_noReading = true;
    m_harness.clear();
    ASSERT_TRUE(waitFor([&] { return passesWithout() >= 2; }));
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("No reading")).value(0).toStdString(),
              "Custom HTTP upload: No reading of the station to send; nothing is uploaded until there is one.");
}

} // namespace
