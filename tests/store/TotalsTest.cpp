#include "WriteTestSupport.h"

#include "store/HourlyStatsFile.h"

#include "store/WindRunData.h"

#include <cmath>
#include <limits>
#include <numeric>

class Totals : public WriteTest
{
protected:
    // One real line a minute from `hour`:`minute` of day 10, with the given
    // rain totals (NaN: a line without one).
    static std::string rainLines(int hour, int minute, std::initializer_list<double> totals)
    {
        std::string lines;
        for (double total : totals) {
            lines += line(10, hour, minute, std::isnan(total) ? "T:10.00 " : "P:" + std::to_string(total) + " ");
            if (++minute == 60) {
                minute = 0;
                ++hour;
            }
        }
        return lines;
    }
};

TEST_F(Totals, RainOverAPeriodCountsOnlyRisesBelow50mm)
{
    struct Case
    {
        const char* name;
        std::initializer_list<double> totals;
        double rain;
    };
    const Case cases[] = {
        {"a reset adds nothing, the rise after it counts", {10.0, 10.2, 10.2, 0.0, 0.4}, 0.6},
        {"a jump of 60 mm adds nothing", {5.0, 65.0, 65.4}, 0.4},
        {"a jump just under 50 mm counts", {5.0, 54.5}, 49.5},
        {"a minute without a counter value between two readings", {1.0, std::nan(""), 1.5}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(2025, 6, rainLines(10, 0, c.totals));
        const double minutes = double(c.totals.size() - 1);
        auto dm = makeStore(local(2025, 6, 10, 10, int(minutes), 10));
        EXPECT_NEAR(dm->getTotalPrecipitationOverPeriodUnconverted(minutes / 60, 0, false), c.rain, 1e-5);
    }
}

TEST_F(Totals, RainEditsApplyToThePeriodAndTheResultIsInTheUsersUnits)
{
    writeMonth(2025, 6, rainLines(10, 0, {10.0, 10.2, 10.2, 0.0, 0.4}));
    auto dm = makeStore(local(2025, 6, 10, 10, 4, 10));
    QDateTime editFrom, editTo;
    rainEdit = [&](double mm, const QDateTime& from, const QDateTime& to) {
        editFrom = from;
        editTo = to;
        return mm + 25.4;
    };
    setUnits(0, 1, 0);
    EXPECT_NEAR(dm->getTotalPrecipitationOverPeriod(4.0 / 60, 0, false), (0.6 + 25.4) / 25.4, 1e-6);
    EXPECT_EQ(editFrom, date(local(2025, 6, 10, 9, 59))); // the minute before the period seeds it
    EXPECT_EQ(editTo, date(local(2025, 6, 10, 10, 4)));
}

// Today's rain now and as it stood an hour ago, in zones on both sides of
// UTC: yesterday's last hour rained 1 mm, which neither figure holds.
TEST_F(Totals, TodaysRain)
{
    struct Case
    {
        int hour, minute;
        double today, anHourAgo;
    };
    // In the first hour too: 0.5 mm since the minute before midnight by
    // 00:40. An hour ago is today's rain up to that minute (0 before today).
    const Case cases[] = {{0, 40, 0.5, 0}, {1, 30, 1.0, 0.5}, {2, 30, 2.0, 1.0}};
    for (const char* zone : {"Europe/London", "Pacific/Auckland", "America/New_York"}) {
        SCOPED_TRACE(zone);
        TestEnvironment::setTimeZone(zone);
        QDir(Paths::locationFolder()).removeRecursively();
        // The counter: 0 until 23:20 yesterday, 0.5 from then and 1.0 from
        // 23:40; today 1.5 from 00:10, 2.0 from 01:00, 3.0 from 02:00.
        std::string lines;
        for (int m = 23 * 60; m < 24 * 60; ++m)
            lines += line(9, m / 60, m % 60, m < 23 * 60 + 20 ? "P:0.00 " : m < 23 * 60 + 40 ? "P:0.50 " : "P:1.00 ");
        for (int m = 0; m <= 150; ++m) {
            const char* total = m < 10 ? "P:1.00 " : m < 60 ? "P:1.50 " : m < 120 ? "P:2.00 " : "P:3.00 ";
            lines += line(10, m / 60, m % 60, total);
        }
        writeMonth(2025, 6, lines);

        for (const Case c : cases) {
            SCOPED_TRACE(c.hour * 60 + c.minute);
            auto dm = makeStore(local(2025, 6, 10, c.hour, c.minute, 10));
            EXPECT_NEAR(dm->getDailyRainConverted().value_or(-1), c.today, 1e-9);
            EXPECT_NEAR(dm->getDailyRainUnconverted().value_or(-1), c.today, 1e-9);
            EXPECT_NEAR(dm->getDailyRain1HourAgoConverted().value_or(-1), c.anHourAgo, 1e-9);
        }
    }
    TestEnvironment::setTimeZone("Europe/London");

    // With the station's current total: the rain since the newest stored minute is added.
    auto dm = makeStore(local(2025, 6, 10, 1, 30, 10));
    EXPECT_NEAR(dm->getDailyRainWithCurrent(3.5), 1.0 + 1.5, 1e-6);
    setUnits(0, 1, 0);
    EXPECT_NEAR(dm->getDailyRainWithCurrent(3.5), (1.0 + 1.5) / 25.4, 1e-6);
    // Today's rain an hour ago, in inches and turned back to millimetres.
    auto at230 = makeStore(local(2025, 6, 10, 2, 30, 10));
    EXPECT_NEAR(at230->getDailyPrecipitation1HourAgoConverted(), 1.0 / 25.4, 1e-6);
    EXPECT_NEAR(at230->getDailyPrecipitation1HourAgo(), 1.0, 1e-6);
    setUnits(0, 0, 0);
    // No stored minute now (the newest line is 02:30): today's rain alone.
    auto later = makeStore(local(2025, 6, 10, 2, 45, 10));
    EXPECT_NEAR(later->getDailyRainWithCurrent(9.9), *later->getDailyRainConverted(), 1e-9);
}

// A day whose minutes hold no reading of the rain counter (a station without
// a rain gauge) has no rain today, now or an hour ago, not 0; nor has a day
// before its first stored minute.
TEST_F(Totals, TodaysRainWithoutARainReadingIsNone)
{
    std::string lines;
    for (int m = 0; m <= 150; ++m)
        lines += line(10, m / 60, m % 60, "T:10.00 ");
    writeMonth(2025, 6, lines);
    for (const double t :
         {local(2025, 6, 10, 2, 30, 10), local(2025, 6, 10, 0, 40, 10), local(2025, 6, 11, 0, 0, 30)}) {
        auto dm = makeStore(t);
        EXPECT_FALSE(dm->getDailyRainConverted());
        EXPECT_FALSE(dm->getDailyRain1HourAgoConverted());
        EXPECT_EQ(dm->getDailyPrecipitation1HourAgoConverted(), SkyloomDataManager::kNoValue);
    }
}

// Rain the user entered for a day whose minutes hold no reading of the rain
// counter is that day's rain: today's, the last hours' and the last day's
// totals hold it rather than none.
TEST_F(Totals, EditedRainOfADayWithoutACounterReadingIsInItsTotals)
{
    std::string lines;
    for (int m = 0; m <= 150; ++m)
        lines += line(10, m / 60, m % 60, "T:10.00 ");
    writeMonth(2025, 6, lines);
    // A rain edit of 2 mm on 10 June.
    rainEdit = [](double mm, const QDateTime& from, const QDateTime& to) {
        const QDate day(2025, 6, 10);
        return from.date() <= day && day <= to.date() ? mm + 2.0 : mm;
    };
    auto dm = makeStore(local(2025, 6, 10, 2, 30, 10));
    EXPECT_NEAR(dm->getDailyRainConverted().value_or(-1), 2.0, 1e-9);
    EXPECT_NEAR(dm->getTotalPrecipitationOverPeriodIfRead(1, 0).value_or(-1), 2.0, 1e-9);
    EXPECT_NEAR(dm->get24HrRain().value_or(-1), 2.0, 1e-9);
    // A period of another day, without edits, still has none.
    EXPECT_FALSE(dm->getTotalPrecipitationOverPeriodIfRead(12, 3 * 1440));
}

// Today's rain with the station's current total follows the store's rule: the
// current reading is one more minute, and a counter that fell since the
// newest stored minute (or jumped 50 mm) adds nothing.
TEST_F(Totals, TodaysRainWithTheCurrentTotalCountsOnlyARise)
{
    // Five 0.2 mm tips today: the counter goes from 0 to 1.00 by 01:00.
    std::string lines;
    for (int m = 0; m <= 90; ++m) {
        const double total = std::min(5, std::max(0, (m - 30) / 6 + 1)) * 0.2;
        lines += line(10, m / 60, m % 60, "P:" + std::to_string(m < 30 ? 0.0 : total) + " ");
    }
    writeMonth(2025, 6, lines);
    auto dm = makeStore(local(2025, 6, 10, 1, 30, 10));
    ASSERT_NEAR(dm->getDailyRainConverted().value_or(-1), 1.0, 1e-5);
    struct Case
    {
        double current;
        double today;
    };
    for (const Case c : {Case{1.5, 1.5}, Case{1.0, 1.0}, Case{0.0, 1.0}, Case{0.4, 1.0}, Case{60.0, 1.0}}) {
        SCOPED_TRACE(c.current);
        EXPECT_NEAR(dm->getDailyRainWithCurrent(c.current), c.today, 1e-5);
    }
}

// Today's rain by the store's rule: the counter rises to 1.0 mm, falls to 0
// and reaches 0.4 mm, so 1.4 mm have fallen, before and after a restart,
// whatever the station's own rain of today says. At 00:04 on 1 January a
// counter still at yesterday's 0.6 mm gives no rain today, as the hourly
// statistics behind this month's and this year's totals count none.
TEST_F(Totals, TodaysRainOverACounterFallARestartAndNewYear)
{
    auto dm = makeStore(local(2025, 6, 10, 0, 0, 10));
    const struct
    {
        int hour;
        double counter;
    } minutes[] = {{0, 0.0}, {8, 1.0}, {9, 0.0}, {10, 0.4}};
    for (const auto& m : minutes) {
        Reading r;
        r.totalRain = m.counter;
        store(*dm, local(2025, 6, 10, m.hour, 0, 10), r);
    }
    EXPECT_NEAR(dm->getDailyRainWithCurrent(0.4), 1.4, 1e-5);
    EXPECT_NEAR(dm->getDailyRainWithCurrent(0.5), 1.5, 1e-5);
    dm.reset();
    auto restarted = makeStore(local(2025, 6, 10, 10, 1, 10));
    EXPECT_NEAR(restarted->getDailyRainWithCurrent(0.4), 1.4, 1e-5);
    EXPECT_NEAR(restarted->getDailyRainUnconverted().value_or(-1), 1.4, 1e-5);
    restarted.reset();

    std::string december;
    for (int m = 50; m < 60; ++m)
        december += line(31, 23, m, "P:0.60 ");
    writeMonth(2025, 12, december);
    std::string january;
    for (int m = 0; m <= 4; ++m)
        january += line(1, 0, m, "P:0.60 ");
    writeMonth(2026, 1, january);
    auto newYear = makeStore(local(2026, 1, 1, 0, 4, 10));
    EXPECT_NEAR(newYear->getDailyRainWithCurrent(0.6), 0.0, 1e-9);
    std::vector<HourlyStatsLine> hours;
    ASSERT_TRUE(HourlyStatsFile::read(monthPath(2026, 1) + ".hrs", hours));
    ASSERT_FALSE(hours.empty());
    EXPECT_EQ(hours[0].items[HourlyStatsFile::RainOfHour].max, 0.0f);
    // The first rain of the year counts today and in the year's first hour alike.
    Reading first;
    first.totalRain = 0.8;
    store(*newYear, local(2026, 1, 1, 0, 5, 10), first);
    EXPECT_NEAR(newYear->getDailyRainWithCurrent(0.8), 0.2, 1e-5);
    EXPECT_NEAR(newYear->getDailyRainUnconverted().value_or(-1), 0.2, 1e-5);
    ASSERT_TRUE(HourlyStatsFile::read(monthPath(2026, 1) + ".hrs", hours));
    EXPECT_NEAR(hours[0].items[HourlyStatsFile::RainOfHour].max, 0.2, 1e-5);
}

// The remote series of daily rain: each minute's day up to it by today's
// rule (a counter fall adds nothing), and a minute without a reading, or of
// a day without a rain reading up to it, marked as missing rather than 0.
// A day whose only reading of the counter before a minute is yesterday's
// 23:59 (its starting point) has no rain at that minute. In zones on both
// sides of UTC, one index at a time and as a series.
TEST_F(Totals, DailyRainAtAnIndex)
{
    const struct
    {
        int64_t index;
        std::optional<double> rain;
    } cases[] = {
        {30, 1.4},
        {90, 1.0},
        {150, 1.0},
        {60, std::nullopt},
        {0, std::nullopt},
        {631, 0.0},
        {630, std::nullopt},  // 00:00 today, whose day has only yesterday's 23:59 reading up to it
        {2790, std::nullopt},
    };
    for (const char* zone : {"Europe/London", "Pacific/Auckland", "America/New_York"}) {
        SCOPED_TRACE(zone);
        TestEnvironment::setTimeZone(zone);
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(2025, 6,
                   line(8, 12, 0, "T:10.00 ") + line(9, 23, 59, "P:1.00 ") + line(10, 0, 0, "T:10.00 ")
                       + line(10, 8, 0, "P:2.00 ") + line(10, 9, 0, "P:0.00 ") + line(10, 10, 0, "P:0.40 "));
        auto dm = makeStore(local(2025, 6, 10, 10, 30, 10));
        std::vector<int64_t> indexes;
        for (const auto& c : cases)
            indexes.push_back(c.index);
        const std::vector<std::optional<double>> series = dm->getDailyRainSeries(indexes);
        ASSERT_EQ(series.size(), indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
            SCOPED_TRACE(cases[i].index);
            for (const std::optional<double>& rain : {dm->getDailyRainAtIndex(cases[i].index), series[i]}) {
                ASSERT_EQ(rain.has_value(), cases[i].rain.has_value());
                if (rain) {
                    EXPECT_NEAR(*rain, *cases[i].rain, 1e-9);
                }
            }
        }
    }
}

// The wind run counts each sample, real or a repeat, for its own minute and
// the minutes without a sample just before it across a short gap, as the
// hourly statistics do; a filled copy across a longer gap counts for nothing.
TEST_F(Totals, WindRunCountsSamplesAndTheShortGapsBeforeThem)
{
    // 10:01-10:04 filled (a gap of five minutes to 10:05), 10:06-10:59
    // filled (the program was off), then an hour of repeats.
    std::string lines = line(10, 10, 0, "W:12.00 ") + line(10, 10, 5, "W:12.00 ") + line(10, 11, 0, "W:12.00 ");
    for (int m = 1; m <= 60; ++m)
        lines += line(10, 11 + m / 60, m % 60, "W:12.00 ", 1);
    writeMonth(2025, 6, lines);
    auto dm = makeStore(local(2025, 6, 10, 12, 0, 10));
    // 10:01-11:00: 10:05 for five minutes, 11:00 for its own.
    EXPECT_NEAR(dm->getWindRunOverPeriodConverted(1, 60, false), 6 * 0.2, 1e-5);
    EXPECT_NEAR(dm->getWindRunOverPeriodConverted(1, 0, false), 12, 1e-5);
    // Asked to, every minute counts its own wind, copies included.
    EXPECT_NEAR(dm->getWindRunOverPeriodConverted(1, 60, true), 12, 1e-5);
}

TEST_F(Totals, LastKnownRawRainIsTheNewestRealTotalBeforeTheNewest)
{
    writeMonth(2025, 6, line(10, 9, 58, "P:4.00 ") + line(10, 10, 0, "P:5.00 ", 1) + line(10, 10, 5, "P:7.00 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 5, 10));
    EXPECT_DOUBLE_EQ(dm->getLastKnownRawRainInMM(), 4);
    QDir(Paths::locationFolder()).removeRecursively();
    auto empty = makeStore(local(2025, 6, 10, 10, 5, 10));
    EXPECT_DOUBLE_EQ(empty->getLastKnownRawRainInMM(), 0);
}

TEST_F(Totals, TheDaysHighestWindSpeedComesFromTheStatisticsOncePerSample)
{
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    EXPECT_EQ(dm->getDailyMaxWindSpeedConverted(), 0);  // no statistics yet
    int asked = 0;
    dailyStats = [&](int64_t index, int item, double* maximum) {
        EXPECT_EQ(index, 0);
        EXPECT_EQ(item, 6);
        ++asked;
        *maximum = 40;
        return true;
    };
    dm->tellDataManagerUnitsHaveChanged();
    EXPECT_EQ(dm->getDailyMaxWindSpeedConverted(), 40);
    EXPECT_EQ(dm->getDailyMaxWindSpeedConverted(), 40);
    EXPECT_EQ(asked, 1);
    store(*dm, local(2025, 6, 10, 10, 1), Reading());
    EXPECT_EQ(dm->getDailyMaxWindSpeedConverted(), 40);
    EXPECT_EQ(asked, 2);
    setUnits(1, 0, 0);
    EXPECT_EQ(dm->getDailyMaxWindSpeedConverted(), 40);
    EXPECT_EQ(asked, 3);
}

// Today's wind run, its wind run by bearing and its wind rose are those of
// today's stored minutes, from its midnight to index 0, whenever they are
// asked: right after a sample, minutes later, and after the next midnight
// before that day's first sample (no wind run then, and none by bearing).
TEST_F(Totals, TodaysWindRunIsThatOfTodaysStoredMinutes)
{
    // 9 June 23:50-23:59 at 30 km/h from the south; 10 June 00:00-00:09 at
    // 6, 12, ... 60 km/h from the east: 5.5 km.
    std::string lines;
    for (int m = 50; m < 60; ++m)
        lines += line(9, 23, m, "W:30.00 Wd:180 ");
    for (int m = 0; m < 10; ++m)
        lines += line(10, 0, m, "W:" + std::to_string(6 * (m + 1)) + " Wd:90 ");
    writeMonth(2025, 6, lines);
    auto dm = makeStore(local(2025, 6, 10, 0, 9, 10));
    auto check = [&](double km) {
        if (km > 0) {
            EXPECT_NEAR(dm->getDailyWindRun(), dm->convert(km, kSelWindRun), 1e-4);
        } else {
            EXPECT_TRUE(std::isnan(dm->getDailyWindRun()));
        }
        WindRunData data;
        dm->getWindRunData(data, dm->getStartIndexOfToday(), 0, false);
        EXPECT_NEAR(std::accumulate(std::begin(data.windrun_buckets), std::end(data.windrun_buckets), 0.0), km, 1e-4);
        EXPECT_NEAR(data.windrun_buckets[180], 0, 1e-9);
        EXPECT_EQ(dm->getWindRoseData(1).toStdString(),
                  QString::number(dm->convert(km, kSelWindRun), 'f', 1).toStdString() + ',');
    };
    struct Case
    {
        const char* when;
        double t;
        double km;
    };
    const Case cases[] = {
        {"right after the sample", local(2025, 6, 10, 0, 9, 10), 5.5},
        {"five minutes later", local(2025, 6, 10, 0, 14, 50), 5.5},
        {"the next day before its first sample", local(2025, 6, 11, 0, 3, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        clock.set(c.t);
        check(c.km);
    }
    // A sample at 00:15 stands for itself and the five minutes before it.
    Reading r;
    r.windspeed = 12;
    store(*dm, local(2025, 6, 10, 0, 15, 30), r);
    check(5.5 + 6 * 12 / 60.0);
    // In miles, without a new sample.
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("windspeedUnitsMenu"));
    Units::set_units();
    check(5.5 + 6 * 12 / 60.0);
    Defaults::sharedInstance().removeObjectForKey(QStringLiteral("windspeedUnitsMenu"));
}

TEST_F(Totals, OutsizedPeriodsStopAtTheOldestStoredMinute)
{
    // Five minutes of wind at 6, 12, 18, 24 and 30 km/h: a wind run of 1.5 km.
    const double totals[] = {10.0, 10.2, 10.2, 0.0, 0.4};
    std::string lines;
    for (int m = 0; m < 5; ++m)
        lines += line(10, 10, m, "P:" + std::to_string(totals[m]) + " W:" + std::to_string(6 * (m + 1)) + " ");
    writeMonth(2025, 6, lines);
    auto dm = makeStore(local(2025, 6, 10, 10, 4, 10));
    const double whole = dm->getTotalPrecipitationOverPeriodUnconverted(24 * 30, 0, false);
    EXPECT_NEAR(whole, 0.6, 1e-5);
    EXPECT_NEAR(dm->getWindRunOverPeriodConverted(24 * 30, 0, true), 1.5, 1e-6);
    EXPECT_NEAR(dm->getWindRunOverPeriodConverted(2.0 / 60, 0, true), (30 + 24) / 60.0, 1e-6);
    for (double hours : {1e12, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(hours);
        const bool none = std::isnan(hours); // no period at all
        const double expected = none ? dm->getTotalPrecipitationOverPeriodUnconverted(0, 0, false) : whole;
        EXPECT_NEAR(dm->getTotalPrecipitationOverPeriodUnconverted(hours, 0, false), expected, 1e-5);
        const double run = dm->getWindRunOverPeriodConverted(hours, 0, true);
        EXPECT_EQ(std::isnan(run), none);
        if (!none) {
            EXPECT_NEAR(run, 1.5, 1e-6);
        }
    }
    EXPECT_EQ(dm->getTotalPrecipitationOverPeriodUnconverted(1e12, std::numeric_limits<int64_t>::max(), true), 0);
    EXPECT_EQ(dm->getTotalPrecipitationOverPeriodUnconverted(-5, 0, true), 0);
}
