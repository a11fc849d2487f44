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
#include <numeric>
#include <optional>
#include <vector>

#include "app/ControllerRemote.h"
#include "app/CurrentConditionsHost.h"
#include "app/ScriptingHostAdapter.h"
#include "alerts/AlertsTestSupport.h"
#include "alerts/QuantityMenu.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/SpeechManager.h"
#include "alerts/customAlert.h"
#include "AppPlugIn.h"
#include "app/boot/BootTestSupport.h"
#include "history/GraphControl.h"
#include "history/KeyView.h"
#include "app/StatsService.h"
#include "stats/StatsManager.h"
#include "stats/StatsReportText.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/PlugInWeatherData.h"
#include "publishing/StatQuery.h"
#include "remote/DataProcessor.h"
#include "remote/ScriptingKeys.h"
#include "station/StationPlugInManager.h"
#include "store/LocalTime.h"
#include "store/HourlyStatsFile.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "store/StatsRecords.h"
#include "store/WindRunData.h"
#include "support/FakeSpeechDaemon.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/StoredMinutes.h"
#include "support/QuilletPlugin.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

namespace {

// A new local day in a zone.
struct NewDay
{
    const char* zone;
    int year, month, day;
    bool midnightSkipped;
};

struct StationPast : BootFixture
{
    FakeWeatherLinkLive device;
    QByteArray zone = TestEnvironment::timeZone();
    double clock = 0;  // the program's clock
    // A zone for the next SetUp (restart) of a test that chooses its own.
    const char* chosenZone = nullptr;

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
        TestEnvironment::setTimeZone(chosenZone ? chosenZone : name.constData());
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
        timers.setWallClock(clock);
        pastFirstStart(60);
        Defaults& d = Defaults::sharedInstance();
        d.setInteger(0, QStringLiteral("precipitationUnitsMenu"));
        d.setInteger(0, QStringLiteral("pressureUnitsMenu"));
        d.setInteger(0, QStringLiteral("temperatureUnitsMenu"));
        startOnWeatherLink(device.address());
    }
    // The device's counter at `mm` in the host's newest sample (the polling
    // thread's next pass asked for at once, not at the end of the driver's
    // 10 s period), then the program's clock on by `minutes` in steps of 10 s.
    void counter(const char* reply, double mm, int minutes)
    {
        device.setReply(QString::fromLatin1(reply));
        StationPlugInManager* host = controller->getStationPlugInManager();
        host->pollSoon();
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
    // The program's clock on to `t` in steps of 5 s.
    void runTo(double t)
    {
        while (clock < t) {
            timers.advance(5);
            clock += 5;
        }
    }
    QString query(const char* inside) { return controller->statQueries()->getQueryResult(QString::fromLatin1(inside)); }
    // A fresh start on a store holding the month line's `fields` an hour
    // ago, run on to the first sample and a minute more.
    // Starts on a store holding `fields` an hour ago and, when `earlier` is
    // given, also at that many seconds before the start.
    void startWithAnHourAgo(const char* fields, double earlier = 0)
    {
        restart();
        clock = std::floor(clock / 60.0) * 60.0 + 5;
        storeMinutesAround(clock - 3600, fields);
        if (earlier > 0)
            storeMinutesAround(clock - earlier, fields);
        device.setReply(QStringLiteral("current_conditions.json"));
        boot();
        run(2);
        ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    }
    void todayBeforeItsFirstSample(const NewDay& day);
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
        // Five weeks back too, in a month file the start-up leaves as it is.
        const double weeks = 35 * 86400;
        ASSERT_NO_FATAL_FAILURE(startWithAnHourAgo(c.stored, weeks));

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
            host->findChannelOfType(4), std::lround(weeks / 60.0));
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
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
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

namespace {

// New days and their zones: offsets that are not whole hours, and days whose
// midnight the clocks skip (they start at 01:00).
const NewDay kNewDays[] = {
    {"Asia/Kathmandu", 2026, 6, 20, false},  {"Pacific/Kiritimati", 2026, 1, 1, false},
    {"America/Caracas", 2026, 7, 14, false}, {"Australia/Lord_Howe", 2026, 10, 4, false},
    {"America/Santiago", 2026, 9, 6, true},  {"America/Havana", 2026, 3, 8, true},
};

}  // namespace

// Between the start of a day and its first sample the newest stored minute is
// yesterday's last: today holds no minute yet. Today's extremes are missing,
// and today's rain is what the counter rose since yesterday's last minute,
// not yesterday's last rise; on New Year's morning the year so far holds
// nothing either.
void StationPast::todayBeforeItsFirstSample(const NewDay& c)
{
    SCOPED_TRACE(c.zone);
    chosenZone = c.zone;
    restart();
    const double dayStart = double(QDate(c.year, c.month, c.day).startOfDay().toSecsSinceEpoch());
    // Samples at 23:57:15, 23:58:30 and 23:59:30; 1 mm falls in the last minute.
    clock = dayStart - 175;
    device.setReply(QStringLiteral("rain_today_0.json"));
    boot();
    runTo(dayStart - 50);
    counter("rain_today_1_0.json", 1.0, 0);
    runTo(dayStart + 5);
    SkyloomDataManager& s = store();
    ASSERT_GT(s.getTIofLastSample(), dayStart - 60);
    ASSERT_LT(s.getTIofLastSample(), dayStart);

    EXPECT_FALSE(s.isIndexToday(0));
    std::vector<const char*> none = {"TEMPERATURE:MAX:TODAY", "TEMPERATURE:MIN:TODAY", "TEMPERATURE:MAX:TODAY:TIME",
                                     "WINDSPEED:MAX:TODAY"};
    if (c.month == 1 && c.day == 1)
        none.insert(none.end(), {"TEMPERATURE:MAX:THISYEAR", "TEMPERATURE:MIN:THISYEAR", "RAIN:TOTAL:THISYEAR"});
    for (const char* tag : none)
        EXPECT_EQ(query(tag).toStdString(), "N/A") << tag;
    expectRainToday(0);
    // The current-conditions panel's highest wind today, the synthetic
    // channels' statistics of today.
    EXPECT_TRUE(std::isnan(s.getDailyMaxWindSpeedConverted()));
    double v = 0;
    EXPECT_FALSE(controller->answers().todayStatistic(StatsItem::kTemperature, 1, &v));

    // Today's first sample.
    runTo(dayStart + 40);
    ASSERT_GE(s.getTIofLastSample(), dayStart);
    EXPECT_TRUE(s.isIndexToday(0));
    EXPECT_NEAR(query("TEMPERATURE:MAX:TODAY").toDouble(), 20.0, 0.05);  // 68 F
    EXPECT_TRUE(controller->answers().todayStatistic(StatsItem::kTemperature, 1, &v));
    EXPECT_NEAR(v, 20.0, 0.05);
    expectRainToday(0);
}

TEST_F(StationPast, TodayHoldsNothingBeforeItsFirstSample)
{
    START_FAKE_WEATHERLINK(device);
    for (const NewDay& c : kNewDays)
        if (!c.midnightSkipped)
            todayBeforeItsFirstSample(c);
}

TEST_F(StationPast, ADayWithoutMidnightHoldsNothingBeforeItsFirstSample)
{
    START_FAKE_WEATHERLINK(device);
    for (const NewDay& c : kNewDays)
        if (c.midnightSkipped)
            todayBeforeItsFirstSample(c);
}

// The scripting key WindDirectionDelta1 is the direction now less the stored
// direction an hour ago, in plain degrees, as the plug-ins' channel change
// of the direction channel and the store's change by DataSelector (the tag
// STAT$WINDDIRECTION:DELTA1$); missing in both when the minute an hour ago
// holds no direction.
TEST_F(StationPast, TheWindDirectionChangedOverTheHour)
{
    START_FAKE_WEATHERLINK(device);
    const struct
    {
        const char* stored;
        std::optional<double> change;  // the device's direction now is 225
    } cases[] = {{"W:5.00 Wd:254.0 ", -29.0}, {"W:5.00 Wd:225.0 ", 0.0}, {"W:5.00 ", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_NO_FATAL_FAILURE(startWithAnHourAgo(c.stored));
        ScriptingHostAdapter scripting(*controller);
        const QVariant key = ScriptingKeys(scripting).read(QStringLiteral("WindDirectionDelta1"));
        AppPlugInManager* plugIns = controller->getAppPlugInManager();
        ASSERT_TRUE(plugIns && plugIns->programServices());
        const qint64 channel = controller->getStationPlugInManager()->findChannelOfType(kChannelWindDirection);
        ASSERT_GE(channel, 0);
        const double channelChange = plugIns->programServices()->getChannelDelta(channel);
        const double tagChange = store().getHourDelta(kSelWindDirection);
        if (c.change) {
            EXPECT_NEAR(key.toDouble(), *c.change, 1e-3);
            EXPECT_NEAR(channelChange, *c.change, 1e-3);
            EXPECT_NEAR(tagChange, *c.change, 1e-3);
        } else {
            EXPECT_EQ(key, QVariant(ScriptingKeys::kNoValue));
            EXPECT_EQ(tagChange, SkyloomDataManager::kNoValue);
        }
    }
}

// The scripting key WindSpeedDelta1 is the change over the hour of the wind
// speed the minutes keep (the station's 10-minute average, 7.5 mph now), as
// the tag STAT$WINDSPEED:DELTA1$ and AverageWindSpeedDelta1 give it: not the
// speed of the moment (10 mph) less the average then. Missing in each when
// the minute an hour ago holds no wind speed.
TEST_F(StationPast, TheWindSpeedChangedOverTheHour)
{
    START_FAKE_WEATHERLINK(device);
    const double averageNow = 7.5 * 1.609344;  // km/h
    const struct
    {
        const char* stored;
        std::optional<double> change;  // km/h
    } cases[] = {
        {"W:5.00 Wd:254.0 ", averageNow - 5.0}, {"W:14.00 Wd:254.0 ", averageNow - 14.0}, {"Wd:254.0 ", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_NO_FATAL_FAILURE(startWithAnHourAgo(c.stored));
        ScriptingHostAdapter scripting(*controller);
        ScriptingKeys keys(scripting);
        const QVariant metric = keys.read(QStringLiteral("WindSpeedDelta1Unconverted"));
        const QVariant converted = keys.read(QStringLiteral("WindSpeedDelta1"));
        const double tagChange = store().getHourDelta(kSelWindspeed);
        const QString tagText = controller->statQueries()->getQueryResult(QStringLiteral("WINDSPEED:DELTA1"));
        if (c.change) {
            EXPECT_NEAR(metric.toDouble(), *c.change, 0.01);
            EXPECT_NEAR(converted.toDouble(), Units::convert(*c.change, kSelWindspeed), 0.01);
            EXPECT_DOUBLE_EQ(tagChange, converted.toDouble());
            EXPECT_NEAR(tagText.toDouble(), converted.toDouble(), 0.5) << tagText.toStdString();
            EXPECT_EQ(keys.read(QStringLiteral("AverageWindSpeedDelta1")), converted);
        } else {
            EXPECT_EQ(metric, QVariant(ScriptingKeys::kNoValue));
            EXPECT_EQ(converted, QVariant(ScriptingKeys::kNoValue));
            EXPECT_EQ(tagChange, SkyloomDataManager::kNoValue);
            EXPECT_EQ(tagText.toStdString(), "N/A");
        }
    }
}

// The control panel stepped back to a past minute of today shows the day's
// high, low and wind run as they stood at that minute (the day's first
// minute included), not the figures the day reached later; not stepped
// back, its wind run is the dials'. Both are the store's wind run of the
// day's minutes up to then.
TEST_F(StationPast, APastMinuteShowsItsDayAsItStoodThen)
{
    START_FAKE_WEATHERLINK(device);
    clock = std::floor(clock / 60.0) * 60.0 + 5;
    // The day's first five minutes in a gale, five of 10 degrees in a light
    // wind, and three hours later five of 30 degrees in a gale; the day
    // before, five minutes an hour before midnight (the station's first).
    const LocalTime::Parts now = LocalTime::split(clock);
    const double midnight = LocalTime::join(now.year, now.month, now.day);
    const double calm = clock - 4 * 3600, gale = clock - 3600;
    storeMinutesAround(midnight - 3600, "T:15.00 W:6.00 Wd:180.0 ");
    storeMinutesAround(midnight + 120, "T:20.00 W:60.00 Wd:180.0 ");
    storeMinutesAround(calm, "T:10.00 W:6.00 Wd:180.0 ");
    storeMinutesAround(gale, "T:30.00 W:60.00 Wd:180.0 ");
    device.setReply(QStringLiteral("current_conditions.json"));
    boot();
    run(2);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());

    struct Shown
    {
        QString temperature[2];  // high, low
        QString windRun;
    };
    auto shownAt = [&](double t) {
        controller->getGraphControl()->setScrollIndex(
            store().getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(t))));
        Shown shown;
        KeyView key;
        for (const KeyView::Row& r : key.rows()) {
            if (r.label == QStringLiteral("Temperature"))
                shown.temperature[0] = r.high, shown.temperature[1] = r.low;
            if (r.label == QStringLiteral("Daily Wind Run"))
                shown.windRun = r.value;
        }
        return shown;
    };
    const QString windRunUnits = UnitsLabels::getUnitsString(kSelWindRun);
    auto windRunText = [&](double km) {
        return QStringLiteral("%1 %2").arg(store().convert(km, kSelWindRun), 0, 'f', 1).arg(windRunUnits).toStdString();
    };
    // The day's first minute: its own minute of 60 km/h.
    EXPECT_EQ(shownAt(midnight).windRun.toStdString(), windRunText(1.0));
    // The last calm minute: five minutes of 60 km/h and five of 6 km/h.
    const Shown early = shownAt(calm + 120);
    EXPECT_EQ(early.temperature[0].toStdString(), "20.0");
    EXPECT_EQ(early.temperature[1].toStdString(), "10.0");
    EXPECT_EQ(early.windRun.toStdString(), windRunText(5.0 + 0.5));
    // The third minute of the gale: the high it reached by then. The
    // minutes between the lines are copies of the minute before them
    // (filled) across gaps of hours: no reading stands for them, and the
    // wind run counts only the minutes read, then three of 60 km/h.
    const Shown late = shownAt(gale);
    EXPECT_EQ(late.temperature[0].toStdString(), "30.0");
    EXPECT_EQ(late.temperature[1].toStdString(), "10.0");
    EXPECT_EQ(late.windRun.toStdString(), windRunText(5.0 + 0.5 + 3.0));
    controller->getGraphControl()->setScrollIndex(0);
    QString windRun;
    KeyView key;
    for (const KeyView::Row& r : key.rows())
        if (r.label == QStringLiteral("Daily Wind Run"))
            windRun = r.value;
    CurrentConditionsSourceAdapter dial(*controller);
    ASSERT_TRUE(std::isfinite(dial.dailyWindRun()));
    EXPECT_EQ(windRun.toStdString(),
              QStringLiteral("%1 %2").arg(dial.dailyWindRun(), 0, 'f', 1).arg(windRunUnits).toStdString());
}

