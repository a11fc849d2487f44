#include "WriteTestSupport.h"

#include "weather/WeatherAlgorithms.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {
constexpr double k2001 = 978307200.0;

// Bitwise equality of every value and index (all 8-byte fields before `valid`).
void expectSameRecord(const MinMaxRecord& a, const MinMaxRecord& b)
{
    constexpr size_t n = offsetof(MinMaxRecord, valid) / sizeof(double);
    static_assert(offsetof(MinMaxRecord, valid) % sizeof(double) == 0);
    double va[n], vb[n];
    std::memcpy(va, &a, sizeof va);
    std::memcpy(vb, &b, sizeof vb);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(std::memcmp(&va[i], &vb[i], sizeof(double)), 0) << "field " << i;
    EXPECT_EQ(a.valid, b.valid);
}
} // namespace

class MinMax : public WriteTest
{
protected:
    // Lines for the `count` minutes up to `newest` (index 0 once the store is
    // built in that minute), all in one month; `fields(k)` gives the values
    // of the minute at index k.
    void writeMinutes(double newest, int count, const std::function<std::string(int)>& fields,
                      const std::function<int(int)>& validation = {})
    {
        std::string lines;
        for (int k = count - 1; k >= 0; --k) {
            const auto p = LocalTime::split(newest - 60.0 * k);
            lines += line(p.day, p.hour, p.minute, fields(k), validation ? validation(k) : 4);
        }
        const auto p = LocalTime::split(newest);
        writeMonth(p.year, p.month, lines);
    }

    // The hours back to 1 January 00:00 of the newest minute's year, through
    // the store's own conversion.
    static double hoursOfYear(SkyloomDataManager& dm, double t)
    {
        const LocalTime::Parts p = LocalTime::split(t);
        return double(dm.indexOfParts({p.year, 1, 1, 0, 0, 0, false})) / 60.0;
    }
};

TEST_F(MinMax, ADayCovers1440IndexesAndTheGraphFormAnotherDayWithMargins)
{
    const double newest = local(2025, 6, 12, 12, 0);
    // Index 50 ties index 100's high temperature and sets a new UV high, so
    // the walk compares its temperature too.
    writeMinutes(newest, 2882, [](int k) {
        const double t = k == 2881 ? 40 : k == 1440 ? 30 : k == 1439 ? -5 : (k == 100 || k == 50) ? 20 : 10;
        return "T:" + std::to_string(t) + " Wg:1.00 W:" + std::to_string(k % 7) + (k == 50 ? " U:5.00 " : " ");
    });
    auto dm = makeStore(newest + 10);

    const MinMaxRecord day = dm->initMinMaxOverPeriodInHours(24, 0, false, true, false);
    EXPECT_EQ(day.max_temp, 20);
    EXPECT_EQ(day.max_temp_index, 100); // the older of two equal highs
    EXPECT_EQ(day.max_uv, 5);
    EXPECT_EQ(day.max_uv_index, 50);
    EXPECT_EQ(day.min_temp, -5);
    EXPECT_EQ(day.min_temp_index, 1439); // index 1440 only seeds the rain
    EXPECT_EQ(day.max_windspeed, 6);
    EXPECT_EQ(day.start_index, 0);
    EXPECT_EQ(day.period_in_hours, 24);
    EXPECT_TRUE(day.valid);

    const MinMaxRecord graph = dm->initMinMaxOverPeriodInHours(24, 0, false, true, true);
    EXPECT_EQ(graph.max_temp, 30); // 2881 minutes: index 1440 now counts, 2880 does not
    EXPECT_EQ(graph.max_temp_index, 1440);
    EXPECT_EQ(graph.max_windgust, 4);
    const MinMaxRecord current = dm->minMaxCurrent();
    EXPECT_EQ(current.max_temp, 31);
    EXPECT_EQ(current.min_temp, -6);
    EXPECT_EQ(current.max_windgust, 1);
    EXPECT_EQ(dm->get_max_item_converted(kSelTemperature), 31);
    EXPECT_EQ(dm->get_min_item_converted(kSelTemperature), -6);
}

TEST_F(MinMax, FilledMinutesAloneLeaveTheSentinels)
{
    writeMonth(2025, 6, line(10, 10, 0, "T:5.00 W:3.00 ") + line(10, 11, 0, "T:6.00 W:3.00 "));
    auto dm = makeStore(local(2025, 6, 10, 11, 0, 10));
    const MinMaxRecord r = dm->initMinMaxOverPeriodInHours(0.5, 5, false, false, false);
    EXPECT_EQ(r.min_temp, 10000);
    EXPECT_EQ(r.max_temp, -10000);
    EXPECT_EQ(r.min_cloudbase, 1000000);
    EXPECT_EQ(r.min_windspeed, 10000);
    EXPECT_EQ(r.max_windspeed, -10000);
    setUnits(1, 0, 0);
    const MinMaxRecord f = dm->initMinMaxOverPeriodInHours(0.5, 5, false, true, false);
    EXPECT_DOUBLE_EQ(f.min_temp, 10000 * 9.0 / 5 + 32);
    // With filled minutes counted, the copies of 10:00 are found.
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(0.5, 5, true, false, false).max_temp, 5);
}

