// The current-conditions panel: intake, smoothing, the dials' scales, the
// day's extremes and their refresh, and the communications line.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/Clock.h"
#include "PanelTestSupport.h"

using View = currentConditionsView;

namespace {

double localTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch();
}

// The canvas pixel at a layout point (y up).
QColor canvasAt(const View& view, double x, double y)
{
    return view.canvas().pixelColor(int(x), int(view.height() - y));
}

} // namespace

class CurrentConditionsPanelTest : public PanelTest
{
protected:
    std::unique_ptr<View> webCopy()
    {
        auto view = std::make_unique<View>();
        view->register_controller(source(), true);
        return view;
    }
    std::unique_ptr<View> windowCopy()
    {
        auto view = std::make_unique<View>();
        view->register_controller(source(), false);
        view->setOpen(true);
        return view;
    }
};

TEST_F(CurrentConditionsPanelTest, SampleWithOnlySolarAndUvChangesOnlySolarUvAndCounters)
{
    auto view = webCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);
    const View::Shown before = view->targets();

    WeatherSample r;
    r.solar_WM2 = 700;
    r.uvIndex = 6;
    view->takeSample(r, {2000, 5, 5});
    const View::Shown after = view->targets();
    EXPECT_EQ(after.temperature, before.temperature);
    EXPECT_EQ(after.windspeed, before.windspeed);
    EXPECT_EQ(after.winddirection, before.winddirection);
    EXPECT_EQ(after.humidity, before.humidity);
    EXPECT_EQ(after.cloud_base, before.cloud_base);
    EXPECT_EQ(after.solar, 700);
    EXPECT_EQ(after.uv, 6);
    EXPECT_EQ(view->solarMax(), 700);
    EXPECT_EQ(view->commsCount(), 2);

    // A value that is not a number counts as missing, even when present.
    WeatherSample broken = fullRecord();
    broken.temperature_C = std::numeric_limits<double>::quiet_NaN();
    broken.windspeed_kmh = std::numeric_limits<double>::infinity();
    broken.solar_WM2 = std::numeric_limits<double>::quiet_NaN();
    view->takeSample(broken, kFullWeatherLink);
    EXPECT_EQ(view->targets().temperature, before.temperature);
    EXPECT_EQ(view->targets().windspeed, before.windspeed);
    EXPECT_EQ(view->targets().solar, 700);
    view->integrationTick();  // draws without trouble
    EXPECT_TRUE(std::isfinite(view->displayed().temperature));
}

TEST_F(CurrentConditionsPanelTest, RecordFromThePollingThreadIsAppliedOnTheMainThread)
{
    auto view = webCopy();
    std::thread poller([&view] { view->updateData(fullRecord(), kFullWeatherLink); });
    poller.join();
    EXPECT_EQ(view->commsCount(), 0);  // not yet: it waits for the main thread
    QCoreApplication::processEvents();
    EXPECT_EQ(view->commsCount(), 1);
    EXPECT_DOUBLE_EQ(view->targets().temperature, 12.5);
}

TEST_F(CurrentConditionsPanelTest, WebCopyReachesEveryTargetInOneTickExceptTheSlowPointers)
{
    auto view = webCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);
    view->integrationTick();
    const View::Shown shown = view->displayed();
    const View::Shown target = view->targets();
    for (auto field : {&View::Shown::windspeed, &View::Shown::winddirection, &View::Shown::temperature,
                       &View::Shown::internal_temperature, &View::Shown::dewpoint, &View::Shown::windchill,
                       &View::Shown::heat_index, &View::Shown::humidity, &View::Shown::internal_humidity,
                       &View::Shown::rain_h, &View::Shown::rain_24h, &View::Shown::cloud_base, &View::Shown::uv})
        EXPECT_NEAR(shown.*field, target.*field, 1e-9);
    EXPECT_NEAR(shown.windspeed_average, target.windspeed_average / 40.0, 1e-9);
    EXPECT_NEAR(shown.solar, target.solar / 2.0, 1e-9);
    EXPECT_NEAR(shown.solar_average, target.solar / 60.0, 1e-9);
    // The average bearing starts from 0 and takes 1/40 of the shorter way.
    EXPECT_NEAR(shown.winddirection_average, 360.0 - 145.0 / 40.0, 1e-9);
}

