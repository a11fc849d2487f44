// The past as every reader sees it, from a WeatherLink Live (the fake device
// on loopback, read by the real driver under the controller's own station
// host, each sample stored by the sampling cycle): today's rain after the
// station's counter falls, the change over the hour on a fresh home, and a
// stored minute whose pressure is the month line's stand-in (an hour ago, and
// a minute ago for speech "only if changed").
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

#include "app/ControllerRemote.h"
#include "app/ScriptingHostAdapter.h"
#include "alerts/AlertsTestSupport.h"
#include "alerts/QuantityMenu.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/SpeechManager.h"
#include "alerts/customAlert.h"
#include "app/boot/BootTestSupport.h"
#include "history/KeyView.h"
#include "plugins/AppPlugInManager.h"
#include "publishing/StatQuery.h"
#include "remote/DataProcessor.h"
#include "remote/ScriptingKeys.h"
#include "station/StationPlugInManager.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeSpeechDaemon.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/StoredMinutes.h"
#include "support/QuilletPlugin.h"
#include "support/TestEnvironment.h"

namespace {

struct StationPast : BootFixture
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
        d.setInteger(0, QStringLiteral("pressureUnitsMenu"));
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
    // The program's clock on by `minutes` in steps of 10 s.
    void run(int minutes)
    {
        for (int t = 0; t < minutes * 60; t += 10) {
            timers.advance(10);
            clock += 10;
        }
    }
    SkyloomDataManager& store() { return *controller->get_SLdatamanager(); }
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
TEST_F(StationPast, EveryOutputCountsTheStoredMinutesAfterTheCounterFalls)
{
    START_FAKE_WEATHERLINK(device);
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

// The first sample of an empty home also covers the hour before it in the
// store, with copies of itself. None of them is a reading an hour ago: two
// minutes later no change over the hour is a number in the scripting keys,
// the tags or the control panel.
TEST_F(StationPast, AFreshHomeHasNoChangeOverTheHour)
{
    START_FAKE_WEATHERLINK(device);
    device.setReply(QStringLiteral("current_conditions.json"));
    boot();
    run(2);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    {
        // The minute an hour ago is one of the first sample's copies.
        QMutexLocker lock(&store().lock());
        ASSERT_EQ(store().getSampleByIndex(60).validation, SampleValidation::Filled);
    }
    ScriptingHostAdapter scripting(*controller);
    ScriptingKeys keys(scripting);
    for (const char* key : {"ExternalTempDelta1", "PressureDelta1", "WindSpeedDelta1", "PrecipitationDelta1"})
        EXPECT_EQ(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;
    const WeatherSample now = controller->getStationPlugInManager()->immediateSample();
    store().generateWebKeyData(now);
    for (int tag : {0, 2, 4}) {
        const QString text = store().getDataAsString(tag);
        EXPECT_TRUE(text.endsWith(QStringLiteral("(Cal)"))) << text.toStdString();
    }
    EXPECT_EQ(controller->statQueries()->getQueryResult(QStringLiteral("TEMPERATURE:DELTA1")).toStdString(), "N/A");
    // The control panel's key: a row shows no change as a number.
    KeyView key;
    const QRegularExpression change(QStringLiteral("\\(-?\\d+([.,]\\d+)?\\)$"));
    bool temperatureRow = false;
    for (const KeyView::Row& r : key.rows()) {
        temperatureRow |= r.label == QStringLiteral("Temperature");
        EXPECT_FALSE(r.value.contains(change)) << r.label.toStdString() << ": " << r.value.toStdString();
    }
    EXPECT_TRUE(temperatureRow);
}

// A minute an hour ago whose pressure is the month line's stand-in (0) holds
// no pressure reading: a rule "pressure rises by 1" stays quiet and speech
// tells no pressure trend; with a real reading then, both see the rise. The
// other spoken quantities have no reading an hour ago: none is "steady". A
// tool reading the pressure channel of a minute with the stand-in gets none.
TEST_F(StationPast, AStandInAnHourAgoIsNoPressureReading)
{
    START_FAKE_WEATHERLINK(device);
    const struct
    {
        const char* stored;
        bool rises;
    } cases[] = {{"Pr:0.0000 ", false}, {"Pr:1000.0000 ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        restart();
        clock = std::floor(clock / 60.0) * 60.0 + 5;
        storeMinutesAround(clock - 3600, c.stored);
        // Five weeks back, in a month file the start-up leaves as it is.
        const double earlier = clock - 35 * 86400;
        storeMinutesAround(earlier, c.stored);
        device.setReply(QStringLiteral("current_conditions.json"));
        boot();
        run(2);
        ASSERT_TRUE(controller->hasFirstSampleBeenTaken());

        SkyloomRulesController* rules = controller->getRulesController();
        customAlert* engine = controller->getCustomAlerts(0);
        ASSERT_TRUE(rules && engine);
        // The rule's row of the quantity menu: the station's pressure channel.
        StationPlugInManager* host = controller->getStationPlugInManager();
        const QVector<QuantityRow> rows = rules->quantityMenu();
        int pressureRow = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].selector >= 0 && rows[i].selector < host->getNumberOfChannels()
                && host->getChannelType(rows[i].selector) == 4)
                pressureRow = i;
        ASSERT_GE(pressureRow, 0);
        rules->appendRule(alertstest::rule(QStringLiteral("Rising"), pressureRow, 6, QStringLiteral("1")));
        engine->checkRules(controller->get_current_str(0));
        EXPECT_EQ(rules->getRulesArray().value(0).alertIsTriggered1, c.rises);

        const QString trends = SpeechManager::sharedInstance().deltasText(QString());
        EXPECT_EQ(trends.contains(QStringLiteral("rising")), c.rises) << trends.toStdString();
        EXPECT_FALSE(trends.contains(QStringLiteral("steady"))) << trends.toStdString();

        AppPlugInManagerAPI* tool = controller->getAppPlugInManager()->programServices();
        const double then = tool->getUnconvertedChannelDataXMinutesAgo(
            host->findChannelOfType(4), std::lround((Clock::current().now() - earlier) / 60.0));
        if (c.rises) {
            EXPECT_NEAR(then, 1000.0, 1e-9);
        } else {
            EXPECT_TRUE(std::isnan(then)) << then;
        }
    }
}

// Speech "only if changed" after the first sample compares it with the
// stored minute before: a pressure stand-in (0) there is no pressure reading,
// so no change of the whole pressure is heard; a temperature stored there is
// compared, and its change is spoken.
TEST_F(StationPast, AStandInAMinuteAgoIsNoChangeForSpeech)
{
    START_FAKE_WEATHERLINK(device);
    const struct
    {
        const char* stored;
        bool spoken;
    } cases[] = {{"Pr:0.0000 ", false}, {"T:-40.00 Pr:0.0000 ", true}};
    // One daemon for every start: the speech output outlives a restart.
    FakeSpeechDaemon daemon(0.05);
    ASSERT_TRUE(daemon.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        restart();
        const qsizetype heard = daemon.texts().size();
        clock = std::floor(clock / 60.0) * 60.0 + 5;
        storeMinutesAround(clock - 180, c.stored);
        Defaults& d = Defaults::sharedInstance();
        d.setBool(true, QStringLiteral("Speech"));
        d.setBool(false, QStringLiteral("SpeechDeltas"));
        d.setBool(false, QStringLiteral("SpeechTime"));
        d.setBool(true, QStringLiteral("SpeechIfChanged"));
        d.setBool(false, QStringLiteral("SpeechOnTheHour"));
        device.setReply(QStringLiteral("current_conditions.json"));
        boot();
        for (int step = 0; step < 5 && !controller->hasFirstSampleBeenTaken(); ++step) {
            timers.advance(10);
            clock += 10;
        }
        ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
        // The minute before the first sample is the stored line.
        ASSERT_EQ(store().getStoredChannelValue(4, 1), std::nullopt);
        ASSERT_EQ(store().getStoredChannelValue(1, 1).has_value(), c.spoken);

        // A marker after the first sample: the first text heard is the
        // weather only when it was spoken.
        SpeechManager::sharedInstance().Speak(QStringLiteral("marker"));
        const QStringList texts = daemon.waitFor(int(heard) + 1).mid(heard);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first() != QStringLiteral("marker"), c.spoken) << texts.join(QLatin1Char('|')).toStdString();
    }
}
