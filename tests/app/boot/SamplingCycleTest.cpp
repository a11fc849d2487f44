// The sampling cycle on a booted controller: retries and giving up, the
// sensor-failure mail, the clamps, the completed values, and what holds or
// does not hold a cycle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>

#include <cmath>
#include <numeric>

#include "app/ControllerRemote.h"
#include "app/ControllerSources.h"
#include "app/CurrentConditionsHost.h"
#include "app/MinuteWorkAdapter.h"
#include "app/boot/BootTestSupport.h"
#include "gauges/currentConditionsView.h"
#include "history/KeyView.h"
#include "store/MonthFile.h"
#include "store/WindRunData.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "platform/Clock.h"
#include "station/StationPlugInManager.h"
#include "weather/WeatherAlgorithms.h"
#include "store/SkyloomDataManager.h"

namespace {

struct SamplingFixture : BootFixture
{
    WeatherSample record = BootTest::completeRecord();
    double highestRain = 0;
    double highestWind = 0;
    bool comms = true;
    double updated = -1;  // the driver's time of last update; -1: always just now
    bool stale = false;
    int fetches = 0;

    // The station as the test sets it.
    struct Source final : SampleSource
    {
        explicit Source(SamplingFixture& f) : f(f) {}
        WeatherSample readSample() override
        {
            ++f.fetches;
            return f.record;
        }
        std::optional<double> takeHighestRainRate() override { return f.highestRain; }
        std::optional<double> takeHighestWindSpeed() override { return f.highestWind; }
        bool getCommsFlag() const override { return f.comms; }
        double timeOfLastUpdate() const override { return f.updated < 0 ? Clock::current().now() : f.updated; }
        bool isDataStale() const override { return f.stale; }
        SamplingFixture& f;
    } source{*this};

    // Boots with a connected station whose records the test gives, and runs
    // to the moment the first sample is armed (10 s after the alerts hello).
    // A first start (the welcome not yet shown), or settings left as they are.
    bool firstStart = false;
    bool keepSettings = false;
    // The driver's channels and readings, when not the one temperature.
    QList<int> channelTypes;
    QList<double> channelReadings;
    void boot()
    {
        Defaults& d = Defaults::sharedInstance();
        if (!keepSettings) {
            d.setInteger(firstStart ? 0 : 9, QStringLiteral("docsVersion"));
            d.setBool(!firstStart, QStringLiteral("locationSet"));
        }
        d.setBool(false, QStringLiteral("AdaptiveSampleTimeCB"));
        installDrivers();
        const QString path = station(true);
        if (!channelTypes.isEmpty()) {
            QJsonObject fx = StationTest::fixture(channelTypes, channelReadings);
            fx["testResult"] = true;
            StationTest::writeJson(path, fx);
        }
        setStation(BootTest::kScripted, path);
        controller->setSampleSource(&source);
        ASSERT_TRUE(controller->start({}));
        ASSERT_TRUE(controller->get_have_hw_wx());
        ASSERT_TRUE(StationTest::waitFor([] {
            return TimeBaseManager::sharedInstance().timer(TimeBaseManager::initial_fetch_timer) != nullptr;
        }));
    }
    // Runs the fetch ticks due in the next `seconds`.
    void run(double seconds) { timers.advance(seconds); }
    // Runs until the next fetch has been made.
    void nextFetch()
    {
        const int before = fetches;
        for (int i = 0; i < 30 && fetches == before; ++i)
            run(10);
    }
    // Runs fetch after fetch until the cycle gives up on the record.
    void untilGiveUp()
    {
        const int before = count(kGaveUp);
        for (int i = 0; i < 20 && count(kGaveUp) == before; ++i)
            nextFetch();
    }
    int count(const char* text) const { return int(log.count(QString::fromUtf8(text))); }
    // The titles of the prompts shown without waiting for an answer.
    static QStringList visiblePrompts()
    {
        QStringList titles;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->isModal())
                titles << box->text();
        return titles;
    }
    // Presses button `index` of the prompt shown.
    static void answerPrompt(int index)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->isModal())
                for (QAbstractButton* b : box->buttons())
                    if (b->property("alertIndex").toInt() == index) {
                        b->click();
                        break;
                    }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The newest stored minute.
    MinuteSample stored()
    {
        SkyloomDataManager* store = controller->get_SLdatamanager();
        QMutexLocker lock(&store->lock());
        return store->getSampleByIndex(0);
    }

    static constexpr const char* kGaveUp = "***WARNING*** Skyloom was not able to fetch all the weather data from the "
                                           "hardware after repeated tries.";
};

} // namespace