TEST_F(CurrentConditionsPanelTest, BearingFrom350To10TurnsThroughNorth)
{
    auto view = windowCopy();
    WeatherSample r = fullRecord();
    r.winddirection_degrees = 350;
    view->takeSample(r, kFullWeatherLink);
    for (int i = 0; i < 2000; ++i)
        view->integrationTick();
    ASSERT_NEAR(view->displayed().winddirection, 350.0, 0.01);

    r.winddirection_degrees = 10;
    view->takeSample(r, kFullWeatherLink);
    bool passedNorth = false;
    for (int i = 0; i < 400; ++i) {
        view->integrationTick();
        const double b = view->displayed().winddirection;
        ASSERT_TRUE((b > 349.0 && b <= 360.0) || (b > 0.0 && b <= 10.0)) << "bearing " << b << " at tick " << i;
        passedNorth = passedNorth || b < 10.0;
    }
    EXPECT_TRUE(passedNorth);
}

TEST_F(CurrentConditionsPanelTest, WindDirectionPointerAt90PointsRightOfTheCentre)
{
    setSetting("GaugeShadowsCB", false);
    auto view = webCopy();
    WeatherSample r = fullRecord();
    r.winddirection_degrees = 90;
    r.averageWinddirection_degrees = 90;
    view->takeSample(r, kFullWeatherLink);
    for (int i = 0; i < 400; ++i)  // the average pointer follows slowly
        view->integrationTick();
    view->force_redraw();
    const double cx = 20 + 60, cy = view->height() - 140 + 60;
    // A 1-point line between two pixel rows: either row may carry it.
    auto bluish = [&view](double x, double y) {
        for (double dy : {-0.5, 0.5}) {
            const QColor c = canvasAt(*view, x, y + dy);
            if (c.blue() - std::max(c.red(), c.green()) > 60)
                return true;
        }
        return false;
    };
    int blueRight = 0, blueLeft = 0, blueUp = 0;
    for (int d = 12; d < 48; ++d) {
        blueRight += bluish(cx + d, cy) ? 1 : 0;
        blueLeft += bluish(cx - d, cy) ? 1 : 0;
        blueUp += bluish(cx, cy + d) ? 1 : 0;
    }
    EXPECT_GT(blueRight, 25);
    EXPECT_EQ(blueLeft, 0);
    EXPECT_EQ(blueUp, 0);
}

TEST_F(CurrentConditionsPanelTest, WindSpeedTopGrowsBy8PerDrawingAndRestartsWhenUnitsChange)
{
    auto view = webCopy();
    WeatherSample r = fullRecord();
    r.windspeed_kmh = Units::reverseConvert(30.0, kSelWindspeed);
    view->takeSample(r, kFullWeatherLink);
    view->integrationTick();  // the web copy shows the new speed and draws at once
    QList<double> tops{View::windSpeedTop()};
    for (int i = 0; i < 3; ++i) {
        view->force_redraw();
        tops << View::windSpeedTop();
    }
    EXPECT_EQ(tops, (QList<double>{16, 24, 32, 32}));

    r.windspeed_kmh = Units::reverseConvert(40.0, kSelWindspeed);
    view->takeSample(r, kFullWeatherLink);
    view->integrationTick();
    view->force_redraw();
    EXPECT_EQ(View::windSpeedTop(), 40);
    r.windspeed_kmh = 0;
    view->takeSample(r, kFullWeatherLink);
    view->integrationTick();
    view->force_redraw();
    EXPECT_EQ(View::windSpeedTop(), 40);  // calm weather keeps it

    setSetting("windspeedUnitsMenu", 2);
    view->force_redraw();
    EXPECT_EQ(View::windSpeedTop(), 8);
}

