// The current-conditions panel: intake, smoothing, the dials' scales, the
// day's extremes and their refresh, and the communications line.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "PanelTestSupport.h"

using View = currentConditionsView;

namespace {

// One readout of the panel: a thermometer (its value text and column) or a
// text of a dial (with the pointer that shows the same reading, if any).
struct Readout {
    View::Instrument instrument;
    int text = 0;                  // a dial's text, top first
    const char* pointer = nullptr;  // a dial's pointer
    const char* missing = "N/A";
};

bool isDial(View::Instrument which)
{
    return which < View::OutsideTemperature;
}

QString readoutText(const View& view, const Readout& r)
{
    if (!isDial(r.instrument))
        return view.thermometer(r.instrument).valueText();
    return view.dialTexts(r.instrument).value(r.text);
}

// The readout's column or pointer is drawn.
bool readoutDrawn(const View& view, const Readout& r)
{
    if (!isDial(r.instrument))
        return view.thermometer(r.instrument).columnShown();
    return r.pointer && view.dialPointers(r.instrument).contains(QLatin1String(r.pointer));
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Each quantity of the sample and the readout that shows it.
struct MissingCase {
    const char* name;
    WeatherSample::Value WeatherSample::*quantity;
    Readout readout;
};

const MissingCase kMissingCases[] = {
    {"temperature", &WeatherSample::temperature_C, {View::OutsideTemperature}},
    {"dew point", &WeatherSample::dewpoint_C, {View::Dewpoint}},
    {"wind chill", &WeatherSample::windchill_C, {View::WindChill}},
    {"heat index", &WeatherSample::heatIndex_C, {View::HeatIndex}},
    {"humidity", &WeatherSample::rh, {View::OutsideHumidity}},
    {"inside temperature", &WeatherSample::insideTemperature_C, {View::InsideTemperature}},
    {"inside humidity", &WeatherSample::insideRh, {View::InsideHumidity}},
    {"rain rate", &WeatherSample::rainRate_mmh, {View::RainRate}},
    {"daily rain", &WeatherSample::dailyRain_mm, {View::Rain24Hours}},
    {"UV", &WeatherSample::uvIndex, {View::UVIndex}},
    {"wind direction", &WeatherSample::winddirection_degrees, {View::WindDirectionDial, 0, "bearing"}},
    {"average direction", &WeatherSample::averageWinddirection_degrees, {View::WindDirectionDial, 1, "average"}},
    {"wind speed", &WeatherSample::windspeed_kmh, {View::WindSpeedDial, 0, "speed"}},
    {"average speed", &WeatherSample::averageWindspeed_kmh, {View::WindSpeedDial, 1, "average"}},
    {"gust", &WeatherSample::gust10m_kmh, {View::WindSpeedDial, 2}},
    {"pressure", &WeatherSample::pressure_mB, {View::BarometerDial, 0, "pressure", "-.-"}},
    {"cloud base", &WeatherSample::cloudBase_ft, {View::CloudBaseDial, 0, "cloud base"}},
    {"solar", &WeatherSample::solar_WM2, {View::SolarDial, 0, "radiation"}},
};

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

TEST_F(CurrentConditionsPanelTest, SampleWithOnlySolarAndUvLeavesEveryOtherReadingMissing)
{
    auto view = webCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);

    WeatherSample r;
    r.solar_WM2 = 700;
    r.uvIndex = 6;
    view->takeSample(r, {2000, 5, 5});
    const View::Shown after = view->targets();
    EXPECT_TRUE(std::isnan(after.temperature));
    EXPECT_TRUE(std::isnan(after.windspeed));
    EXPECT_TRUE(std::isnan(after.winddirection));
    EXPECT_TRUE(std::isnan(after.humidity));
    EXPECT_TRUE(std::isnan(after.cloud_base));
    EXPECT_TRUE(std::isnan(view->relativePressure()));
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
    EXPECT_TRUE(std::isnan(view->targets().temperature));
    EXPECT_TRUE(std::isnan(view->targets().windspeed));
    EXPECT_TRUE(std::isnan(view->targets().solar));
    EXPECT_EQ(view->solarMax(), 700);  // today's highest stays
    view->integrationTick();  // draws without trouble
    EXPECT_EQ(view->thermometer(View::OutsideTemperature).valueText(), "N/A");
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
    // The first sample is shown at once: there is nothing to move from.
    WeatherSample first = fullRecord();
    first.windspeed_kmh = first.averageWindspeed_kmh = 0.0;
    first.solar_WM2 = 0.0;
    first.averageWinddirection_degrees = 0.0;
    view->takeSample(first, kFullWeatherLink);
    view->integrationTick();
    EXPECT_EQ(view->displayed().windspeed_average, 0.0);
    EXPECT_EQ(view->displayed().solar_average, 0.0);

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
    // The average bearing moves from 0 by 1/40 of the shorter way.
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

// A dial's scale holds the figures it shows: the cloud base marked in the
// units of its readings, the solar scale up to the day's highest.
TEST_F(CurrentConditionsPanelTest, DialScalesHoldTheFiguresTheyShow)
{
    setSetting("ShowSolar", true);
    auto view = webCopy();
    WeatherSample r = fullRecord();
    r.temperature_C = 20;
    r.dewpoint_C = 20 - 2.75 * 5.0 / 9.0 * 4.5;  // about 2750 ft
    r.solar_WM2 = 120;
    deriveValues(r, WindChillWind::Average);
    MinMaxRecord day = someDay();
    day.min_cloudbase = 210;
    day.max_cloudbase = 2780;
    day.max_solar_radiation = 693;
    view->setMinMax(day);
    view->takeSample(r, kFullWeatherLink);
    view->integrationTick();
    view->force_redraw();
    auto number = [](const QString& t) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok ? v : std::nan("");
    };
    for (View::Instrument dial : {View::CloudBaseDial, View::SolarDial}) {
        SCOPED_TRACE(dial);
        const QStringList marks = view->dialMarks(dial), texts = view->dialTexts(dial);
        ASSERT_EQ(marks.size(), 5);
        ASSERT_EQ(texts.size(), 3);
        for (const QString& t : texts) {
            ASSERT_FALSE(std::isnan(number(t))) << t.toStdString();
            EXPECT_GE(number(t), number(marks.first())) << t.toStdString() << " " << marks.join(' ').toStdString();
            EXPECT_LE(number(t), number(marks.last())) << t.toStdString() << " " << marks.join(' ').toStdString();
        }
    }
}

// The 3-hour change needs a pressure now and a reading 3 hours ago; without
// either it shows the dashes, never the whole pressure as the change.
TEST_F(CurrentConditionsPanelTest, ThreeHourChangeNeedsAReadingAtBothEnds)
{
    struct Case {
        const char* name;
        std::optional<double> ago;
        bool pressureNow;
        QStringList texts;
        QStringList pointers;
    } cases[] = {
        {"both", 1011.5, true, {"1013.20", "+1.70"}, {"pressure", "lowest", "highest"}},
        {"no change", 1013.2, true, {"1013.20", "0.00"}, {"pressure", "lowest", "highest"}},
        {"nothing 3 hours ago", std::nullopt, true, {"1013.20", "-.-"}, {"pressure", "lowest", "highest"}},
        {"0 from 3 hours ago", 0.0, true, {"1013.20", "-.-"}, {"pressure", "lowest", "highest"}},
        {"more than 30 mb", 980.0, true, {"1013.20", "-.-"}, {"pressure", "lowest", "highest"}},
        {"no pressure now", 1011.5, false, {"-.-", "-.-"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreAnswers answers;
        answers.pressureAgo = c.ago;
        auto view = std::make_unique<View>();
        view->register_controller(&answers, true);
        view->setMinMax(emptyDay());
        WeatherSample r = fullRecord();
        if (!c.pressureNow)
            r.pressure_mB.reset();
        view->takeSample(r, kFullWeatherLink);
        view->integrationTick();
        EXPECT_EQ(view->dialTexts(View::BarometerDial), c.texts);
        EXPECT_EQ(view->dialPointers(View::BarometerDial), c.pointers);
        if (!c.pressureNow) {  // the empty default scale
            EXPECT_EQ(view->barometerBottom(), 990);
            EXPECT_EQ(view->barometerTop(), 1010);
        }
    }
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

// Today's extremes arrive when the window opens and after a change of units:
// the panel shows the newest sample again in the units of the moment, never
// a 0 until the next sample.
TEST_F(CurrentConditionsPanelTest, SetMinMaxShowsTheNewestSampleInTheUnitsOfTheMoment)
{
    auto view = webCopy();
    view->takeSample(fullRecord(), kFullWeatherLink);
    view->integrationTick();
    setSetting("temperatureUnitsMenu", 1);
    setSetting("precipitationUnitsMenu", 1);
    view->setMinMax(someDay());
    const View::Shown shown = view->displayed();
    EXPECT_NEAR(shown.temperature, 54.5, 1e-9);
    EXPECT_NEAR(view->targets().temperature, 54.5, 1e-9);
    EXPECT_DOUBLE_EQ(shown.solar, 420);
    EXPECT_EQ(shown.humidity, 71);
    EXPECT_DOUBLE_EQ(view->targets().rain_24h, Units::convert(2.5, kSelRainRate));
    EXPECT_NE(view->targets().rain_24h, 2.5);
    EXPECT_DOUBLE_EQ(view->relativePressure(), 1013.2);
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
    // The first sample is shown at once; the next one moves the pointers.
    WeatherSample calm = fullRecord();
    calm.windspeed_kmh = calm.averageWindspeed_kmh = 0.0;
    calm.solar_WM2 = 0.0;
    calm.averageWinddirection_degrees = 0.0;
    view->takeSample(calm, kFullWeatherLink);
    for (int i = 0; i < 10 && view->isAnimating(); ++i)
        view->integrationTick();
    ASSERT_FALSE(view->isAnimating());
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

// The panel keeps its colour scheme, the temperature unit and the live wind
// vector switch: a change of any of them wakes a resting window copy, whose
// next passes draw with the new value.
TEST_F(CurrentConditionsPanelTest, ASettingChangeReachesTheRestingPanel)
{
    // Today's wind run with the live wind from the east.
    class LiveWindAnswers : public StoreAnswers
    {
    public:
        void todaysWindRunData(WindRunData& data) const override
        {
            StoreAnswers::todaysWindRunData(data);
            data.live_bucket = 90;
            data.live_windrun = data.windrun_max;
        }
    } answers;
    View view;
    view.register_controller(&answers, false);
    view.setOpen(true);
    view.takeSample(fullRecord(), kFullWeatherLink);
    auto rest = [&view] {
        for (int i = 0; i < 100000 && view.isAnimating(); ++i)
            view.integrationTick();
    };
    rest();

    const double windRunX = 300 + 60, windRunY = view.height() - 140 + 60;
    // A 1-point line between two pixel rows: either row may carry it.
    auto liveVectorDrawn = [&] {
        int red = 0;
        for (int d = 12; d < 48; ++d) {
            for (double dy : {-0.5, 0.5}) {
                const QColor c = canvasAt(view, windRunX + d, windRunY + dy);
                if (c.red() - std::max(c.green(), c.blue()) > 60) {
                    ++red;
                    break;
                }
            }
        }
        return red > 20;
    };
    // The outside temperature's column, half way up: 12.5 is below freezing
    // on the Fahrenheit scale.
    auto columnBlue = [&view] {
        const SLThermometer& t = view.thermometer(View::OutsideTemperature);
        const QRectF area = view.instrumentArea(View::OutsideTemperature);
        const QPointF base = t.columnBase(QPointF(area.x() + 15, area.y() + 10));
        return isBlue(canvasAt(view, base.x(), base.y() + t.heightOf(12.5) / 2));
    };
    auto backgroundRed = [&view] { return isRed(canvasAt(view, 1, view.height() - 1)); };
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> settings;
        std::function<bool()> shows;
    } cases[] = {
        {"live wind vector", {{"LiveWindVectorCB", true}}, liveVectorDrawn},
        {"temperature unit", {{"temperatureUnitsMenu", 1}}, columnBlue},
        {"background colour", {{"gaugeBackgroundColourGreen", 0.0}, {"gaugeBackgroundColourBlue", 0.0}}, backgroundRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(view.isAnimating());
        EXPECT_FALSE(c.shows());
        for (const auto& [key, value] : c.settings)
            setSetting(key, value);
        EXPECT_TRUE(view.isAnimating());
        rest();
        EXPECT_TRUE(c.shows());
    }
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

// A full sample with one quantity left out: that quantity's readout shows its
// missing form and no pointer or column, on the window copy at its next
// tick; every other readout still shows its number; and the quantity shows
// again with the next sample that has it.
TEST_F(CurrentConditionsPanelTest, EachQuantityMissingFromTheSampleShowsNoNumberUntilItComesBack)
{
    auto settle = [](View& view) {
        for (int i = 0; i < 20000 && view.isAnimating(); ++i)
            view.integrationTick();
    };
    for (const MissingCase& c : kMissingCases) {
        SCOPED_TRACE(c.name);
        auto view = windowCopy();
        view->setMinMax(someDay());
        view->takeSample(fullRecord(), kFullWeatherLink);
        settle(*view);
        ASSERT_TRUE(hasDigit(readoutText(*view, c.readout))) << readoutText(*view, c.readout).toStdString();
        ASSERT_EQ(readoutDrawn(*view, c.readout), c.readout.pointer || !isDial(c.readout.instrument));

        WeatherSample lacking = fullRecord();
        (lacking.*c.quantity).reset();
        view->takeSample(lacking, kFullWeatherLink);
        view->integrationTick();
        EXPECT_EQ(readoutText(*view, c.readout), QLatin1String(c.readout.missing));
        EXPECT_FALSE(readoutDrawn(*view, c.readout));
        settle(*view);
        EXPECT_EQ(readoutText(*view, c.readout), QLatin1String(c.readout.missing));
        for (const MissingCase& other : kMissingCases) {
            if (other.readout.instrument != c.readout.instrument || other.readout.text != c.readout.text) {
                EXPECT_TRUE(hasDigit(readoutText(*view, other.readout))) << other.name;
            }
        }

        view->takeSample(fullRecord(), kFullWeatherLink);
        view->integrationTick();
        EXPECT_TRUE(hasDigit(readoutText(*view, c.readout))) << readoutText(*view, c.readout).toStdString();
        EXPECT_EQ(readoutDrawn(*view, c.readout), c.readout.pointer || !isDial(c.readout.instrument));
    }
}

// Before the first sample the panel has no reading: every readout of the
// current weather shows its missing form, no dial has a pointer and no
// thermometer a column. Today's extremes from the store may show.
TEST_F(CurrentConditionsPanelTest, BeforeTheFirstSampleEveryReadoutIsMissing)
{
    for (bool web : {false, true}) {
        SCOPED_TRACE(web ? "web copy" : "window copy");
        auto view = web ? webCopy() : windowCopy();
        view->setMinMax(emptyDay());
        for (int i = 0; i < 5; ++i)
            view->integrationTick();
        view->force_redraw();
        for (View::Instrument dial : {View::WindDirectionDial, View::WindSpeedDial, View::BarometerDial,
                                      View::CloudBaseDial, View::SolarDial}) {
            SCOPED_TRACE(dial);
            const QStringList texts = view->dialTexts(dial);
            ASSERT_FALSE(texts.isEmpty());
            for (const QString& text : texts)
                EXPECT_FALSE(hasDigit(text)) << text.toStdString();
            EXPECT_EQ(view->dialPointers(dial), QStringList());
        }
        for (int i = View::OutsideTemperature; i <= View::UVIndex; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(view->thermometer(View::Instrument(i)).valueText(), "N/A");
            EXPECT_FALSE(view->thermometer(View::Instrument(i)).columnShown());
        }
        const View::Shown shown = view->displayed();
        EXPECT_TRUE(std::isnan(shown.temperature));
        EXPECT_TRUE(std::isnan(shown.winddirection));
        // No counters from the station yet either.
        EXPECT_FALSE(hasDigit(view->commsLine())) << view->commsLine().toStdString();
    }
}