// A station that answers without any reading is tried again, fifteen times
// before the first sample and five after it; one that lacks only some
// quantities is a station without those sensors and is stored at once.
TEST_F(SamplingFixture, FifteenTriesBeforeTheFirstSampleAndFiveAfter)
{
    boot();
    record = WeatherSample{};  // the station answers without a reading
    run(10);  // the first fetch
    for (int i = 1; i < 15; ++i)
        run(30);
    EXPECT_EQ(fetches, 15);
    EXPECT_EQ(count("Temperature not ready..."), 15);
    EXPECT_EQ(count("Weather data not ready - retrying in 30 seconds."), 13);
    EXPECT_FALSE(controller->hasFirstSampleBeenTaken());

    run(30);  // the sixteenth cycle gives up, with nothing to store
    EXPECT_EQ(fetches, 16);
    EXPECT_EQ(count(kGaveUp), 1);
    EXPECT_FALSE(controller->hasFirstSampleBeenTaken());

    record = BootTest::completeRecord();
    record.rainRate_mmh.reset();  // a station without a rain gauge
    record.rainTotal_mm.reset();
    log.clear();
    nextFetch();
    EXPECT_TRUE(controller->hasFirstSampleBeenTaken());
    EXPECT_EQ(count("Precipitation rate not ready..."), 0);
    const MinuteSample first = stored();
    EXPECT_EQ(first.validation, 4);
    EXPECT_FLOAT_EQ(first.temperature_C, 20);
    EXPECT_FALSE(SkyloomDataManager::storedReading(first, SampleKey::Precipitation));
    EXPECT_FALSE(SkyloomDataManager::storedReading(first, SampleKey::TotalRain));

    // From now on five tries.
    record = WeatherSample{};
    log.clear();
    const int before = fetches;
    untilGiveUp();
    EXPECT_EQ(count("Temperature not ready..."), 5);
    EXPECT_EQ(count(kGaveUp), 1);
    EXPECT_EQ(fetches - before, 6);
}

// A station that has gone silent without the host noticing yet: the minutes
// stored from its last reading are repeats, not readings, and the status line
// and the tray say so.
TEST_F(SamplingFixture, ReadingsWithoutNewsFromTheDriverAreStoredAsRepeats)
{
    boot();
    QStringList status;
    struct NotedStatus final : MinuteWorkAdapter
    {
        QStringList& texts;
        NotedStatus(SkyloomController& c, QStringList& noted) : MinuteWorkAdapter(c), texts(noted) {}
        void setStatusBarText(const QString& text, qint64) override { texts << text; }
    };
    controller->setMinuteWork(std::make_unique<NotedStatus>(*controller, status));
    nextFetch();
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    EXPECT_EQ(stored().validation, 4);
    EXPECT_FALSE(status.join(u'|').contains("No new data from the station"));

    updated = Clock::current().now() - 600;  // nothing new for ten minutes
    nextFetch();
    EXPECT_EQ(stored().validation, 1);
    EXPECT_EQ(controller->get_SLdatamanager()->isCurrentEntryValid(), 1);  // the tray's red tint
    EXPECT_TRUE(status.join(u'|').contains("No new data from the station since")) << status.join(u'|').toStdString();

    updated = -1;  // news again
    nextFetch();
    EXPECT_EQ(stored().validation, 4);
}

TEST_F(SamplingFixture, StaleStationDataAreNotStored)
{
    boot();
    record = WeatherSample{};
    comms = false;
    run(10);
    for (int i = 0; i < 15; ++i)
        run(30);
    EXPECT_TRUE(log.contains("Not entering data - station comms failure, please check station and reboot Skyloom."));
    EXPECT_FALSE(controller->hasFirstSampleBeenTaken());
    EXPECT_FALSE(controller->fetching_weather);
    EXPECT_NE(stored().validation, 4);
}

