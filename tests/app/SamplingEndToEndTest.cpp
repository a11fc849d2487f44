// The real program, on an empty home folder, set up for a WeatherLink Live
// (the fake one on loopback): it boots, stores the first sample in the month
// data file with the device's readings in metric units, and after a restart
// keeps that minute and appends the next.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <vector>

#include "weather/WeatherAlgorithms.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "store/MonthFile.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/TestEnvironment.h"

namespace {

// The real minutes (validation 4) of this month's data file.
std::vector<SampleSlot> storedMinutes()
{
    const QDate today = QDate::currentDate();
    const QString path = QStringLiteral("%1/%2/%3_SkyloomData.slm")
                             .arg(Paths::locationFolder())
                             .arg(today.year())
                             .arg(today.month());
    MonthData month;
    std::vector<SampleSlot> out;
    if (MonthFile::read(path, today.month(), today.year(), month) != MonthFile::Status::Ok)
        return out;
    for (const SampleSlot& slot : month.sampleArray)
        if (slot.validation == 4)
            out.push_back(slot);
    return out;
}

// Waits (polling the file) until the month holds `count` real minutes.
bool waitForMinutes(size_t count, int ms)
{
    QDeadlineTimer deadline(ms);
    while (storedMinutes().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(250);
    }
    return true;
}

// An empty home folder with empty settings for the test's length.
struct HomeFolder
{
    QTemporaryDir dir;
    const QString previous = TestEnvironment::home();
    HomeFolder()
    {
        TestEnvironment::pointHomeAt(dir.path());
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
    }
    ~HomeFolder()
    {
        TestEnvironment::pointHomeAt(previous);
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
    }
};

struct Program
{
    QProcess process;
    explicit Program()
    {
        process.setProgram(QStringLiteral(SKYLOOM_BUILD_DIR "/skyloom"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    // SIGTERM starts the normal quit.
    bool stop()
    {
        process.terminate();
        if (process.waitForFinished(20000))
            return process.exitStatus() == QProcess::NormalExit;
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

TEST(SamplingEndToEnd, AWeatherLinkLiveFillsTheMonthFileMinuteByMinute)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    HomeFolder home;
    ASSERT_TRUE(home.dir.isValid());
    Defaults& d = Defaults::sharedInstance();
    // What the set-up window would have stored, and nothing that leaves the machine.
    d.setObject(QStringLiteral("Davis WeatherLinkLive"), QStringLiteral("stationDriverName1"));
    d.setObject(device.address(), QStringLiteral("stationIPAddress1"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(false, QStringLiteral("checkUpdatesAllowed"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    ASSERT_TRUE(d.synchronize());

    std::vector<SampleSlot> first;
    {
        Program app;
        ASSERT_TRUE(app.process.waitForStarted(10000));
        // The first sample comes 10 s after the worker threads have started.
        EXPECT_TRUE(waitForMinutes(1, 60000));
        EXPECT_TRUE(app.stop());
        first = storedMinutes();
    }
    ASSERT_EQ(first.size(), 1u);
    const SampleSlot& s = first.front();
    // current_conditions.json, main transmitter, in metric units.
    EXPECT_NEAR(s.value(SampleKey::Temperature, -1000), 20.0, 0.01);             // 68 °F
    EXPECT_NEAR(s.value(SampleKey::RH, -1000), 50.0, 0.01);
    EXPECT_NEAR(s.value(SampleKey::Dewpoint, -1000), WeatherAlgorithms::calcDewpointInC(50, 20), 0.01);
    EXPECT_NEAR(s.value(SampleKey::Pressure, -1000), 1013.2, 0.1);              // 29.92 inHg
    EXPECT_NEAR(s.value(SampleKey::Windspeed, -1000), 7.5 * 1.609344, 0.01);     // 10-minute average, mph
    EXPECT_NEAR(s.value(SampleKey::Winddirection, -1000), 225, 0.01);            // the first poll's, not north
    EXPECT_NEAR(s.value(SampleKey::Precipitation, -1000), 10 * 0.254, 0.001);    // 10 counts of 0.01 in per hour
    EXPECT_NEAR(s.value(SampleKey::TotalRain, -1000), 25 * 0.254, 0.001);        // today's 25 counts
    EXPECT_NEAR(s.value(SampleKey::IntTemperature, -1000), (70.7 - 32) / 1.8, 0.01);
    EXPECT_NEAR(s.value(SampleKey::Solar, -1000), 412, 0.01);
    EXPECT_NEAR(s.value(SampleKey::UV, -1000), 2.8, 0.01);

    // Restart in time for the next sample to fall in a later minute.
    const qint64 nextMinute = (qint64(s.time_of_sample) / 60 + 1) * 60;
    const qint64 wait = nextMinute - 8 - QDateTime::currentSecsSinceEpoch();
    if (wait > 0)
        QThread::sleep(ulong(wait));
    {
        Program app;
        ASSERT_TRUE(app.process.waitForStarted(10000));
        EXPECT_TRUE(waitForMinutes(2, 60000));
        EXPECT_TRUE(app.stop());
    }
    const std::vector<SampleSlot> both = storedMinutes();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].time_of_sample, s.time_of_sample);
    EXPECT_GE(both[1].time_of_sample, double(nextMinute));
}

// A second start while the program runs hands over and ends without writing;
// a quit while the device hangs does not wait for the device.
TEST(SamplingEndToEnd, OneCopyPerUserAndAQuitThatDoesNotWaitForAHangingDevice)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    HomeFolder home;
    ASSERT_TRUE(home.dir.isValid());
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("Davis WeatherLinkLive"), QStringLiteral("stationDriverName1"));
    d.setObject(device.address(), QStringLiteral("stationIPAddress1"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(false, QStringLiteral("checkUpdatesAllowed"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    ASSERT_TRUE(d.synchronize());

    Program app;
    ASSERT_TRUE(app.process.waitForStarted(10000));
    ASSERT_TRUE(waitForMinutes(1, 60000));

    const QDate today = QDate::currentDate();
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString monthPath = QStringLiteral("%1/%2/%3_SkyloomData.slm")
                                  .arg(Paths::locationFolder())
                                  .arg(today.year())
                                  .arg(today.month());
    const QByteArray month = readAll(monthPath);
    const QByteArray settings = readAll(Paths::preferencesFile());
    ASSERT_FALSE(month.isEmpty());

    QProcess second;
    second.setProgram(QStringLiteral(SKYLOOM_BUILD_DIR "/skyloom"));
    second.start();
    ASSERT_TRUE(second.waitForStarted(10000));
    // Without the lock the second copy would run on and take its own sample.
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Skyloom is already running."));
    EXPECT_EQ(readAll(monthPath), month);
    EXPECT_EQ(readAll(Paths::preferencesFile()), settings);
    EXPECT_EQ(storedMinutes().size(), 1u);

    // The device stops answering; quit while a poll waits for it.
    device.setReply(QStringLiteral("hang"));
    const qsizetype asked = device.requestLines().size();
    QDeadlineTimer pollWaits(15000);
    while (device.requestLines().size() == asked && !pollWaits.hasExpired())
        QThread::msleep(100);
    ASSERT_GT(device.requestLines().size(), asked);
    QThread::msleep(500);
    QElapsedTimer quit;
    quit.start();
    EXPECT_TRUE(app.stop());
    // The quit's own waits take up to about 6 s (halting the weather processes
    // waits up to 5 s); the poll must add less than 3 s to them, although the
    // device holds each request for 20 s.
    EXPECT_LT(quit.elapsed(), 9000);
}
