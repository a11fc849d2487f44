// The legacy data-sharing record and server.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <future>
#include <memory>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestPaths.h"
#include "support/TestPorts.h"
#include "remote/BonjourSharingController.h"
#include "remote/LegacyRecord.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

// A sample with link counters, today's minima and maxima and the store's
// values with something in every field the record carries (inside humidity
// and today's rain missing).
struct Sample
{
    Sample()
    {
        c.good = 1234567;
        c.bad = 3;
        c.implausible = 1;
        r.temperature_C = 12.5;
        r.rh = 87;
        r.insideTemperature_C = 21.25;
        r.dewpoint_C = 10.375;
        r.pressure_mB = 1013.2;
        r.rainRate_mmh = 0.4;
        r.windspeed_kmh = 14.4;
        r.winddirection_degrees = 225;
        r.windchill_C = -1.5;
        r.averageWindspeed_kmh = 11;
        r.gust10m_kmh = 29.5;
        r.averageWinddirection_degrees = 230;
        r.solar_WM2 = 312;
        r.uvIndex = 2.5;
        r.rainTotal_mm = 999;  // not in the record
        double v = -10;
        for (double* p : {&m.min_temp, &m.max_temp, &m.min_dew, &m.max_dew, &m.min_windchill, &m.max_windchill,
                          &m.min_heatindex, &m.max_heatindex, &m.min_cloudbase, &m.max_cloudbase, &m.min_rh,
                          &m.max_rh, &m.min_pressure, &m.max_pressure, &m.min_windspeed, &m.max_windspeed,
                          &m.min_precipitation, &m.max_precipitation, &m.min_cum_precipitation,
                          &m.max_cum_precipitation, &m.min_windgust, &m.max_windgust, &m.min_int_temp,
                          &m.max_int_temp, &m.min_int_hum, &m.max_int_hum, &m.min_solar_radiation,
                          &m.max_solar_radiation, &m.min_uv, &m.max_uv})
            *p = (v += 1.25);
        x.windrun.live_bucket = 225;
        x.windrun.windrun_max = 4.75;
        x.windrun.live_windrun = 14.4;
        x.windrun.windrun_buckets[0] = 0.5;
        x.windrun.windrun_buckets[225] = 4.75;
        x.windrun.windrun_buckets[359] = 1.0 / 3;
        x.pressureChange3Hours = -1.8;
        x.dailyWindRunKm = 123.456789;
        x.conditions = QStringLiteral("Light rain, 7°C");
    }
    WeatherSample r;
    StationComms c;
    MinMaxRecord m{};
    LegacyExtras x;
};

QByteArray golden()
{
    QFile file(QStringLiteral(SKYLOOM_TEST_FIXTURES "/remote/legacy_record_v5.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    text.chop(1);  // the file's own line end
    return text + '\0';
}

// Makes the de_DE.UTF-8 locale into a folder of its own and switches the
// process to it; back to the C locale when it goes.
class GermanLocale
{
public:
    GermanLocale()
    {
        m_previous = std::setlocale(LC_ALL, nullptr);
        const int status = QProcess::execute(QStringLiteral("localedef"),
                                             {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                              QStringLiteral("UTF-8"), m_folder.filePath(QStringLiteral("de_DE.UTF-8"))});
        qputenv("LOCPATH", QFile::encodeName(m_folder.path()));
        m_ok = (status == 0 || status == 1) && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        qunsetenv("LOCPATH");
    }
    bool ok() const { return m_ok; }

private:
    QTemporaryDir m_folder;
    std::string m_previous;
    bool m_ok = false;
};

} // namespace

TEST(LegacyRecord, MatchesTheGoldenRecordAlsoUnderACommaDecimalLocale)
{
    Sample s;
    const std::string record = LegacyRecord::build(s.r, s.c, s.m, s.x);
    EXPECT_EQ(QByteArray::fromStdString(record), golden());

    GermanLocale german;
    ASSERT_TRUE(german.ok()) << "localedef could not make de_DE.UTF-8";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 12.5);
    ASSERT_STREQ(probe, "12,500000");  // the locale really is in force
    EXPECT_EQ(LegacyRecord::build(s.r, s.c, s.m, s.x), record);
}

TEST(LegacyRecord, HasTwentyNineFieldsBeforeTheLineBreakAndEndsWithTheConditions)
{
    Sample s;
    const QByteArray record = QByteArray::fromStdString(LegacyRecord::build(s.r, s.c, s.m, s.x));
    const QList<QByteArray> lines = record.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("5,1234567,3,1,12.500000,1,87,1,"));
    EXPECT_EQ(lines[0].count(','), 29);
    EXPECT_TRUE(lines[0].endsWith(','));
    EXPECT_TRUE(record.endsWith(QByteArray(",Light rain, 7°C") + '\0'));
    // W: + 3 wind values + 360 buckets + 15 pairs + 2 values, each with its comma.
    EXPECT_EQ(lines[1].count(','), 3 + 360 + 30 + 2 + 1 /* in the conditions */);

    s.x.conditions.clear();
    EXPECT_TRUE(LegacyRecord::build(s.r, s.c, s.m, s.x).ends_with(std::string(",\0", 2)));
}