// At most one sensor-failure mail a day, counted from a mail that went out:
// one that could not be queued does not hold the next back.
TEST_F(SamplingFixture, SensorFailureMailAtMostOnceADayAfterOneWasSent)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("sendAdminEmail"));
    Defaults::sharedInstance().setObject(QStringLiteral("owner@example.test"), QStringLiteral("Email1"));
    boot();
    run(10);  // a first, complete sample
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());

    const auto failOnce = [this] {
        record = WeatherSample{};  // the station answers without a reading
        untilGiveUp();
        record = BootTest::completeRecord();
    };
    const double start = clock.now();
    mailAccepted = false;
    failOnce();
    EXPECT_EQ(mailSubjects.size(), 1);  // tried, not queued
    mailAccepted = true;
    timers.setWallClock(start + 3600);
    failOnce();
    EXPECT_EQ(mailSubjects.size(), 2);
    EXPECT_EQ(mailSubjects.last(), "Skyloom Admin Alert (Sensor Failure)");
    EXPECT_EQ(mailBodies.last(), "Skyloom sensor failure at sample timeexternal temperaturepressureprecipitationwind"
                                 "external humidityinternal temperatureinternal humidity");
    timers.setWallClock(start + 3600 + 20 * 3600);
    failOnce();
    EXPECT_EQ(mailSubjects.size(), 2);
    timers.setWallClock(start + 3600 + 30 * 3600);
    failOnce();
    EXPECT_EQ(mailSubjects.size(), 3);
}