// An hour of sixty readings (-4 degrees, 1000 hPa) and, after a stop, five
// minutes of readings (10 degrees, 1024 hPa), then the station's samples:
// just after a restart the control panel's and Recent's day averages are the
// mean of the day's readings, not of its hours' means.
TEST_F(StationPast, TheDaysAverageIsTheMeanOfItsReadings)
{
    START_FAKE_WEATHERLINK(device);
    clock = std::floor(clock / 60.0) * 60.0 + 5;
    for (int m = 0; m < 60; m += 5)
        storeMinutesAround(clock - 3 * 3600 + m * 60, "T:-4.00 Pr:1000.00 ");
    storeMinutesAround(clock - 1800, "T:10.00 Pr:1024.00 ");
    device.setReply(QStringLiteral("current_conditions.json"));
    boot();
    run(2);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());

    auto mean = [&](int key) {
        double sum = 0;
        int n = 0;
        for (int64_t k = store().getStartIndexOfToday(); k >= 0; --k)
            if (const std::optional<double> r = store().readingAtIndex(key, k))
                sum += *r, ++n;
        EXPECT_GT(n, 65);
        return sum / n;
    };
    const double temperature = mean(SampleKey::Temperature), pressure = mean(SampleKey::Pressure);
    // The hours' means would put the pressure some 7 hPa higher.
    KeyView key;
    const std::vector<KeyView::Row> rows = key.rows();
    for (const auto& [label, expected] : {std::pair{"Temperature", temperature}, std::pair{"Pressure", pressure}}) {
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const KeyView::Row& r) { return r.label == label; });
        ASSERT_NE(row, rows.end()) << label;
        EXPECT_NEAR(row->average.toDouble(), expected, 0.1) << label << " " << row->average.toStdString();
    }

    StatsReportText recent = StatsReportText::plain();
    controller->statsService()->getStatsManager().doStatsString(0, recent);
    const QStringList lines = recent.plainText().split(u'\n');
    for (const auto& [heading, expected] :
         {std::pair{"Temperature (", temperature}, std::pair{"Pressure (", pressure}}) {
        const auto at =
            std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(heading); });
        const auto average = std::find_if(at, lines.end(), [](const QString& l) { return l.contains("Average:"); });
        ASSERT_NE(average, lines.end()) << heading;
        EXPECT_NEAR(average->section(QStringLiteral("Today:"), 1).trimmed().toDouble(), expected, 0.1)
            << average->toStdString();
    }
}