TEST(LegacyRecord, ControlCharactersInTheConditionsBecomeSpacesAndLongTextsAreCut)
{
    Sample s;
    s.x.conditions = QStringLiteral("Rain") + QChar(0) + QStringLiteral("\nnow\r\t!");
    const std::string record = LegacyRecord::build(s.r, s.c, s.m, s.x);
    EXPECT_TRUE(record.ends_with(std::string(",Rain  now  !\0", 14)));
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\0'), 1);

    s.x.conditions = QString(2000, QChar(0x00E9));  // two bytes each
    const std::string cut = LegacyRecord::conditionsField(s.x.conditions);
    EXPECT_LE(cut.size(), LegacyRecord::kMaxConditionsBytes);
    EXPECT_EQ(QString::fromUtf8(cut.data(), qsizetype(cut.size())), QString(256, QChar(0x00E9)));
}

// The change and the day's wind run have no flag: without a stored reading
// three hours ago, or without a pressure now (the store's change is then
// missing, NaN), the change holds the program's number for no value rather
// than the whole pressure; a day without a wind reading has no wind run (NaN),
// which goes out as that number too.
TEST(LegacyRecord, AChangeOrWindRunWithoutItsReadingsIsTheNoValueNumber)
{
    const struct
    {
        bool pastStored, pressureNow, windRead;
        const char* field;
    } cases[] = {
        {true, true, true, ",-1.800000,123.456789,"},
        {false, true, true, ",-1000000.000000,123.456789,"},
        {true, false, true, ",-1000000.000000,123.456789,"},
        {true, true, false, ",-1.800000,-1000000.000000,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Sample s;
        if (!c.pastStored || !c.pressureNow)
            s.x.pressureChange3Hours = LegacyExtras{}.pressureChange3Hours;
        if (!c.pressureNow)
            s.r.pressure_mB.reset();
        if (!c.windRead)
            s.x.dailyWindRunKm = LegacyExtras{}.dailyWindRunKm;
        const std::string record = LegacyRecord::build(s.r, s.c, s.m, s.x);
        EXPECT_NE(record.find(c.field), std::string::npos) << record.substr(record.size() - 60);
        EXPECT_EQ(record.find("nan"), std::string::npos) << record.substr(record.size() - 60);
    }
}

// An extreme of a day without readings keeps the record's starting marks;
// they go out as the number for no value, not as 10000 or -10000.
TEST(LegacyRecord, AnExtremeWithoutReadingsIsTheNoValueNumber)
{
    Sample s;
    s.x.conditions.clear();  // no comma of its own at the end
    s.m.min_temp = 10000;
    s.m.max_temp = -10000;
    s.m.min_cloudbase = 1000000;
    const QList<QByteArray> today = QByteArray::fromStdString(LegacyRecord::build(s.r, s.c, s.m, s.x))
                                        .split('\n')
                                        .value(1)
                                        .split(',');
    const qsizetype first = today.size() - 33;  // the lowest temperature, after the wind run by bearing
    EXPECT_EQ(today.value(first).toDouble(), LegacyRecord::kNoChange);
    EXPECT_EQ(today.value(first + 1).toDouble(), LegacyRecord::kNoChange);
    EXPECT_EQ(today.value(first + 8).toDouble(), LegacyRecord::kNoChange);
    EXPECT_EQ(today.value(first + 9).toDouble(), s.m.max_cloudbase);
}

TEST(LegacyRecord, ARecordThatWouldPassEightThousandBytesIsNotSent)
{
    Sample s;
    for (double& bucket : s.x.windrun.windrun_buckets)
        bucket = 1e30;  // 38 characters each: the buckets stop early, and the rest no longer fits
    EXPECT_TRUE(LegacyRecord::build(s.r, s.c, s.m, s.x).empty());
}

namespace {

// A legacy server (not yet listening) that holds the sample's record.
struct SharedSample
{
    FakeRemoteController controller;
    Sample s;
    BonjourSharingController sharing;
    SharedSample()
    {
        controller.extras = s.x;
        sharing.setController(&controller);
        sharing.updateCurrentWeather(s.r, s.c);
        sharing.updateCurrentMinMax(s.m);
    }
};

}  // namespace

// The program's ports are 49250-49254; a copy of the program started by
// another test may hold them, so this test walks the same five ports from a
// base of its own, below the ports the system hands out (TestPorts).
TEST(LegacyServer, ListensOnTheFirstFreePortAndServesEachClientOneRecord)
{
    static_assert(BonjourSharingController::kFirstPort == 49250, "the program's first port");
    SharedSample shared;
    FakeRemoteController& controller = shared.controller;
    BonjourSharingController& sharing = shared.sharing;
    // Five ports of which others hold the first two; should another process
    // name one of the rest meanwhile, the next five.
    quint16 base = 0;
    std::unique_ptr<QTcpServer> taken1, taken2;
    for (int attempt = 0; attempt < 5 && sharing.port() == 0; ++attempt) {
        base = TestPorts::freeBlock(5, base);
        ASSERT_NE(base, 0);
        taken1 = std::make_unique<QTcpServer>();
        taken2 = std::make_unique<QTcpServer>();
        if (!taken1->listen(QHostAddress::LocalHost, base) || !taken2->listen(QHostAddress::LocalHost, base + 1))
            continue;
        sharing.setListenAddress(QHostAddress::LocalHost, base, false);
        sharing.Init();
        if (sharing.port() != base + 2)
            sharing.stop();
    }
    ASSERT_EQ(sharing.port(), base + 2);

    for (int client = 0; client < 2; ++client) {
        QTcpSocket socket;
        ASSERT_TRUE(connectFrom(socket, sharing.port()));
        const QByteArray record = readUntil(socket, [](const QByteArray&) { return false; });
        EXPECT_EQ(record, golden()) << client;
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    }
    EXPECT_EQ(controller.extrasAsked, 1);  // at most once a second
    sharing.stop();
    EXPECT_EQ(sharing.port(), 0);

    // With all five ports taken it does not listen.
    QTcpServer taken3, taken4, taken5;
    ASSERT_TRUE(taken3.listen(QHostAddress::LocalHost, base + 2));
    ASSERT_TRUE(taken4.listen(QHostAddress::LocalHost, base + 3));
    ASSERT_TRUE(taken5.listen(QHostAddress::LocalHost, base + 4));
    BonjourSharingController none;
    none.setListenAddress(QHostAddress::LocalHost, base, false);
    none.Init();
    EXPECT_EQ(none.port(), 0);
}

TEST(LegacyServer, QueuesAFloodOfConnectsWhileItIsBusy)
{
    // The server is held inside its first client's record: the connects
    // behind it wait in the listen queue, none in SYN retries.
    struct Held : FakeRemoteController
    {
        std::optional<LegacyExtras> legacyExtras() override
        {
            if (!once.test_and_set())
                entered.set_value();
            go.wait_for(std::chrono::seconds(20));
            return extras;
        }
        std::atomic_flag once = ATOMIC_FLAG_INIT;
        std::promise<void> entered, release;
        std::shared_future<void> go = release.get_future().share();
    } controller;
    std::future<void> entered = controller.entered.get_future();
    BonjourSharingController sharing;
    sharing.setController(&controller);
    sharing.setListenAddress(QHostAddress::LocalHost, 0, false);
    sharing.Init();
    ASSERT_NE(sharing.port(), 0);
    QTcpSocket first;
    ASSERT_TRUE(connectFrom(first, sharing.port()));
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sharing.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> flood;
    for (int i = 0; i < 32; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        flood.push_back({fd, POLLOUT, 0});
    }
    // Every connect completes while the server is still held.
    int connected = 0;
    QDeadlineTimer deadline(5000);
    while (connected < int(flood.size()) && !deadline.hasExpired()) {
        ::poll(flood.data(), flood.size(), 50);
        connected = 0;
        for (pollfd& p : flood)
            connected += (p.revents & POLLOUT) != 0;
    }
    EXPECT_EQ(connected, int(flood.size()));
    controller.release.set_value();
    for (const pollfd& p : flood)
        ::close(p.fd);
    sharing.stop();
}

// A client that sends far more than the server's buffer before it reads
// still gets the whole record and then the end of the stream, not a reset
// (which could throw the record away before the client reads it).
TEST(LegacyServer, AClientThatSentMuchBeforeReadingGetsItsRecordThenAnOrderlyClose)
{
    SharedSample shared;
    BonjourSharingController& sharing = shared.sharing;
    sharing.setListenAddress(QHostAddress::LocalHost, 0, false);
    sharing.Init();
    ASSERT_NE(sharing.port(), 0);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sharing.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string junk(512 * 1024, 'x');
    size_t sent = 0;
    while (sent < junk.size()) {
        const ssize_t n = ::send(fd, junk.data() + sent, junk.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    EXPECT_EQ(sent, junk.size());
    QByteArray received;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        received.append(buffer, qsizetype(n));
    const int error = n < 0 ? errno : 0;
    EXPECT_EQ(n, 0) << std::strerror(error);  // the end of the stream
    EXPECT_EQ(received, golden());
    ::close(fd);
    QDeadlineTimer settle(5000);
    while (sharing.openSockets() > 0 && !settle.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(sharing.openSockets(), 0);
    sharing.stop();
}