TEST_F(MinMax, CloudBaseIsCutToTensInTheUnitsShown)
{
    // (T - D) x 400 feet: 3.09 -> 1236 ft, 14.19 -> 5676 ft.
    writeMonth(2025, 6, line(10, 10, 0, "T:13.09 D:10.00 ") + line(10, 10, 1, "T:24.19 D:10.00 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 1, 10));
    setUnits(0, 0, 1);
    MinMaxRecord r = dm->initMinMaxOverPeriodInHours(2.0 / 60, 0, false, true, false);
    EXPECT_EQ(r.min_cloudbase, 1230);
    EXPECT_EQ(r.max_cloudbase, 5670);
    EXPECT_EQ(dm->get_max_item_converted(kSelCloudBase), 5670);
    setUnits(0, 0, 0);
    r = dm->initMinMaxOverPeriodInHours(2.0 / 60, 0, false, true, false);
    const double feet = WeatherAlgorithms::calcCloudBase(24.19f * 1.8 + 32, 10.0 * 1.8 + 32);
    EXPECT_EQ(r.max_cloudbase, std::trunc(feet * 0.3048 / 10) * 10); // 1730 m
    EXPECT_EQ(r.min_cloudbase, 370);
}

TEST_F(MinMax, ItemsBySelector)
{
    writeMonth(2025, 6, line(10, 10, 0, "T:5.00 Sm2:30.0 CO23:410 Sy5:7.00 Py:300.00 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 1, 10));
    dm->initMinMaxOverPeriodInHours(1, 0, false, true, false);
    const std::pair<int, double> highs[] = {
        {kSelTemperature, 5}, {41, 30}, {100, 410}, {204, 7}, {63, 300}, {kSelWindDirection, 0},
        {kSelAverageWindDirection, 0}, {999, 0}, {-3, 0},
    };
    for (const auto& [sel, value] : highs)
        EXPECT_EQ(dm->get_max_item_converted(sel), value) << sel;
    EXPECT_EQ(dm->get_min_item_converted(kSelAverageWindDirection), 360);
    EXPECT_EQ(dm->get_min_item_converted(kSelWindDirection), 360);
    EXPECT_EQ(dm->get_min_item_converted(999), 0);
    EXPECT_EQ(dm->get_max_item_converted(kSelDailyRain), dm->minMaxCurrent().max_cum_precipitation);
}

TEST_F(MinMax, SyntheticChannelsCountOnlyFromTheirFormulasStart)
{
    const double newest = local(2025, 6, 12, 12, 0);
    writeMinutes(newest, 180, [](int k) {
        return std::string(k == 121 ? "Sy1:99.00 " : k == 120 ? "Sy1:1.00 " : k == 0 ? "Sy1:7.00 " : "Sy1:3.00 ");
    });
    auto dm = makeStore(newest + 10);
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(3, 0, false, true, false).synthetic[0].max, 99);
    synthValidFrom[0] = clock.now() - 2 * 3600 - k2001;
    const MinMaxRecord r = dm->initMinMaxOverPeriodInHours(3, 0, false, true, false);
    EXPECT_EQ(r.synthetic[0].max, 7);
    EXPECT_EQ(r.synthetic[0].min, 1);
    EXPECT_EQ(r.synthetic[0].min_index, 120);
}

TEST_F(MinMax, TheYearSoFarOnNewYearsMorning)
{
    writeMonth(2025, 1, line(1, 1, 0, "T:3.00 ") + line(1, 2, 0, "T:40.00 ", 1) + line(1, 5, 0, "T:-2.00 "));
    auto dm = makeStore(local(2025, 1, 1, 6, 0, 10));
    // Six hours from index 0, converted: the year so far, whatever else is asked.
    const MinMaxRecord year = dm->initMinMaxOverPeriodInHours(6, 0, true, true, false);
    EXPECT_EQ(year.max_temp, 3);
    EXPECT_EQ(year.min_temp, -2);
    // Unconverted, the same period is walked afresh, the synthetic minute counted.
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(6, 0, true, false, false).max_temp, 40);
}

// Months after January: the year so far still reaches back to 1 January
// 00:00, not some minutes later (each month boundary adds an index), and
// takes no minute of the year before.
TEST_F(MinMax, TheYearSoFarInJuneBeginsAtNewYearsMidnight)
{
    writeMonth(2024, 12, line(31, 23, 59, "T:50.00 "));
    writeMonth(2025, 1, line(1, 0, 1, "T:-30.00 ") + line(1, 0, 2, "T:45.00 "));
    writeMonth(2025, 6, line(30, 20, 0, "T:10.00 "));
    auto dm = makeStore(local(2025, 6, 30, 20, 0, 10));
    dm->initAnnualMinMax();
    const MinMaxRecord year = dm->useAnnualMinMax();
    EXPECT_EQ(year.min_temp, -30);
    EXPECT_EQ(year.max_temp, 45);
}

// After every stored sample the year so far takes only the new minutes; the
// result must equal a walk over the whole year. The run crosses a month end,
// a gap that gap filling rebuilds, synthetic repeats and a units change.
TEST_F(MinMax, RunningYearSoFarEqualsAFullWalk)
{
    for (int m = 1; m <= 6; ++m)
        writeMonth(2025, m, line(3, 12, 0, "T:" + std::to_string(m) + ".50 W:4.00 P:" + std::to_string(m) + ".00 "));
    auto dm = makeStore(local(2025, 6, 30, 20, 0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-5, 35);
    double t = local(2025, 6, 30, 20, 1, 15);
    double rain = 10;
    for (int i = 0; i < 90; ++i) {
        Reading r = at(value(rng));
        r.windspeed = std::abs(value(rng));
        r.gust = r.windspeed + 3;
        r.rh = 30 + std::abs(value(rng));
        r.dewpoint = r.temperature - 4;
        r.totalRain = rain += (i % 5 == 0 ? 0.4 : 0);
        r.validation = i % 17 == 3 ? 1 : 4;
        store(*dm, t, r);
        if (i == 40)
            setUnits(1, 1, 1);
        SCOPED_TRACE(i);
        const MinMaxRecord running = dm->useAnnualMinMax();
        expectSameRecord(running, dm->initMinMaxOverPeriodInHours(hoursOfYear(*dm, t), -1, false, true, false));
        if (HasFatalFailure())
            return;
        t += i == 60 ? 50 * 60 : 2 * 60 + (i % 3);
    }
    EXPECT_LT(dm->annualMinMaxFullWalks(), 12);
}

TEST_F(MinMax, OutsizedPeriodsStopAtTheOldestStoredMinute)
{
    writeMonth(2025, 6, line(10, 10, 0, "T:5.00 ") + line(10, 10, 1, "T:6.00 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 1, 10));
    const MinMaxRecord all = dm->initMinMaxOverPeriodInHours(1e9, 0, false, false, false);
    EXPECT_EQ(all.max_temp, 6);
    EXPECT_EQ(all.min_temp, 5);
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(std::numeric_limits<double>::infinity(), 0, false, false, true).max_temp,
              6);
    const MinMaxRecord beyond =
        dm->initMinMaxOverPeriodInHours(1e9, std::numeric_limits<int64_t>::max(), false, false, false);
    EXPECT_EQ(beyond.max_temp, -10000);
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(1e9, -7, false, false, false).max_temp, 6);
    // No hours: the one minute of the period only seeds the rain.
    EXPECT_EQ(dm->initMinMaxOverPeriodInHours(std::nan(""), 0, false, false, false).max_temp, -10000);
}

// A minute whose pressure is the file's stand-in for none (Pr:0.0000) is no
// lowest pressure, and the extremes carry the file's digits, not a float's.
TEST_F(MinMax, AMinuteWithoutPressureSetsNoExtreme)
{
    writeMonth(2025, 6,
               line(10, 10, 0, "T:-3.00 Pr:1024.0060 ") + line(10, 10, 1, "T:-2.00 Pr:0.0000 ")
                   + line(10, 10, 2, "T:-1.10 Pr:1024.5000 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 2, 10));
    const MinMaxRecord r = dm->initMinMaxOverPeriodInHours(3.0 / 60, 0, false, false, false);
    EXPECT_EQ(r.min_pressure, 1024.006);
    EXPECT_EQ(r.max_pressure, 1024.5);
    EXPECT_EQ(r.min_temp, -3.0);
    EXPECT_EQ(r.max_temp, -1.1);
}

// The daily rain's extremes take only days with a reading of the rain
// counter: a period whose newest day has none keeps the older day's figure,
// and a period without any reading has none (the sentinels), never 0.
TEST_F(MinMax, ADayWithoutARainReadingHasNoDailyRain)
{
    // Index 0 is 12 June 12:00: 0..720 are today, 721..2160 the 11th.
    const double newest = local(2025, 6, 12, 12, 0);
    const struct
    {
        const char* name;
        bool rainedTheDayBefore;  // 2 mm on the 11th, its counter read all day
        double lowest, highest;
    } cases[] = {
        {"no rain reading", false, 10000, -10000},
        {"2 mm the day before, no reading today", true, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeMinutes(newest, 2161, [&](int k) {
            if (!c.rainedTheDayBefore || k <= 720)
                return std::string("T:10.00 ");
            return std::string(k > 1440 ? "T:10.00 P:100.00 " : "T:10.00 P:102.00 ");
        });
        auto dm = makeStore(newest + 10);
        const MinMaxRecord r = dm->initMinMaxOverPeriodInHours(36, 0, false, false, false);
        EXPECT_EQ(r.min_cum_precipitation, c.lowest);
        EXPECT_EQ(r.max_cum_precipitation, c.highest);
    }
}