// Lord Howe, the night the clocks go back (02:00 +11 becomes 01:30 +10:30):
// the program started at 01:58 +11, sampling every minute. Every minute of
// the second pass holds a reading, in the month file and in the store: the
// ones the first pass did not sample hold the second pass's, never a copy
// of the first pass's readings standing in for them.
TEST_F(StationPast, EveryReadingOfTheRepeatedHalfHourIsKept)
{
    START_FAKE_WEATHERLINK(device);
    chosenZone = "Australia/Lord_Howe";
    restart();
    LocalTime::Parts p;
    p.year = 2026, p.month = 4, p.day = 5, p.hour = 1, p.minute = 58;
    const double firstPass = LocalTime::momentNear(p, LocalTime::join(2026, 4, 5));  // 01:58 +11
    const double secondPass = firstPass + 1800;  // 01:58 +10:30
    clock = firstPass + 5;
    device.setReply(QStringLiteral("current_conditions.json"));
    boot();
    runTo(secondPass + 600);

    MonthData month;
    ASSERT_EQ(MonthFile::read(Paths::locationFolder() + QStringLiteral("/2026/4_SkyloomData.slm"), 4, 2026, month),
              MonthFile::Status::Ok);
    QStringList missing;
    for (double t = secondPass - 28 * 60; t <= secondPass + 540; t += 60) {
        const LocalTime::Parts m = LocalTime::split(t);
        const SampleSlot& line = month.sampleArray[size_t((m.day - 1) * 1440 + m.hour * 60 + m.minute)];
        const MinuteSample& stored =
            store().getSampleByIndex(store().getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(t))));
        // The two minutes the first pass sampled keep its readings, taken 30 minutes earlier.
        const double taken = t >= secondPass && t < secondPass + 120 ? t - 1800 : t;
        if (line.validation != SampleValidation::Real || stored.validation != SampleValidation::Real
            || std::floor(stored.time_of_sample / 60) != std::floor(taken / 60))
            missing << QStringLiteral("%1:%2").arg(m.hour).arg(m.minute, 2, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(missing.join(QLatin1Char(' ')).toStdString(), "");
}

