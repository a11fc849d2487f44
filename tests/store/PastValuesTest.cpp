#include "ValuesTestSupport.h"

#include "weather/WeatherAlgorithms.h"
#include "store/DailyIndexList.h"
#include "weather/DataSelector.h"

#include <functional>
#include <limits>
#include <map>

namespace {

// The newest sample, the "now" of every change.
struct NewestSample final : StoreValueSource
{
    WeatherSample sample;
    WeatherSample newestSample() override { return sample; }
};
NewestSample& newest()
{
    static NewestSample source;
    return source;
}

// The newest sample, the store's present.
void setCurrent(SkyloomDataManager& dm)
{
    WeatherSample& s = newest().sample;
    s = WeatherSample{};
    s.temperature_C = 10;
    s.dewpoint_C = 3;
    s.pressure_mB = 1010;
    s.averageWindspeed_kmh = 15;
    s.averageWinddirection_degrees = 250;
    s.windchill_C = 9;
    s.rh = 60;
    s.highestWind_kmh = 30;
    s.insideTemperature_C = 21;
    s.insideRh = 50;
    s.solar_WM2 = 200;
    s.uvIndex = 2;
    s.rainRate_mmh = 1;
    s.heatIndex_C = WeatherAlgorithms::calcHeatIndexInC(10, 60);
    s.apparentTemperatureAus_C = WeatherAlgorithms::calcApparentTemperatureAus(10, 15, 60);
    s.synthetic[0] = 5;
    s.cloudBase_ft = 2800;
    dm.setHost(nullptr, &newest());
}

struct Expect
{
    const char* name;
    std::function<double(SkyloomDataManager&)> value;
    double expected;
};

void check(SkyloomDataManager& dm, std::initializer_list<Expect> cases)
{
    for (const Expect& c : cases)
        EXPECT_NEAR(c.value(dm), c.expected, 1e-4) << c.name;
}

} // namespace

// Now is 1 June 00:30: the samples of an hour, three hours and a day ago lie in
// May's file and are read through the sample cache.
class PastValues : public ValuesTest
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        writeMonth(
            2025, 5,
            line(31, 0, 30, "T:5 D:1 W:10 Pr:1000 Wd:90 Wc:4 H:80 Ph:0.5 Wg:20 Ti:18 Hi:40 S:100 U:1 Sy1:3 ")
                + line(31, 21, 30, "T:7 Pr:1004 ") + line(31, 23, 0, "T:6.5 Pr:1005 ")
                + line(31, 23, 30, "T:8 D:2 W:12 Pr:1006 Wd:200 Wc:6 H:70 Ph:0.2 Wg:25 Ti:19 Hi:45 S:0 U:0 Sy1:4 "));
        writeMonth(2025, 6, line(1, 0, 30, "T:10 D:3 W:15 Pr:1010 Wd:250 H:60 Sy1:5 "));
        clock.set(local(2025, 6, 1, 0, 30, 20));
        dm.init(0);
        setCurrent(dm);
    }
    SkyloomDataManager dm;
};