TEST_F(SamplingFixture, ImplausibleValuesAreClamped)
{
    boot();
    struct Case
    {
        const char* name;
        void (*change)(WeatherSample&);
        float MinuteSample::*storedValue;
        double expected;
        const char* logged;
    };
    const Case cases[] = {
        {"wind 351 km/h", [](WeatherSample& r) { r.averageWindspeed_kmh = 351; }, &MinuteSample::windspeed_kmh, 0,
         "Received wind speed greater than 350km/h, setting to default value"},
        {"wind 350 km/h passes", [](WeatherSample& r) { r.averageWindspeed_kmh = 350; }, &MinuteSample::windspeed_kmh,
         350, nullptr},
        {"pressure 599 mb", [](WeatherSample& r) { r.pressure_mB = 599; }, &MinuteSample::pressure_mB, 1000,
         "Received pressure less than 600 mBar, setting to default value"},
        {"temperature -101 °C", [](WeatherSample& r) { r.temperature_C = -101; }, &MinuteSample::temperature_C, 10,
         "Received temperature less than -100°C, setting to default value"},
        {"dew point 101 °C", [](WeatherSample& r) { r.dewpoint_C = 101; }, &MinuteSample::dewpoint_C, 10,
         "Received dew point greater than 100°C, setting to default value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record = BootTest::completeRecord();
        c.change(record);
        log.clear();
        nextFetch();
        EXPECT_FLOAT_EQ(stored().*(c.storedValue), float(c.expected));
        if (c.logged)
            EXPECT_EQ(count(c.logged), 1);
        else
            EXPECT_TRUE(log.filter("Received").isEmpty());
    }
}

TEST_F(SamplingFixture, WindChillFromTheChosenWindAndHumidityFromTheDewPoint)
{
    Defaults::sharedInstance().setInteger(2, QStringLiteral("WindChillWindType"));
    boot();
    record.temperature_C = 5;
    record.averageWindspeed_kmh = 10;
    highestWind = 40;  // the highest since the last sample
    run(10);
    EXPECT_FLOAT_EQ(stored().windchill_C, float(WeatherAlgorithms::calcWindChillInC(5, 40)));
    EXPECT_EQ(stored().windgust, 40);
    EXPECT_EQ(stored().windspeed_kmh, 10);

    // A station without a humidity sensor: taken from temperature and dew point.
    record = BootTest::completeRecord();
    record.rh.reset();
    nextFetch();
    EXPECT_NEAR(stored().rh, 52.6, 0.1);
}

// The welcome prompts of a first start: they do not hold the cycle, come one
// after the other, and do not come back at the next start whatever was
// answered. A location saved as "YES" (older settings files) counts as set.
TEST_F(SamplingFixture, WelcomePromptsComeOneAtATimeAndOnlyOnce)
{
    struct Case
    {
        const char* name;
        QVariant locationSet;  // invalid: not in the settings file
        int answer;            // 0 "Yes", 1 "No"
        QStringList prompts;
    };
    const QStringList both{"Welcome To Skyloom  ", "Setup"};
    const Case cases[] = {
        {"new user, No", QVariant(), 1, both},
        {"new user, Yes", QVariant(), 0, both},
        {"location NO", QStringLiteral("NO"), 1, both},
        {"location YES", QStringLiteral("YES"), 1, {"Welcome To Skyloom  "}},
        {"location 1", QStringLiteral("1"), 1, {"Welcome To Skyloom  "}},
        {"location true", true, 1, {"Welcome To Skyloom  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        firstStart = true;
        boot();
        Defaults& d = Defaults::sharedInstance();
        if (c.locationSet.isValid())
            d.setObject(c.locationSet, QStringLiteral("locationSet"));
        else
            d.removeObjectForKey(QStringLiteral("locationSet"));
        run(10);
        EXPECT_TRUE(controller->hasFirstSampleBeenTaken());
        EXPECT_FALSE(controller->fetching_weather);
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            const QStringList shown = visiblePrompts();
            if (shown.isEmpty())
                break;
            EXPECT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
            seen << shown.front();
            answerPrompt(c.answer);
            nextFetch();  // later cycles of the same run ask nothing more
        }
        EXPECT_EQ(seen, c.prompts);
        EXPECT_EQ(d.integerForKey(QStringLiteral("docsVersion")), 9);

        // The next start with the same settings file.
        startAgain();
        firstStart = false;
        keepSettings = true;
        boot();
        run(10);
        nextFetch();
        EXPECT_TRUE(controller->hasFirstSampleBeenTaken());
        EXPECT_EQ(visiblePrompts(), QStringList());
        keepSettings = false;
    }
}

TEST_F(SamplingFixture, ATickDuringACycleAndATickWithoutAStationDoNothing)
{
    boot();
    controller->fetching_weather = true;  // a cycle under way
    controller->update_weather();
    EXPECT_EQ(fetches, 0);

    controller->fetching_weather = false;
    controller->have_hw_wx = 0;
    run(10);
    run(120);
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(controller->fetching_weather);  // no later tick starts a cycle
}

// Today's wind run as the current-conditions panel, the custom gauges and
// the legacy record read it (the number and the wind run by bearing) is that
// of today's minutes in the month file, whenever it is read: after midnight
// before the day's first sample (none then), right after a sample, and
// minutes later while nothing is sampled. The wind differs from minute to
// minute, and the day before blew from the south.
TEST_F(SamplingFixture, TodaysWindRunIsThatOfTodaysStoredMinutes)
{
    Defaults::sharedInstance().setInteger(60, QStringLiteral("SampleTime"));
    timers.setWallClock(BootTest::at(2026, 3, 10, 23, 45));
    boot();
    auto wind = [this] {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(Clock::current().now()));
        record.averageWindspeed_kmh = 5 + now.time().minute() % 13;
        record.averageWinddirection_degrees = now.date().day() == 10 ? 180 : 90;
    };
    auto runTo = [&](double t) {
        while (Clock::current().now() < t) {
            wind();
            run(std::min(10.0, t - Clock::current().now()));
        }
    };
    // Today's minutes in the month file, each W / 60 km.
    auto storedKm = [] {
        MonthData month;
        EXPECT_EQ(MonthFile::read(Paths::locationFolder() + QStringLiteral("/2026/3_SkyloomData.slm"), 3, 2026, month),
                  MonthFile::Status::Ok);
        double km = 0;
        for (int m = 10 * 1440; m < 11 * 1440; ++m)
            if (month.sampleArray[size_t(m)].validation == 4)
                km += month.sampleArray[size_t(m)].value(SampleKey::Windspeed, 0) / 60.0;
        return km;
    };
    auto sum = [](const WindRunData& d) {
        return std::accumulate(std::begin(d.windrun_buckets), std::end(d.windrun_buckets), 0.0);
    };
    const CurrentConditionsSourceAdapter panel(*controller);
    const CustomGaugeSourcesAdapter gauges(controller.get());
    ControllerRemote remote(*controller);

    struct Check
    {
        const char* when;
        double t;
        bool sampling;
    };
    const Check checks[] = {
        {"after midnight before the first sample", BootTest::at(2026, 3, 11, 0, 0, 10), true},
        {"right after the first sample", BootTest::at(2026, 3, 11, 0, 0, 35), true},
        {"right after a sample", BootTest::at(2026, 3, 11, 0, 7, 35), true},
        {"minutes later", BootTest::at(2026, 3, 11, 0, 13, 0), false},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.when);
        controller->stop_weather_sampling = !c.sampling;
        runTo(c.t);
        const double km = storedKm();
        EXPECT_EQ(km > 0, c.t > BootTest::at(2026, 3, 11, 0, 0, 30));
        WindRunData data;
        panel.todaysWindRunData(data);
        EXPECT_NEAR(sum(data), km, 1e-3);
        EXPECT_EQ(data.windrun_buckets[180], 0);
        gauges.todayWindRun(data);
        EXPECT_NEAR(sum(data), km, 1e-3);
        const std::optional<LegacyExtras> legacy = remote.legacyExtras();
        ASSERT_TRUE(legacy);
        EXPECT_NEAR(sum(legacy->windrun), km, 1e-3);
        if (km > 0) {
            EXPECT_NEAR(panel.dailyWindRun(), Units::convert(km, kSelWindRun), 1e-3);
            EXPECT_NEAR(gauges.dailyWindRun(), Units::convert(km, kSelWindRun), 1e-3);
            EXPECT_NEAR(legacy->dailyWindRunKm, km, 1e-3);
        } else {
            EXPECT_TRUE(std::isnan(panel.dailyWindRun()));
            EXPECT_TRUE(std::isnan(gauges.dailyWindRun()));
            EXPECT_TRUE(std::isnan(legacy->dailyWindRunKm));
        }
    }
}