TEST_F(CurrentConditionsPanelTest, CloudBaseScaleFromTheDaysExtremes)
{
    auto view = webCopy();
    view->setMinMax(someDay());  // highest cloud base exactly 2000
    EXPECT_EQ(view->cloudBaseTop(), 2400);
    view->force_redraw();
    EXPECT_EQ(view->cloudBaseTop(), 2400);
    EXPECT_EQ(view->cloudBaseBottom(), 0);

    // No cloud-base data at all: 0 to 0.4 thousand.
    auto empty = webCopy();
    empty->setMinMax(emptyDay());
    empty->force_redraw();
    EXPECT_EQ(empty->cloudBaseBottom(), 0);
    EXPECT_EQ(empty->cloudBaseTop(), 400);

    // Settled pointers: a day from 2500 to 3000 gives 1.5 to 3.2 thousand.
    WeatherSample r = fullRecord();
    r.temperature_C = 20;
    r.dewpoint_C = 20 - 2.75 * 5.0 / 9.0 * 4.5;  // about 2750 ft
    deriveValues(r, WindChillWind::Average);
    view->takeSample(r, kFullWeatherLink);
    view->integrationTick();
    view->force_redraw();
    ASSERT_TRUE(view->cloudBaseSettled());
    MinMaxRecord day = someDay();
    day.min_cloudbase = 2500;
    day.max_cloudbase = 3000;
    view->setMinMax(day);
    view->force_redraw();
    EXPECT_EQ(view->cloudBaseBottom(), 1500);
    EXPECT_EQ(view->cloudBaseTop(), 3200);
}

TEST_F(CurrentConditionsPanelTest, BarometerWithoutPressureShowsDashes)
{
    auto view = webCopy();
    CurrentConditionsSource s = source();
    s.currentPressureConverted = [] { return 0.0; };
    s.pressure3HoursAgoConverted = [] { return 0.0; };
    view->register_controller(s, true);
    view->setMinMax(emptyDay());
    view->force_redraw();
    EXPECT_EQ(view->dialTexts(View::BarometerDial), (QStringList{"-.-", "0.00"}));
    EXPECT_EQ(view->barometerBottom(), 990);
    EXPECT_EQ(view->barometerTop(), 1010);

    view->takeSample(fullRecord(), kFullWeatherLink);
    view->integrationTick();
    const QStringList texts = view->dialTexts(View::BarometerDial);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.first(), "1013.20");
    EXPECT_EQ(texts.last(), "-.-");  // a change of more than 30 mb (from 0) is not shown
}