TEST_F(PastValues, AnHourThreeHoursAndADayAgoAcrossAMonthBoundary)
{
    using DM = SkyloomDataManager;
    check(dm, {
        {"temperature 1h", &DM::getTemperature1HourAgoConverted, 8},
        {"dew point 1h", &DM::getDewpoint1HourAgoConverted, 2},
        {"wind chill 1h", &DM::getWindchill1HourAgoConverted, 6},
        {"pressure 1h", &DM::getPressure1HourAgoConverted, 1006},
        {"wind speed 1h", &DM::getWindspeed1HourAgoConverted, 12},
        {"gust 1h", &DM::getWindGust1HourAgoConverted, 25},
        {"rain rate 1h", &DM::getPrecipitation1HourAgoConverted, 0.2},
        {"humidity 1h", &DM::getRH1HourAgoConverted, 70},
        {"inside humidity 1h", &DM::getInternalRH1HourAgoConverted, 45},
        {"inside temperature 1h", &DM::getInternalTemperature1HourAgo, 19},
        {"direction 1h", &DM::getWindDirection1HourAgoConverted, 200},
        {"pressure 3h", &DM::getPressure3HoursAgo, 1004},
        {"pressure change 3h", &DM::getPressure3HourDeltaConverted, 6},
        {"1.5 hours is 90 minutes", [](DM& d) { return d.getDataXHrsAgoConverted(kSelTemperature, 1.5); }, 6.5},
        {"3 hours", [](DM& d) { return d.getDataXHrsAgoConverted(kSelTemperature, 3); }, 7},
        {"temperature 24h", [](DM& d) { return d.getData24HrsAgoConverted(kSelTemperature); }, 5},
        {"direction 24h in degrees", [](DM& d) { return d.getData24HrsAgoConverted(kSelWindDirection); }, 90},
        {"synthetic 24h", [](DM& d) { return d.getData24HrsAgoConverted(kSelSynthetic1); }, 3},
        {"cloud base 24h, metres", [](DM& d) { return d.getData24HrsAgoConverted(kSelCloudBase); }, 1600 * 0.3048},
    });

    struct Delta
    {
        int selector;
        double hour, day;
    };
    const Delta deltas[] = {
        {kSelTemperature, 2, 5}, {kSelDewpoint, 1, 2},       {kSelWindchill, 3, 5},
        {kSelPressure, 4, 10},   {kSelWindspeed, 3, 5},      {kSelRainRate, 0.8, 0.5},
        {kSelHumidity, -10, -20}, {kSelInsideHumidity, 5, 10}, {kSelInsideTemperature, 2, 3},
        {kSelWindGust, 5, 10},   {kSelHeatIndex, 2, 5},      {kSelSolarRadiation, 200, 100},
        {kSelUVIndex, 2, 1},     {kSelWindDirection, kNoValue, kNoValue}, {kSelRainTotal, kNoValue, kNoValue},
    };
    for (const Delta& d : deltas) {
        EXPECT_NEAR(dm.getHourDelta(d.selector), d.hour, 1e-4) << d.selector;
        EXPECT_NEAR(dm.get24HourDelta(d.selector), d.day, 1e-4) << d.selector;
    }
    const double atThen = WeatherAlgorithms::calcApparentTemperatureAus(8, 12, 70);
    EXPECT_NEAR(dm.getHourDelta(kSelApparentTempAus),
                WeatherAlgorithms::calcApparentTemperatureAus(10, 15, 60) - atThen, 1e-4);
    EXPECT_NEAR(dm.getApparentTempAus1HourAgoConverted(), atThen, 1e-4);
}

// A stored minute's value reaches the remote series with the month file's
// digits, metric; a minute without a reading, or with the file's stand-in
// for a missing pressure, has no value (the series marks it) rather than 0.
TEST_F(ValuesTest, StoredChannelValuesCarryTheFilesDigits)
{
    writeMonth(2025, 6,
               line(1, 0, 30, "T:12.34 D:3.21 Pr:1024.0060 H:61 ") + line(1, 0, 20, "T:11 Pr:1023.5 ")
                   + line(1, 0, 15, "T:11.5 D:2 Pr:0.0000 "));
    clock.set(local(2025, 6, 1, 0, 30, 20));
    SkyloomDataManager dm;
    dm.init(0);
    const struct
    {
        int type;
        int64_t index;
        std::optional<double> value;
    } cases[] = {
        {4, 0, 1024.006},     {1, 0, 12.34},        {2, 0, 3.21},          {12, 0, 61},   {4, 10, 1023.5},
        {4, 5, std::nullopt}, {1, 5, std::nullopt}, {4, 15, std::nullopt}, {1, 15, 11.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.index);
        EXPECT_EQ(dm.getStoredChannelValue(c.type, c.index), c.value);
    }
}

