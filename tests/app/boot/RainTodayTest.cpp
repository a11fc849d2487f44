// Today's rain from a WeatherLink Live whose daily rain counter falls (the
// fake device on loopback, read by the real driver under the controller's
// own station host, each sample stored by the sampling cycle): the scripting
// key, the remote protocol's channel and today's rain tag give the one
// rain of today, the stored minutes since midnight with the counter now as
// one more minute, live and after a restart.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

#include "app/ControllerRemote.h"
#include "app/ScriptingHostAdapter.h"
#include "app/boot/BootTestSupport.h"
#include "publishing/StatQuery.h"
#include "remote/DataProcessor.h"
#include "remote/ScriptingKeys.h"
#include "station/StationPlugInManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/QuilletPlugin.h"
#include "support/TestEnvironment.h"

namespace {

struct RainToday : BootFixture
{
    FakeWeatherLinkLive device;
    QByteArray zone = TestEnvironment::timeZone();
    double clock = 0;  // the program's clock

    void SetUp() override
    {
        // A zone whose local time is mid-day: the minutes of the test stay
        // inside one local day whenever it runs.
        const double start = std::floor(double(QDateTime::currentSecsSinceEpoch()) / 60.0) * 60.0 - 900 + 5;
        const int utcHour = int(std::fmod(start, 86400.0) / 3600.0);
        int east = 12 - utcHour;
        if (east < -12)
            east += 24;
        // "Etc/GMT-3" is three hours east of UTC.
        const QByteArray name = "Etc/GMT" + QByteArray(east > 0 ? "-" : "+") + QByteArray::number(std::abs(east));
        TestEnvironment::setTimeZone(name.constData());
        clock = start;
        BootFixture::SetUp();
    }
    void TearDown() override
    {
        BootFixture::TearDown();
        TestEnvironment::restoreTimeZone(zone);
    }

    // A start with the driver connected to the device, a sample a minute,
    // on the program's clock. The clock runs a quarter of an hour behind
    // the real one: the driver stamps its updates on the real clock, so each
    // poll stays newer than the program's now.
    void boot()
    {
        ASSERT_TRUE(installQuillet(Paths::expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins"))));
        timers.setWallClock(clock);
        Defaults& d = Defaults::sharedInstance();
        d.setInteger(9, QStringLiteral("docsVersion"));
        d.setBool(true, QStringLiteral("locationSet"));
        d.setBool(false, QStringLiteral("AdaptiveSampleTimeCB"));
        d.setInteger(60, QStringLiteral("SampleTime"));
        d.setInteger(0, QStringLiteral("precipitationUnitsMenu"));
        setStation(QStringLiteral("Davis WeatherLinkLive"), QString(), device.address());
        ASSERT_TRUE(controller->start({}));
        ASSERT_TRUE(controller->get_have_hw_wx());
        StationPlugInManager* host = controller->getStationPlugInManager();
        ASSERT_TRUE(host);
        ASSERT_TRUE(StationTest::waitFor([host] { return host->immediateSample().time > 0; }));
    }
    // The device's counter at `mm` in the host's newest sample, then the
    // program's clock on by `minutes` in steps of 10 s.
    void counter(const char* reply, double mm, int minutes)
    {
        device.setReply(QString::fromLatin1(reply));
        StationPlugInManager* host = controller->getStationPlugInManager();
        ASSERT_TRUE(StationTest::waitFor([host, mm] {
            const WeatherSample s = host->immediateSample();
            return s.rainTotal_mm && std::fabs(*s.rainTotal_mm - mm) < 1e-6;
        }));
        for (int t = 0; t < minutes * 60; t += 10) {
            timers.advance(10);
            clock += 10;
        }
    }
    // Today's rain in each output, in mm.
    void expectRainToday(double mm)
    {
        ScriptingHostAdapter scripting(*controller);
        EXPECT_NEAR(ScriptingKeys(scripting).read(QStringLiteral("PrecipitationDaily")).toDouble(), mm, 1e-3);
        ControllerRemote remote(*controller);
        int error = 0;
        // Channel 7 of the driver is "Precipitation daily".
        const std::optional<QString> channel = DataProcessor::sharedInstance().processQuery(
            remote, QStringLiteral("getChannelValue"), QStringLiteral("7"), std::nullopt, std::nullopt, error);
        EXPECT_EQ(channel.value_or(QString()).toStdString(),
                  QStringLiteral("<real>%1</real>").arg(mm, 0, 'f', 4).toStdString());
        EXPECT_NEAR(controller->statQueries()->getQueryResult(QStringLiteral("RAIN:TOTAL:TODAY")).toDouble(), mm,
                    1e-3);
    }
};

}  // namespace

// The counter goes 0 -> 1.0 -> 0 -> 0.4 mm: 1.4 mm fell today, though the
// station's own counter says 0.4.
TEST_F(RainToday, EveryOutputCountsTheStoredMinutesAfterTheCounterFalls)
{
    if (!device.start()) {
        if (device.problem().startsWith(QLatin1String("UNAVAILABLE")))
            GTEST_SKIP() << device.problem().toStdString();
        FAIL() << device.problem().toStdString();
    }
    device.setReply(QStringLiteral("rain_today_0.json"));
    boot();
    counter("rain_today_0.json", 0.0, 2);
    counter("rain_today_1_0.json", 1.0, 2);
    counter("rain_today_0.json", 0.0, 2);
    counter("rain_today_0_4.json", 0.4, 2);
    {
        SCOPED_TRACE("live");
        expectRainToday(1.4);
    }
    startAgain();
    boot();
    {
        SCOPED_TRACE("after a restart");
        expectRainToday(1.4);
    }
}