TEST_F(CurrentConditionsPanelTest, CommunicationsQualityNeverDividesByZero)
{
    struct Case {
        quint64 good, bad, implausible;
        double quality;
    } cases[] = {
        {1000, 5, 5, 99.0}, {0, 3, 0, 0.0}, {0, 0, 0, 100.0}, {10, 50, 0, 0.0}, {7, 0, 0, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(View::commsQuality(c.good, c.bad, c.implausible), c.quality)
            << c.good << " " << c.bad << " " << c.implausible;

    auto view = webCopy();
    WeatherSample r = fullRecord();
    view->takeSample(r, kFullWeatherLink);
    view->force_redraw();
    EXPECT_TRUE(view->commsLine().contains("Quality: 99.00%")) << view->commsLine().toStdString();
    view->takeSample(r, {0, 5, 5});
    view->getAllAsJPEGWithCommsCounts();
    EXPECT_TRUE(view->commsLine().contains("Quality: 0.00%")) << view->commsLine().toStdString();
    EXPECT_FALSE(view->commsLine().contains("nan"));
}

TEST_F(CurrentConditionsPanelTest, SetMinMaxDropsTemperaturesAndKeepsHumidity)
{
    auto view = webCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);
    view->integrationTick();
    view->setMinMax(someDay());
    const View::Shown shown = view->displayed();
    EXPECT_EQ(shown.temperature, 0);
    EXPECT_EQ(view->targets().temperature, 0);
    EXPECT_EQ(shown.solar, 0);
    EXPECT_EQ(shown.humidity, 71);
    EXPECT_EQ(view->targets().rain_24h, 0);
    EXPECT_DOUBLE_EQ(view->thermometer(View::OutsideTemperature).maxMeasured(), 15.0);
}

TEST_F(CurrentConditionsPanelTest, CelsiusThermometersReachFortyUnlessAStoredTopSaysOtherwise)
{
    setSetting("temperatureUnitsMenu", 0);
    setSetting("dewpointUnitsMenu", 0);
    {
        auto view = webCopy();
        EXPECT_DOUBLE_EQ(view->thermometer(View::OutsideTemperature).maxVal(), 40.0);
        EXPECT_DOUBLE_EQ(view->thermometer(View::Dewpoint).maxVal(), 40.0);
    }
    setSetting("tempGaugeMaxC", QStringLiteral("20"));
    auto view = webCopy();
    EXPECT_DOUBLE_EQ(view->thermometer(View::OutsideTemperature).maxVal(), 20.0);
}

TEST_F(CurrentConditionsPanelTest, TodaysExtremesReloadAfterTheLocalDateChanges)
{
    FakeClock clock;
    Clock::setCurrent(&clock);
    struct Case {
        const char* name;
        double before, after;
    } cases[] = {
        {"over midnight", localTime(2026, 3, 4, 23, 59), localTime(2026, 3, 5, 0, 0)},
        {"asleep from 22:50 to 00:10", localTime(2026, 3, 4, 22, 50), localTime(2026, 3, 5, 0, 10)},
        {"asleep from 23:30 to 01:10", localTime(2026, 3, 4, 23, 30), localTime(2026, 3, 5, 1, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = webCopy();
        minMaxReloads = 0;
        clock.set(c.before);
        view->everyMinute();
        view->everyMinute();
        EXPECT_EQ(minMaxReloads, 0);
        clock.set(c.after);
        view->everyMinute();  // sees the new day
        EXPECT_EQ(minMaxReloads, 0);
        view->everyMinute();  // reloads
        EXPECT_EQ(minMaxReloads, 1);
        for (int i = 0; i < 239; ++i)
            view->everyMinute();
        EXPECT_EQ(minMaxReloads, 1);
        view->everyMinute();  // and again 2400 seconds later
        EXPECT_EQ(minMaxReloads, 2);
    }
    Clock::setCurrent(nullptr);
}

// The window copy costs nothing while idle: once every pointer has arrived it
// stops its timer, a record wakes it for a short pass, and it never runs
// while its window cannot be seen.
TEST_F(CurrentConditionsPanelTest, WindowCopyRestsOnceThePointersHaveArrived)
{
    auto view = windowCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);
    ASSERT_TRUE(view->isAnimating());
    int ticks = 0;
    qint64 ms = 0, slowMs = 0;
    while (view->isAnimating() && ticks < 100000) {
        ms += view->tickMs();
        if (view->tickMs() >= 1000)
            slowMs += view->tickMs();
        view->integrationTick();
        ++ticks;
    }
    EXPECT_FALSE(view->isAnimating()) << "still drawing after " << ticks << " ticks";
    // The slow average pointers crawl for minutes: a tick a second then, not
    // thirty.
    EXPECT_GT(ms, 60'000);
    EXPECT_GT(slowMs, ms * 9 / 10) << ms;
    EXPECT_LT(ticks, ms / 200) << ms;

    // The same record again: a few short passes (wind run, comms line), then rest.
    const qint64 painted = view->paintedPasses();
    view->takeSample(fullRecord(), kFullWeatherLink);
    ASSERT_TRUE(view->isAnimating());
    int more = 0;
    while (view->isAnimating() && more < 1000) {
        view->integrationTick();
        ++more;
    }
    EXPECT_FALSE(view->isAnimating());
    EXPECT_LE(view->paintedPasses() - painted, 3);
    EXPECT_LE(more, 100);
}

TEST_F(CurrentConditionsPanelTest, HiddenOrClosedWindowCopyNeverRuns)
{
    auto view = windowCopy();
    view->setShown(false);  // minimised
    view->takeSample(fullRecord(), kFullWeatherLink);
    EXPECT_FALSE(view->isAnimating());
    view->setShown(true);
    EXPECT_TRUE(view->isAnimating());
    view->setOpen(false);
    EXPECT_FALSE(view->isAnimating());
    view->takeSample(fullRecord(), kFullWeatherLink);
    EXPECT_FALSE(view->isAnimating());
    // The web copy keeps its one-second tick: the web pictures need it.
    auto web = webCopy();
    web->setShown(false);
    EXPECT_TRUE(web->isAnimating());
}