// The values an hour and three hours ago that the scripting keys answer have
// the month file's digits too (1023.999, not 1023.9990234375).
TEST_F(ValuesTest, PastValuesCarryTheFilesDigits)
{
    writeMonth(2025, 6, line(1, 0, 30, "T:12.34 Ti:21.37 D:3.21 Pr:1024.0060 ") +
                            line(1, 1, 30, "T:11.11 Ti:20.01 D:2.22 Pr:1023.9990 ") +
                            line(1, 2, 30, "T:1.00 Pr:1010.0000 "));
    clock.set(local(2025, 6, 1, 3, 30, 20));
    SkyloomDataManager dm;
    dm.init(0);
    EXPECT_EQ(dm.getPressure3HoursAgo(), 1024.006);
    EXPECT_EQ(dm.getPressure3HoursAgoConverted(), 1024.006);
    clock.set(local(2025, 6, 1, 2, 30, 20));
    EXPECT_EQ(dm.getPressure1HourAgo(), 1023.999);
    EXPECT_EQ(dm.getPressure1HourAgoConverted(), 1023.999);
    EXPECT_EQ(dm.getTemperature1HourAgo(), 11.11);
    EXPECT_EQ(dm.getTemperature1HourAgoConverted(), 11.11);
    EXPECT_EQ(dm.getInternalTemperature1HourAgo(), 20.01);
    EXPECT_EQ(dm.getDewpoint1HourAgo(), 2.22);
}

TEST_F(PastValues, ConvertedToTheUsersUnits)
{
    setting("temperatureUnitsMenu", 1);
    setting("pressureUnitsMenu", 1);
    setting("heightUnitsMenu", 1);
    EXPECT_NEAR(dm.getTemperature1HourAgoConverted(), 46.4, 1e-4);
    EXPECT_NEAR(dm.getTemperature1HourAgo(), 8, 1e-4);
    EXPECT_NEAR(dm.getHourDelta(kSelTemperature), 3.6, 1e-4);
    EXPECT_NEAR(dm.getPressure3HoursAgoConverted(), 1004 * 0.02953, 1e-4);
    EXPECT_NEAR(dm.getData24HrsAgoConverted(kSelCloudBase), 1600, 1e-3);
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NEAR(dm.get_current_pressure_in_units(1).value_or(none), 1010 * 0.02953, 1e-6);
    EXPECT_EQ(dm.get_current_pressure_in_units(3), 1010);
    EXPECT_EQ(dm.get_current_pressure_in_units(0), 1010);
    EXPECT_NEAR(dm.get_current_temperature_in_units(1).value_or(none), 50, 1e-9);
    EXPECT_EQ(dm.get_current_temperature_in_units(0), 10);

    struct Current
    {
        int selector;
        std::optional<double> value;
    };
    for (const Current& c : {Current{kSelTemperature, 50}, Current{kSelPressure, 1010 * 0.02953},
                             Current{kSelWindDirection, 250}, Current{kSelHumidity, 60}, Current{kSelRainRate, 1},
                             Current{kSelRainTotal, std::nullopt}, Current{kSelWindGust, std::nullopt}}) {
        const std::optional<double> v = dm.getCurrentValueConverted(c.selector);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.selector;
        if (v) {
            EXPECT_NEAR(*v, *c.value, 1e-6) << c.selector;
        }
    }
}