// The key panel's rain over the last hour and the barometer dial's start
// three hours back, from the month file read at start-up and the station's
// sample now, in the units chosen. In the hour the station's rain counter fell
// from 1.0 mm to 0 and rose to 0.254 mm (0.01 in): only the rise counts.
// Three hours ago the pressure was 1013.25 mb (29.92 inHg), now 1016.64 mb.
TEST_F(SamplingFixture, TheHoursRainAndTheBarometersStartFollowTheUnits)
{
    std::string text = std::string(MonthFile::header()) + std::string(MonthFile::versionLine());
    for (const char* minute : {"t:100900 T:20.00 Pr:1013.2500 P:1.00 ", "t:101100 T:20.00 Pr:1010.0000 P:1.00 ",
                               "t:101120 T:20.00 Pr:1010.0000 P:0.00 ", "t:101140 T:20.00 Pr:1010.0000 P:0.10 ",
                               "t:101159 T:20.00 Pr:1010.0000 P:0.20 "})
        text += std::string(minute) + "V:4 \n";
    const QString folder = Paths::locationFolder() + QStringLiteral("/2026");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile month(folder + QStringLiteral("/3_SkyloomData.slm"));
    ASSERT_TRUE(month.open(QIODevice::WriteOnly));
    month.write(text.data(), qint64(text.size()));
    month.close();

    // temperature, pressure, the rain counter
    channelTypes = {1, 4, 11};
    channelReadings = {20.0, 1016.64, 0.254};
    record.pressure_mB = 1016.64;
    record.rainTotal_mm = 0.254;
    boot();
    run(10);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    StationPlugInManager* host = controller->getStationPlugInManager();
    ASSERT_TRUE(StationTest::waitFor([host] { return host->immediateSample().rainTotal_mm.has_value(); }));

    Defaults& d = Defaults::sharedInstance();
    const CurrentConditionsSourceAdapter panel(*controller);
    KeyView key;
    auto hoursRain = [&key] {
        for (const KeyView::Row& r : key.rows())
            if (r.label == QStringLiteral("Daily Rain"))
                return r.value;
        return QString();
    };
    const struct
    {
        int units;  // 0 metric, 1 inches and inHg
        const char* rainChange;
        double pressureThen;
        QStringList dial;
    } cases[] = {
        {0, "(0.3)", 1013.25, {"1016.64", "+3.39"}},
        {1, "(0.01)", 29.92, {"30.021", "+0.100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        d.setInteger(c.units, QStringLiteral("precipitationUnitsMenu"));
        d.setInteger(c.units, QStringLiteral("pressureUnitsMenu"));
        Units::set_units();
        const QString rain = hoursRain();
        EXPECT_TRUE(rain.endsWith(QString::fromLatin1(c.rainChange))) << rain.toStdString();
        const std::optional<double> then = panel.pressure3HoursAgoConverted();
        ASSERT_TRUE(then);
        EXPECT_NEAR(*then, c.pressureThen, 0.005);
        currentConditionsView dial;
        dial.register_controller(&panel, true);
        dial.setMinMax(panel.minMaxTodayConverted());
        dial.takeSample(host->immediateSample(), host->linkCounters());
        dial.integrationTick();
        EXPECT_EQ(dial.dialTexts(currentConditionsView::BarometerDial), c.dial);
    }
}

// The driver host's stored value of a channel type at a sample index (the
// remote protocol's series): a quantity the minute holds has its reading;
// wind run, which no minute holds, has the mark of a minute without a
// reading, never 0.
TEST_F(SamplingFixture, AWindRunChannelHasNoStoredValue)
{
    channelTypes = {1, kChannelWindRun};
    channelReadings = {20.0, 12.0};
    boot();
    run(10);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    StationPlugInManager* host = controller->getStationPlugInManager();
    ASSERT_TRUE(StationTest::waitFor([host] { return host->channelExists(kChannelWindRun); }));
    EXPECT_NEAR(host->getChannelData(1, 0), 20.0, 1e-9);
    EXPECT_EQ(host->getChannelData(kChannelWindRun, 0), -10000.0);
}