// Each kind of stored minute as every reader that sums or hands on stored
// minutes takes it. Each case is a stretch of month lines at the start of
// an hour of today (a wind of 12 km/h, 0.2 km a minute) with a minute looked
// at: the wind run of the hour (the store's, as the dials and the panel
// count it, the wind rose's, and the statistics' from their hourly file;
// none for the home's very first reading), and whether a
// reading stands for the minute (the catch-up upload sends it, the plug-ins'
// dated data file it as valid, the control panel stepped back to it shows
// the day's rain so far).
TEST_F(StationPast, EveryReaderTakesAMinuteOfEachKindAlike)
{
    START_FAKE_WEATHERLINK(device);
    const struct Case
    {
        const char* kind;
        std::vector<std::pair<int, int>> lines;  // minute of the hour, validation code
        int looked;  // the minute looked at
        int windMinutes;  // the minutes of the hour's wind run
        bool stands;
    } cases[] = {
        {"the home's first reading", {{5, 4}}, 5, 0, true},
        {"real", {{5, 4}}, 5, 1, true},
        {"repeat", {{5, 4}, {6, 1}}, 6, 2, true},
        {"filled within ten minutes", {{5, 4}, {9, 4}}, 7, 5, true},
        {"filled beyond ten minutes", {{5, 4}, {25, 4}}, 15, 2, false},
    };
    restart();
    clock = std::floor(clock / 60.0) * 60.0 + 5;
    // Whole hours before now, the first case six hours back.
    const LocalTime::Parts now = LocalTime::split(clock);
    auto at = [&](int hoursBack, int minute) {
        return LocalTime::join(now.year, now.month, now.day) + (now.hour - hoursBack) * 3600.0 + minute * 60.0;
    };
    const QString path =
        Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(now.year).arg(now.month);
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(MonthFile::header().data()) + QByteArray(MonthFile::versionLine().data()));
        for (size_t i = 0; i < std::size(cases); ++i)
            for (const auto& [minute, code] : cases[i].lines) {
                const LocalTime::Parts p = LocalTime::split(at(6 - int(i), minute));
                f.write(QStringLiteral("t:%1%2%3 T:10.00 W:12.00 Wd:180.0 Ph:0.00 P:1.00 V:%4 \n")
                            .arg(p.day, 2, 10, QLatin1Char('0'))
                            .arg(p.hour, 2, 10, QLatin1Char('0'))
                            .arg(p.minute, 2, 10, QLatin1Char('0'))
                            .arg(code)
                            .toLatin1());
            }
        // A line just before the start: the program's first sample rebuilds
        // no gap over the cases' hours.
        const LocalTime::Parts p = LocalTime::split(clock - 300);
        f.write(QStringLiteral("t:%1%2%3 T:10.00 V:4 \n")
                    .arg(p.day, 2, 10, QLatin1Char('0'))
                    .arg(p.hour, 2, 10, QLatin1Char('0'))
                    .arg(p.minute, 2, 10, QLatin1Char('0'))
                    .toLatin1());
    }
    device.setReply(QStringLiteral("current_conditions.json"));
    boot();
    run(2);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    std::vector<HourlyStatsLine> hours;
    ASSERT_TRUE(HourlyStatsFile::read(path + QStringLiteral(".hrs"), hours));
    StationPlugInManager* station = controller->getStationPlugInManager();
    const PlugInWeatherData& plugIns = controller->getAppPlugInManager()->weatherData();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        const double km = 0.2 * c.windMinutes;
        // The store's wind run of the hour.
        const int64_t hourEnd = store().getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(at(6 - int(i), 59))));
        EXPECT_NEAR(store().getWindRunOverPeriodConverted(1, hourEnd, false), store().convert(km, kSelWindRun), 1e-4);
        // The wind rose's, all from the south.
        WindRunData rose;
        store().getWindRunData(rose, hourEnd + 59, hourEnd, false);
        EXPECT_NEAR(std::accumulate(std::begin(rose.windrun_buckets), std::end(rose.windrun_buckets), 0.0), km, 1e-4);
        EXPECT_NEAR(rose.windrun_buckets[180], km, 1e-4);
        // The statistics' wind run of the hour.
        const LocalTime::Parts h = LocalTime::split(at(6 - int(i), 0));
        bool found = false;
        for (const HourlyStatsLine& line : hours)
            if (line.day == h.day && line.hour == h.hour) {
                found = true;
                EXPECT_NEAR(line.items[HourlyStatsFile::WindRunOfHour].max, km, 1e-4);
            }
        EXPECT_TRUE(found);
        // The minute looked at.
        const QDateTime looked = QDateTime::fromSecsSinceEpoch(qint64(at(6 - int(i), c.looked)));
        EXPECT_EQ(station->historicalSample(looked).has_value(), c.stands);
        const QVariantMap dated = plugIns.getWeatherDataAtDate(looked);
        EXPECT_EQ(dated.value(QStringLiteral("external_temperature")).toMap().value(QStringLiteral("valid")).toBool(),
                  c.stands);
        // The control panel stepped back to the minute.
        controller->getGraphControl()->setScrollIndex(store().getIndexFromDate(looked));
        QString dailyRain;
        KeyView key;
        for (const KeyView::Row& r : key.rows())
            if (r.label == QStringLiteral("Daily Rain"))
                dailyRain = r.value;
        EXPECT_EQ(dailyRain != QStringLiteral("N/A"), c.stands) << dailyRain.toStdString();
    }
}