// The present is the newest sample alone. A quantity it lacks is missing in
// every reader of the present, never a value stored or read before, a
// stand-in, or another quantity; before the station's first reading of a run
// nothing is present, whatever the files hold.
TEST_F(PastValues, APresentQuantityTheNewestSampleLacksIsMissing)
{
    using DM = SkyloomDataManager;
    using WS = WeatherSample;
    struct Case
    {
        const char* name;
        WS::Value WS::*field;
        std::function<std::optional<double>(DM&)> present;
    };
    const Case cases[] = {
        {"temperature", &WS::temperature_C, &DM::get_current_temperature_converted},
        {"temperature, stored units", &WS::temperature_C, [](DM& d) { return d.get_current_temperature_in_units(0); }},
        {"dew point", &WS::dewpoint_C, &DM::get_current_dewpoint_converted},
        {"pressure", &WS::pressure_mB, &DM::get_current_pressure_converted},
        {"pressure, stored units", &WS::pressure_mB, [](DM& d) { return d.get_current_pressure_in_units(3); }},
        {"wind speed", &WS::averageWindspeed_kmh, &DM::get_current_windspeed_converted},
        {"gust", &WS::highestWind_kmh, &DM::get_current_gust_converted},
        {"direction", &WS::averageWinddirection_degrees,
         [](DM& d) { return d.getCurrentValueConverted(kSelWindDirection); }},
        {"wind chill, not the temperature", &WS::windchill_C, &DM::get_current_windchill_converted},
        {"humidity", &WS::rh, [](DM& d) { return d.getCurrentValueConverted(kSelHumidity); }},
        {"rain rate", &WS::rainRate_mmh, &DM::get_current_rain_rate},
        {"inside temperature", &WS::insideTemperature_C, &DM::get_current_internal_temperature_converted},
        {"inside humidity", &WS::insideRh, &DM::get_current_int_humidity},
        {"solar radiation", &WS::solar_WM2, &DM::get_current_solar_radiation},
        {"heat index", &WS::heatIndex_C, &DM::get_current_heat_index_converted},
        {"apparent temperature", &WS::apparentTemperatureAus_C, &DM::get_current_apparent_temp_aus_converted},
        {"cloud base", &WS::cloudBase_ft, &DM::get_current_cloud_base_converted},
    };
    const WS full = newest().sample;
    for (const Case& c : cases) {
        // The sampling cycle stores each sample, and the station host holds
        // the last one as the newest.
        newest().sample = full;
        dm.insertSample(full, 4, true);
        EXPECT_TRUE(c.present(dm)) << c.name;
        WS lacking = full;
        (lacking.*c.field).reset();
        newest().sample = lacking;
        dm.insertSample(lacking, 4, true);
        EXPECT_FALSE(c.present(dm)) << c.name;
    }

    newest().sample = WS{};
    dm.init(0);
    for (const Case& c : cases)
        EXPECT_FALSE(c.present(dm)) << "before the first reading: " << c.name;
}

TEST_F(PastValues, SyntheticChannelsInTheirOwnUnits)
{
    struct Values : StoreValueSource
    {
        int synthUnitsType(int n) override { return n == 0 ? int(kSelTemperature) : int(kSelPassThrough); }
        WeatherSample newestSample() override { return newest().sample; }
    } values;
    dm.setHost(nullptr, &values);
    setting("temperatureUnitsMenu", 1);
    EXPECT_NEAR(dm.getDataXHrsAgoConverted(kSelSynthetic1, 24), 37.4, 1e-4);
    EXPECT_NEAR(dm.get24HourDelta(kSelSynthetic1), 41 - 37.4, 1e-4);
    EXPECT_NEAR(dm.getHourDelta(kSelSynthetic1), 41 - 39.2, 1e-4);
    EXPECT_NEAR(dm.getData24HrsAgoConverted(kSelSynthetic1), 37.4, 1e-4);
}

// Today begins at its own midnight's index whenever it is asked: index 0 is
// the newest stored minute (00:30), however far the clock has gone on.
TEST_F(PastValues, TodayStartsAtTheIndexOfMidnight)
{
    struct Case
    {
        const char* when;
        double t;
        int64_t start;  // -1: today holds no stored minute yet
    };
    const Case cases[] = {
        {"right after the sample", local(2025, 6, 1, 0, 30, 20), 30},
        {"minutes later", local(2025, 6, 1, 0, 37, 40), 30},
        {"the next day", local(2025, 6, 2, 0, 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        clock.set(c.t);
        EXPECT_EQ(dm.getStartIndexOfToday(), c.start);
        // The next day, index 0 is the day before's last stored minute.
        EXPECT_EQ(dm.isIndexToday(0), c.start >= 0);
        EXPECT_EQ(dm.isIndexToday(30), c.start >= 0);
        EXPECT_FALSE(dm.isIndexToday(31));
        EXPECT_NEAR(dm.hoursOfToday(), c.start >= 0 ? 31 / 60.0 : -1, 1e-12);
    }
}

// Today's extremes, as the panel and Recent's Today column ask for them
// (hoursOfToday back from index 0), take today's 00:00 and its newest minute,
// and nothing of the day before.
TEST_F(ValuesTest, TodaysExtremesTakeItsFirstAndNewestMinute)
{
    writeMonth(2025, 5, line(31, 23, 59, "T:-9 "));
    writeMonth(2025, 6, line(1, 0, 0, "T:3 ") + line(1, 0, 10, "T:5 ") + line(1, 0, 30, "T:10 "));
    clock.set(local(2025, 6, 1, 0, 30, 20));
    SkyloomDataManager dm;
    dm.init(0);
    setCurrent(dm);
    const MinMaxRecord today = dm.initMinMaxOverPeriodInHours(dm.hoursOfToday(), 0, false, false, false);
    EXPECT_NEAR(today.min_temp, 3, 1e-4);
    EXPECT_NEAR(today.max_temp, 10, 1e-4);
}

TEST_F(PastValues, QueriesFromOutsideAreBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double hours : {nan, -1.0, 1e12, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(dm.getDataXHrsAgoConverted(kSelTemperature, hours), kNoValue) << hours;
        EXPECT_EQ(dm.getDataXHrsAgoConverted(kSelApparentTempUS, hours), kNoValue) << hours;
        EXPECT_FALSE(dm.isDataValidXHoursAgo(hours)) << hours;
    }
    for (int64_t m : {int64_t(-5), std::numeric_limits<int64_t>::max()})
        EXPECT_EQ(dm.getSampleInPastMinutes(m).validation, SampleValidation::Void) << m;
}

// An hour ago holds a void line, three hours ago a pressure of 0, and May has
// no file at all.
TEST_F(ValuesTest, NoValidSampleAnHourAgo)
{
    writeMonth(2025, 6,
               line(1, 1, 30, "T:9 Pr:0 ") + line(1, 3, 30, "T:9 ", SampleValidation::Void) + line(1, 4, 30, "T:10 "));
    clock.set(local(2025, 6, 1, 4, 30, 20));
    SkyloomDataManager dm;
    dm.init(0);
    setCurrent(dm);

    EXPECT_FALSE(dm.isDataValid1HourAgo());
    for (int sel : {1, 4, 6, 9, 16, 24, 25, 26, 200, 999})
        EXPECT_EQ(dm.getHourDelta(sel), kNoValue) << sel;
    EXPECT_FALSE(dm.isDataValid24HoursAgo());
    EXPECT_EQ(dm.get24HourDelta(kSelTemperature), kNoValue);
    EXPECT_EQ(dm.get24HourDelta(kSelApparentTempAus), kNoValue);
    EXPECT_EQ(dm.getPressure3HourDeltaConverted(), kNoValue);
    // A filled minute (a copy of 01:30) in the two hours without a sample
    // stands for no reading, however near the reading it copies; 01:30 does.
    EXPECT_EQ(dm.getDataXHrsAgoConverted(kSelTemperature, 2.8), kNoValue);
    EXPECT_EQ(dm.getDataXHrsAgoConverted(kSelTemperature, 2.5), kNoValue);
    EXPECT_NEAR(dm.getDataXHrsAgoConverted(kSelTemperature, 3), 9, 1e-6);
}

// Now is 10 June 12:00; index k is the minute k minutes before.
class RecentPast : public ValuesTest
{
protected:
    static double at(int64_t k) { return local(2025, 6, 10, 12, 0) - 60.0 * double(k); }

    // Real minutes at `rain` with a rain rate, a real dry minute at 100 and a
    // synthetic repeat at index 0.
    void seed(std::initializer_list<int64_t> rain)
    {
        std::map<int64_t, std::string, std::greater<>> lines{{100, lineAt(at(100), "Ph:0 ")},
                                                             {0, lineAt(at(0), "Ph:0 ", 1)}};
        for (int64_t k : rain)
            lines[k] = lineAt(at(k), "Ph:1.5 ");
        std::string text;
        for (const auto& [k, l] : lines)
            text += l;
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(2025, 6, text);
        clock.set(at(0) + 20);
        dm = std::make_unique<SkyloomDataManager>();
        dm->init(0);
    }
    std::unique_ptr<SkyloomDataManager> dm;
};

TEST_F(RecentPast, TheRainStormAndTheLastRain)
{
    struct Case
    {
        std::initializer_list<int64_t> rain;
        int64_t storm, lastRain, lastGood;
    };
    const Case cases[] = {
        {{10, 500}, 500, 10, 10},
        {{10, 2000}, 10, 10, 10},
        {{}, -1, -1, 100},
    };
    for (const Case& c : cases) {
        seed(c.rain);
        SCOPED_TRACE(c.storm);
        EXPECT_EQ(dm->getStartOfRainStorm(), c.storm < 0 ? QDateTime() : date(at(c.storm)));
        EXPECT_EQ(dm->getDateOfLastRainRate(), c.lastRain < 0 ? QDateTime() : date(at(c.lastRain)));
        EXPECT_EQ(dm->getLastKnownGoodSampleIndex(), c.lastGood);
    }
}

TEST_F(RecentPast, TheRealMinutesOfADay)
{
    std::string text;
    for (double t = local(2025, 6, 9); t <= local(2025, 6, 10); t += 60)
        text += lineAt(t, "T:1 ");
    text += lineAt(at(0), "T:1 ");
    writeMonth(2025, 6, text);
    clock.set(at(0) + 20);
    SkyloomDataManager store;
    store.init(0);

    auto list = std::make_unique<DailyIndexList>();
    store.getDailyIndexes(*list, date(local(2025, 6, 9, 15, 0)));
    ASSERT_EQ(list->number_of_indexes, 1440);
    const int64_t first = store.getIndexFromDate(date(local(2025, 6, 9, 0, 1)));
    EXPECT_EQ(list->indexes[0], first);
    EXPECT_EQ(list->hour_of_day[0], 0);
    EXPECT_EQ(list->indexes[1439], first - 1439);
    EXPECT_DOUBLE_EQ(list->hour_of_day[1439], 1439 / 60.0);

    // Today: the filled minutes do not count, and the walk stops at index 0.
    store.getDailyIndexes(*list, date(at(0)));
    ASSERT_EQ(list->number_of_indexes, 1);
    EXPECT_EQ(list->indexes[0], 0);
    EXPECT_DOUBLE_EQ(list->hour_of_day[0], 719 / 60.0);
}

// The one change over a period: now less the stored minute at the period's
// start, missing unless both ends hold a reading. Now is 10 June 12:00; three
// hours ago the minute holds the file's stand-in for a missing pressure, and
// the rain counter falls to 0 at 11:30 and rises again; a fall between the
// newest minute and now adds nothing, never less.
TEST_F(ValuesTest, AChangeOverAPeriodNeedsAReadingAtBothEnds)
{
    writeMonth(2025, 6,
               line(10, 0, 0, "T:1.00 Pr:1010.0000 P:1.00 ") + line(10, 9, 0, "T:5.00 Pr:0.0000 P:2.00 ")
                   + line(10, 11, 0, "T:8.00 Pr:1020.5000 P:3.00 ") + line(10, 11, 30, "T:9.00 P:0.00 ")
                   + line(10, 11, 45, "T:9.50 P:0.20 ") + line(10, 12, 0, "T:10.00 Pr:1024.0060 P:0.40 "));
    clock.set(local(2025, 6, 10, 12, 0, 20));
    SkyloomDataManager dm;
    dm.init(0);
    using P = ChangePeriod;
    using namespace SampleKey;
    const std::optional<double> none;
    const struct
    {
        const char* name;
        int key;
        std::optional<double> now;
        P period;
        int selector;
        std::optional<double> change;
    } cases[] = {
        {"an hour", Temperature, 10.0, P::OneHour, 0, 2.0},
        {"no reading now", Temperature, none, P::OneHour, 0, none},
        {"since midnight", Temperature, 10.0, P::SinceMidnight, 0, 9.0},
        {"pressure, the file's digits", Pressure, 1024.006, P::OneHour, 0, 1024.006 - 1020.5},
        {"Pr:0.0000 three hours ago", Pressure, 1024.006, P::ThreeHours, 0, none},
        {"three hours, temperature", Temperature, 10.0, P::ThreeHours, 0, 5.0},
        {"converted at both ends", Temperature, 10.0, P::OneHour, kSelTemperature, 3.6},
        {"rain over a counter fall", TotalRain, 0.4, P::OneHour, 0, 0.4},
        {"rain, the counter now one more minute", TotalRain, 0.5, P::OneHour, 0, 0.5},
        {"rain, the counter fell since the newest minute", TotalRain, 0.1, P::OneHour, 0, 0.4},
        {"rain since midnight", TotalRain, 0.4, P::SinceMidnight, 0, 2.4},
        {"rain in inches", TotalRain, 0.4, P::SinceMidnight, kSelRainRate, 2.4 / 25.4},
        {"no rain counter now", TotalRain, none, P::OneHour, 0, none},
    };
    setting("temperatureUnitsMenu", 1);
    setting("precipitationUnitsMenu", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> change = dm.changeOverPeriod(c.key, c.now, c.period, c.selector);
        ASSERT_EQ(change.has_value(), c.change.has_value());
        if (c.change) {
            EXPECT_NEAR(*change, *c.change, 1e-9);
        }
    }
    // The barometer dial takes the difference itself, from the same start.
    EXPECT_EQ(dm.readingAtPeriodStart(Pressure, P::OneHour), 1020.5);
    EXPECT_FALSE(dm.readingAtPeriodStart(Pressure, P::ThreeHours));
    // The tags' hourly change and the barometer's three-hour change take it,
    // from the newest sample.
    NewestSample source;
    source.sample.pressure_mB = 1024.006;
    source.sample.temperature_C = 10;
    dm.setHost(nullptr, &source);
    EXPECT_EQ(dm.getPressure3HourDeltaConverted(), kNoValue);
    EXPECT_NEAR(dm.getHourDelta(kSelTemperature), 3.6, 1e-9);

    // At 09:30 the minutes an hour and three hours back hold only the
    // reader's copies of midnight's reading; at 00:30 the hour before lies
    // before the first stored minute. Neither is a reading then.
    for (double t : {local(2025, 6, 10, 9, 30, 20), local(2025, 6, 10, 0, 30, 20)}) {
        clock.set(t);
        SkyloomDataManager early;
        early.init(0);
        for (P period : {P::OneHour, P::ThreeHours})
            EXPECT_FALSE(early.changeOverPeriod(Temperature, 10.0, period)) << period.hours;
    }
}

// Whether the store holds the minute at an index, for June's minutes in the
// cache and May's read by a passing reader from its file: a stored minute and
// a filled copy do, a minute never stored, a void line and an index out of
// reach do not.
TEST_F(RecentPast, WhichMinutesTheStoreHolds)
{
    writeMonth(2025, 5, line(31, 12, 0, "T:3 ") + line(31, 12, 10, "T:4 "));
    writeMonth(2025, 6,
               lineAt(at(300), "T:1 ") + lineAt(at(200), "T:2 ", SampleValidation::Synthetic)
                   + lineAt(at(150), "T:2 ", SampleValidation::Void) + lineAt(at(0), "T:5 "));
    clock.set(at(0) + 20);
    SkyloomDataManager store;
    store.init(0);
    auto may = [&](int hour, int minute) { return store.getIndexFromDate(date(local(2025, 5, 31, hour, minute))); };

    struct Case
    {
        const char* name;
        int64_t index;
        bool held;
    };
    const Case cases[] = {
        {"real", 300, true},
        {"repeat", 200, true},
        {"filled", 250, true},
        {"filled past a void line", 100, true},
        {"never stored", 400, false},
        {"void line", 150, false},
        {"out of reach", -1, false},
        {"real, May", may(12, 0), true},
        {"filled, May", may(12, 5), true},
        {"never stored, May", may(11, 0), false},
    };
    SkyloomDataManager::PassingReader reader;
    QMutexLocker locker(&store.lock());
    const int arrays = store.monthArraysHeld();
    for (const Case& c : cases)
        EXPECT_EQ(store.holdsMinute(c.index, reader), c.held) << c.name;
    EXPECT_EQ(store.monthArraysHeld(), arrays);  // May was read beside the cache
}