// The day's wind run in the dial, the control panel, the statistics'
// STAT$WINDRUN:TOTAL:TODAY$ and the wind rose at a fresh home's first
// reading (0: no interval between readings yet, not the hour of copies
// before it) and after the program was off for an hour and a half.
TEST_F(StationPast, TheDialThePanelAndTheStatisticsAgreeOnTheDaysWindRun)
{
    START_FAKE_WEATHERLINK(device);
    device.setReply(QStringLiteral("current_conditions.json"));
    auto expectAgreement = [&] {
        CurrentConditionsSourceAdapter dial(*controller);
        const double run = dial.dailyWindRun();
        EXPECT_TRUE(std::isfinite(run));
        const QString shown = QStringLiteral("%1 %2").arg(run, 0, 'f', 1).arg(UnitsLabels::getUnitsString(kSelWindRun));
        // The statistics read the month again after each stored sample.
        EXPECT_TRUE(StationTest::waitFor([&] {
            return std::fabs(query("WINDRUN:TOTAL:TODAY").toDouble() - run) < 0.05;
        })) << query("WINDRUN:TOTAL:TODAY").toStdString()
            << " against " << run;
        QString panel;
        KeyView key;
        for (const KeyView::Row& r : key.rows())
            if (r.label == QStringLiteral("Daily Wind Run"))
                panel = r.value;
        EXPECT_EQ(panel.toStdString(), shown.toStdString());
        WindRunData rose;
        store().getWindRunData(rose, store().getStartIndexOfToday(), 0, false);
        EXPECT_NEAR(
            store().convert(std::accumulate(std::begin(rose.windrun_buckets), std::end(rose.windrun_buckets), 0.0),
                            kSelWindRun),
            run, 1e-6);
        return run;
    };
    // The program's clock stays behind the real one, which stamps the
    // station's readings: the first run starts well before the second.
    const double second = clock;
    clock -= 100 * 60;
    boot();
    for (int t = 0; t < 600 && !controller->hasFirstSampleBeenTaken(); t += 10) {
        timers.advance(10);
        clock += 10;
    }
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    {
        SCOPED_TRACE("a fresh home's first reading");
        EXPECT_EQ(expectAgreement(), 0.0);
    }
    run(5);
    startAgain();
    clock = second;
    boot();
    run(2);
    {
        SCOPED_TRACE("after an hour and a half off");
        expectAgreement();
    }
}
