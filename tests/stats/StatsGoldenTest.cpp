// Golden figures of the statistics on the generated fixture, each worked out
// here from the fixture's own minutes.
#include "StatsFixture.h"

#include "platform/Defaults.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <QFile>
#include <QFileInfo>

namespace {

using namespace StatsFixture;
using Total = StatsManagerThread::Total;

bool valid(const SampleSlot& s) { return s.validation == 4 || s.validation == 16 || s.validation == 1; }
float val(const SampleSlot& s, int key) { return s.value(key, 0); }

struct DayFigures
{
    bool data = false;
    float max = -10000, min = 10000;
    int maxMinute = -1, minMinute = -1;  // minute of the day, first reached
    double average = 0;  // mean of the hours' means
    double rain = 0, windRun = 0, sunshine = 0;
    double hdd = 0, cdd = 0;
};

// The figures of one day from its minutes, the way the hourly statistics
// file defines them: an hour's average is the mean of its readings; rain is the rise of the counter since the previous
// real minute of the month; wind run adds speed / 60 a minute; bright sunshine is solar radiation of at least 70 + 2.1
// x humidity.
DayFigures figuresOf(int y, int mo, int d)
{
    const MonthData& month = months().at(y * 100 + mo);
    DayFigures f;
    double previous = 0;
    bool havePrevious = false;
    for (int64_t i = 0; i < int64_t(d - 1) * 1440; ++i) {
        const SampleSlot& s = month.sampleArray[size_t(i)];
        if (valid(s)) {
            previous = val(s, SampleKey::TotalRain);
            havePrevious = true;
        }
    }
    const SampleSlot* m = day(y, mo, d);
    double sumOfAverages = 0;
    int hours = 0;
    for (int h = 0; h < 24; ++h) {
        double sum = 0;
        int readings = 0;
        for (int mi = 0; mi < 60; ++mi) {
            const SampleSlot& s = m[h * 60 + mi];
            if (!valid(s))
                continue;
            const float t = val(s, SampleKey::Temperature);
            sum += t;
            ++readings;
            f.data = true;
            if (t > f.max) {
                f.max = t;
                f.maxMinute = h * 60 + mi;
            }
            if (t < f.min) {
                f.min = t;
                f.minMinute = h * 60 + mi;
            }
            const float total = val(s, SampleKey::TotalRain);
            if (havePrevious && total >= previous && total - previous < 30)
                f.rain += total - previous;
            previous = total;
            havePrevious = true;
            f.windRun += val(s, SampleKey::Windspeed) / 60.0;
            if (val(s, SampleKey::Solar) >= 70 + 2.1 * val(s, SampleKey::RH))
                f.sunshine += 1.0 / 60.0;
        }
        if (readings) {
            const double mean = sum / readings;
            sumOfAverages += mean;
            ++hours;
            if (mean < 18.33333)
                f.hdd += 18.33333 - mean;
            if (mean > 18.33333)
                f.cdd += mean - 18.33333;
        }
    }
    // Degree days: the mean over the hours read (today's so far).
    if (hours) {
        f.hdd /= hours;
        f.cdd /= hours;
    }
    f.average = hours ? sumOfAverages / hours : 0.0;
    return f;
}

struct Day
{
    int y, mo, d;
};
// Days of every kind: ordinary, rain on its last minute, the daylight-saving
// change, a day without data, a month end with rain on its last minute, the
// year end, and today.
const Day kDays[] = {{2025, 10, 3},  {2025, 10, 15}, {2025, 10, 20}, {2025, 10, 26}, {2025, 10, 31},
                     {2025, 11, 10}, {2025, 11, 30}, {2025, 12, 18}, {2025, 12, 31}, {2026, 1, 1}};

} // namespace

TEST_F(StatsTest, DayFiguresMatchTheMinutes)
{
    for (const Day& x : kDays) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(x.y).arg(x.mo).arg(x.d).toStdString());
        const DayFigures f = figuresOf(x.y, x.mo, x.d);
        const int64_t index = indexOf(at(x.y, x.mo, x.d, 12));
        DailyStatsRecord r;
        ASSERT_TRUE(cache->getDailyStatsAtIndex(index, &r));
        if (!f.data) {
            EXPECT_FALSE(r.hasData());
            EXPECT_EQ(r.items[0].max, -10000.0f);
            EXPECT_EQ(r.items[0].min, 10000.0f);
        } else {
            EXPECT_NEAR(r.items[0].max, f.max, 1e-3);
            EXPECT_NEAR(r.items[0].min, f.min, 1e-3);
            EXPECT_EQ(r.items[0].minute_of_max, f.maxMinute);
            EXPECT_EQ(r.items[0].minute_of_min, f.minMinute);
            EXPECT_NEAR(r.items[0].average, f.average, 2e-3);
        }
        // A day without data has no rain and no sunshine, not 0 of either.
        const std::optional<double> rain = cache->dayTotalIfRead(Total::Rain, index);
        const std::optional<double> sunshine = cache->dayTotalIfRead(Total::Sunshine, index);
        ASSERT_EQ(rain.has_value(), f.data);
        ASSERT_EQ(sunshine.has_value(), f.data);
        if (f.data) {
            EXPECT_NEAR(*rain, f.rain, 1e-3);
            EXPECT_NEAR(*sunshine, f.sunshine, 5e-3);
        }
        EXPECT_NEAR(r.items[StatsItem::kWindRun].max, f.windRun, 0.03);
        // Nor any degree days.
        ASSERT_EQ(cache->getHeatingDegreeDaysForDay(index).has_value(), f.data);
        if (f.data) {
            EXPECT_NEAR(*cache->getHeatingDegreeDaysForDay(index), f.hdd, 1e-3);
            EXPECT_NEAR(*cache->getCoolingDegreeDaysForDay(index), f.cdd, 1e-3);
        }
        // The same day asked at its first and last minute.
        DailyStatsRecord early, late;
        ASSERT_TRUE(cache->getDailyStatsAtIndex(indexOf(at(x.y, x.mo, x.d, 0, 1)), &early));
        if (!(x.y == 2026))
            ASSERT_TRUE(cache->getDailyStatsAtIndex(indexOf(at(x.y, x.mo, x.d, 23, 59)), &late));
        else
            late = early;
        EXPECT_EQ(early.items[0].max, r.items[0].max);
        EXPECT_EQ(late.items[StatsItem::kRain].max, r.items[StatsItem::kRain].max);
    }
}

TEST_F(StatsTest, PeriodTotalsMatchTheMinutesWithAndWithoutEdits)
{
    struct Span
    {
        Day first, last;
    };
    const Span spans[] = {{{2025, 10, 1}, {2025, 10, 31}}, {{2025, 11, 1}, {2025, 11, 30}},
                          {{2025, 10, 14}, {2025, 10, 27}}, {{2025, 12, 1}, {2025, 12, 31}}};
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 11, 12, 18), 4.6, 6.0), -1);
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 10, 26, 9), 3.0, 2.5), -1);
    const std::map<QDate, double> edits = {{QDate(2025, 11, 12), 1.4}, {QDate(2025, 10, 26), -0.5}};
    for (const Span& s : spans) {
        double rainMM = 0, windRun = 0, sunshine = 0, corrected = 0;
        for (QDate d(s.first.y, s.first.mo, s.first.d); d <= QDate(s.last.y, s.last.mo, s.last.d); d = d.addDays(1)) {
            const DayFigures f = figuresOf(d.year(), d.month(), d.day());
            rainMM += f.rain;
            windRun += f.windRun;
            sunshine += f.sunshine;
            corrected += edits.count(d) ? edits.at(d) : 0.0;
        }
        const int64_t newer = indexOf(at(s.last.y, s.last.mo, s.last.d, 23, 59));
        const int64_t older = indexOf(at(s.first.y, s.first.mo, s.first.d, 0, 0));
        SCOPED_TRACE(older);
        double v = 0;
        manager.findTotalInDateRange(&v, 0, 7, newer, older);
        EXPECT_NEAR(v, rainMM + corrected, 1e-3);
        manager.findTotalInDateRange(&v, 0, 13, newer, older);
        EXPECT_NEAR(v, windRun, 0.5);
        manager.findTotalInDateRange(&v, 0, 50, newer, older);
        EXPECT_NEAR(v, sunshine, 0.1);
        // The store's own total over the same minutes (it has no edits here).
        EXPECT_NEAR(store->getTotalPrecipitationOverPeriodUnconverted(double(older - newer) / 60.0, newer, false),
                    rainMM, 1e-3);
    }
}

TEST_F(StatsTest, RainEditsApplyOnceOnEveryPath)
{
    // The edit of the day whose last minute rained, and of the month end.
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 10, 15, 20), 1.2, 2.0), -1);
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 11, 30, 23, 30), 0.8, 1.5), -1);
    struct Values : StoreValueSource
    {
        Values(RainEditList& rain, const StatsManagerThread& cache) : rain(rain), cache(cache) {}
        double rainWithEdits(double mm, int64_t older, int64_t newer) override
        {
            return rain.updateRainWithEdits(mm, cache.dateOfIndex(older), cache.dateOfIndex(newer));
        }
        RainEditList& rain;
        const StatsManagerThread& cache;
    } values(rain, *cache);
    store->setHost(nullptr, &values);
    const struct
    {
        Day day;
        double correction;
    } cases[] = {{{2025, 10, 15}, 0.8}, {{2025, 10, 16}, 0}, {{2025, 11, 30}, 0.7}, {{2025, 12, 1}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.d);
        const DayFigures f = figuresOf(c.day.y, c.day.mo, c.day.d);
        const int64_t noon = indexOf(at(c.day.y, c.day.mo, c.day.d, 12));
        EXPECT_NEAR(cache->dayTotalIfRead(Total::Rain, noon).value_or(NAN), f.rain + c.correction, 1e-3);
        // The day as a span of hours, by the cache and by the store.
        const int64_t newer = indexOf(at(c.day.y, c.day.mo, c.day.d, 23, 59));
        const int64_t older = indexOf(at(c.day.y, c.day.mo, c.day.d, 0, 0));
        EXPECT_NEAR(cache->getTotalPrecipitationOverPeriod(double(older - newer) / 60.0, newer, false).value_or(NAN),
                    f.rain + c.correction, 1e-3);
        EXPECT_NEAR(store->getTotalPrecipitationOverPeriod(double(older - newer) / 60.0, newer, false),
                    f.rain + c.correction, 1e-3);
    }
    // The highest daily rain of October sees the edited 15th (2.4 + 1.0 on the 3rd stays higher).
    double v = 0;
    int64_t index = 0;
    manager.findHighestOrLowestInDateRange(&v, &index, 0, 8, true, indexOf(at(2025, 10, 31, 12)),
                                           indexOf(at(2025, 10, 1, 0, 0)));
    EXPECT_NEAR(v, figuresOf(2025, 10, 3).rain, 1e-3);
    EXPECT_EQ(cache->dateOfIndex(index).date(), QDate(2025, 10, 3));
}

TEST_F(StatsTest, LastRainDateFollowsTheEdits)
{
    double amount = 0;
    QDateTime last = cache->findLastRainDate(&amount);
    EXPECT_EQ(last, at(2025, 12, 31, 0, 1));
    EXPECT_NEAR(amount, figuresOf(2025, 12, 31).rain, 1e-3);
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 12, 31, 12), 0.6, 0.0), -1);
    last = cache->findLastRainDate(&amount);
    // 24 December had 0.4 mm, not more than 0.5; the 5th had 2.2 mm.
    EXPECT_EQ(last, at(2025, 12, 5, 0, 1));
    EXPECT_NEAR(amount, figuresOf(2025, 12, 5).rain, 1e-3);
}

TEST_F(StatsTest, SnowTotalsAndSnowDays)
{
    snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 11, 3, 8), 5), -1);
    snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 12, 20, 23, 50), 10), -1);
    snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 11, 4, 7, 0), 2), -1);
    EXPECT_EQ(snow.getEarliestSnowDate(), at(2025, 11, 3, 0, 1));
    const struct
    {
        Day first, last;
        double total, days;
    } cases[] = {{{2025, 11, 1}, {2025, 11, 30}, 7, 2},
                 {{2025, 11, 4}, {2025, 12, 31}, 12, 2},
                 {{2025, 10, 1}, {2025, 11, 2}, 0, 0}};
    for (const auto& c : cases) {
        const int64_t newer = indexOf(at(c.last.y, c.last.mo, c.last.d, 23, 59));
        const int64_t older = indexOf(at(c.first.y, c.first.mo, c.first.d, 0, 1));
        double total = -1, days = -1;
        manager.findTotalInDateRange(&total, 0, 100, newer, older);
        manager.findTotalInDateRange(&days, 0, 101, newer, older);
        EXPECT_NEAR(total, c.total, 1e-9) << c.first.d;
        EXPECT_EQ(days, c.days) << c.first.d;
    }
}

// A reference changed while the program runs reaches the cache made before:
// 100 degrees away on one side the day counts every hour, on the other none.
TEST_F(StatsTest, DegreeDaysFollowAChangedReference)
{
    const int64_t index = indexOf(at(2025, 12, 18, 12));
    for (const bool heating : {true, false}) {
        const QString key =
            heating ? QStringLiteral("HdegreeDaysRefTemperature") : QStringLiteral("CdegreeDaysRefTemperature");
        const auto degreeDays = [&](double reference) {
            Defaults::sharedInstance().setObject(reference, key);
            return (heating ? cache->getHeatingDegreeDaysForDay(index) : cache->getCoolingDegreeDaysForDay(index))
                .value_or(NAN);
        };
        EXPECT_GT(degreeDays(heating ? 100.0 : -100.0), 50.0) << key.toStdString();
        EXPECT_EQ(degreeDays(heating ? -100.0 : 100.0), 0.0) << key.toStdString();
        // The settings outlive the test: the next tests count with the default references.
        Defaults::sharedInstance().removeObjectForKey(key);
    }
}

TEST_F(StatsTest, DegreeDaysAndDayCountsOverAMonth)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("rainDayValue"));
    // Channel 0 is the temperature, no other channel exists.
    static struct TemperatureOnly final : StatsListsHost
    {
        int channelType(qint64 channel) const override { return channel == 0 ? 1 : -1; }
    } temperatureOnly;
    dayTypes.setHost(&temperatureOnly);
    dayTypes.ruleFinishedBeingEdited(DayTypeList::makeRule(0, 0, 22.0, "Warm"), -1);    // temperature above 22
    dayTypes.ruleFinishedBeingEdited(DayTypeList::makeRule(-101, 1, 250, "Calm"), -1);  // wind run below 250
    double hdd = 0, cdd = 0, rainDays = 0, warm = 0, calm = 0, frost = 0;
    for (QDate d(2025, 10, 1); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
        const DayFigures f = figuresOf(d.year(), d.month(), d.day());
        if (!f.data)
            continue;
        hdd += f.hdd;
        cdd += f.cdd;
        rainDays += f.rain > 1.0 ? 1 : 0;
        warm += f.max > 22 ? 1 : 0;
        calm += f.windRun < 250 ? 1 : 0;
        frost += f.min <= 0 ? 1 : 0;
    }
    const int64_t newer = indexOf(at(2025, 12, 31, 12));
    const int64_t older = indexOf(at(2025, 10, 1, 0, 1));
    EXPECT_GT(frost, 0);
    EXPECT_GT(warm, 0);
    EXPECT_GT(calm, 0);
    double v = 0;
    manager.findTotalInDateRange(&v, 0, 400, newer, older);
    EXPECT_NEAR(v, hdd, 5e-2);
    manager.findTotalInDateRange(&v, 0, 401, newer, older);
    EXPECT_NEAR(v, cdd, 5e-2);
    manager.findTotalInDateRange(&v, 0, 70, newer, older);
    EXPECT_EQ(v, rainDays);
    manager.findTotalInDateRange(&v, 0, 71, newer, older);
    EXPECT_EQ(v, frost);
    manager.findTotalInDateRange(&v, 0, 1000, newer, older);
    EXPECT_EQ(v, warm);
    manager.findTotalInDateRange(&v, 0, 1001, newer, older);
    EXPECT_EQ(v, calm);
    // The day without data counts for neither; a range of it alone finds nothing.
    const int64_t empty = indexOf(at(2025, 11, 10, 12));
    manager.findTotalInDateRange(&v, 0, 1000, empty, empty + 1);
    EXPECT_EQ(v, StatsValue::kNotFound);
}

// The thread's own totals and degree days of a day: the day's figures over
// a day with readings, none over the day without data (never 0).
TEST_F(StatsTest, ATotalOverADayWithoutDataIsNone)
{
    using Answer = std::optional<double> (*)(const StatsManagerThread&, int64_t newer);
    const struct
    {
        const char* name;
        Answer answer;
        double (*expected)(const DayFigures&);
    } cases[] = {
        {"rain",
         [](const StatsManagerThread& c, int64_t newer) { return c.getTotalPrecipitationOverPeriod(24, newer, false); },
         [](const DayFigures& f) { return Units::convert(f.rain, kSelRainRate); }},
        {"wind run",
         [](const StatsManagerThread& c, int64_t newer) { return c.getWindRunOverPeriodConverted(24, newer, false); },
         [](const DayFigures& f) { return Units::convert(f.windRun, kSelWindRun); }},
        {"sunshine",
         [](const StatsManagerThread& c, int64_t newer) { return c.getTotalSunShineHoursOverPeriod(24, newer, false); },
         [](const DayFigures& f) { return f.sunshine; }},
        {"heating degree days",
         [](const StatsManagerThread& c, int64_t newer) { return c.getHeatingDegreeDaysForDay(newer); },
         [](const DayFigures& f) { return f.hdd; }},
        {"cooling degree days",
         [](const StatsManagerThread& c, int64_t newer) { return c.getCoolingDegreeDaysForDay(newer); },
         [](const DayFigures& f) { return f.cdd; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DayFigures read = figuresOf(2025, 11, 9);
        ASSERT_TRUE(read.data);
        const std::optional<double> figure = c.answer(*cache, indexOf(at(2025, 11, 9, 23, 59)));
        ASSERT_TRUE(figure.has_value());
        // The hours' sums are single precision.
        EXPECT_NEAR(*figure, c.expected(read), 1e-2);
        EXPECT_EQ(c.answer(*cache, indexOf(at(2025, 11, 10, 23, 59))), std::nullopt);
    }
}

// Over the day without data every figure is missing: the totals and averages
// -10000, the counts of days and the day searches -1000000; so are the total
// and average of a quantity the service has no such figure of.
TEST_F(StatsTest, AFigureOverADayWithoutDataIsMissing)
{
    const struct
    {
        int64_t type, selector;
        double missing;
    } cases[] = {
        {4, 7, StatsValue::kMissing},    {4, 13, StatsValue::kMissing},   {4, 50, StatsValue::kMissing},
        {4, 17, StatsValue::kMissing},   {4, 70, StatsValue::kNotFound},  {4, 71, StatsValue::kNotFound},
        {4, 400, StatsValue::kNotFound}, {4, 401, StatsValue::kNotFound}, {3, 8, StatsValue::kMissing},
        {3, 13, StatsValue::kMissing},   {1, 8, StatsValue::kNotFound},   {1, 50, StatsValue::kNotFound},
        // Walked minute by minute: the day's minutes hold copies of the reading before it.
        {3, kSelHumidex, StatsValue::kMissing}, {1, kSelApparentTempUS, StatsValue::kNotFound},
        {2, kSelApparentTempAus, StatsValue::kNotFound},
    };
    for (const auto& c : cases) {
        StatsQuery q;
        q.query_type = c.type;
        q.data_selector = c.selector;
        q.older_index = indexOf(at(2025, 11, 10, 0, 5));
        q.newer_index = indexOf(at(2025, 11, 10, 23, 55));
        EXPECT_EQ(manager.handleQuery(q).value, c.missing) << c.type << " " << c.selector;
    }
    // The cloud base's average: none without a temperature; with readings
    // the mean of the hours' own (the fixture's dew point lies 4 C, 7.2 F,
    // under the temperature: 1600 ft all day).
    StatsQuery q;
    q.query_type = 3;
    q.data_selector = kSelCloudBase;
    q.older_index = indexOf(at(2025, 11, 10, 2, 0));
    q.newer_index = indexOf(at(2025, 11, 10, 21, 0));
    EXPECT_EQ(manager.handleQuery(q).value, StatsValue::kMissing);
    q.older_index = indexOf(at(2025, 11, 9, 2, 0));
    q.newer_index = indexOf(at(2025, 11, 9, 21, 0));
    EXPECT_NEAR(manager.handleQuery(q).value, Units::convert(1600, kSelCloudBase), 1);
}

// The first sample after a gap back-fills the minutes before it with copies of
// itself; just after midnight those are yesterday's last minutes, which hold no
// reading of their own: yesterday has no figure of the quantities walked minute
// by minute, while today's is the sample's.
TEST_F(StatsTest, MinutesBackFilledFromAFirstSampleAfterMidnightGiveYesterdayNoFigure)
{
    // Nothing is stored after 1 January 10:00; the next sample comes at 3 January 00:20.
    const double t = LocalTime::join(2026, 1, 3, 0, 20);
    clock.set(t + 5);
    store->loadCurrentMonthData();
    SampleSlot d;
    d.validation = SampleValidation::Real;
    d.setTime(t);
    d.set(SampleKey::Temperature, 30);
    d.set(SampleKey::RH, 70);
    d.set(SampleKey::Windspeed, 5);
    store->sampleCacheWrite(d, 2 * 1440 + 20);
    store->setTimeOfLastGoodSample(0);
    ASSERT_EQ(store->kindAt(40), MinuteKind::Filled);  // 2 January 23:40

    const int64_t yesterdayNewer = indexOf(at(2026, 1, 2, 23, 57)), yesterdayOlder = indexOf(at(2026, 1, 2, 0, 3));
    const int64_t todayOlder = indexOf(at(2026, 1, 3, 0, 0));
    for (const int selector : {kSelHumidex, kSelApparentTempAus, kSelApparentTempUS}) {
        auto ask = [&](int type, int64_t newer, int64_t older) {
            StatsQuery q;
            q.query_type = type;
            q.data_selector = selector;
            q.newer_index = newer;
            q.older_index = older;
            return manager.handleQuery(q).value;
        };
        SCOPED_TRACE(selector);
        EXPECT_EQ(ask(3, yesterdayNewer, yesterdayOlder), StatsValue::kMissing);
        EXPECT_EQ(ask(1, yesterdayNewer, yesterdayOlder), StatsValue::kNotFound);
        EXPECT_EQ(ask(2, yesterdayNewer, yesterdayOlder), StatsValue::kNotFound);
        const double today = ask(3, 0, todayOlder);
        EXPECT_GT(today, 20);
        EXPECT_NEAR(ask(1, 0, todayOlder), today, 0.05);
        EXPECT_NEAR(ask(2, 0, todayOlder), today, 0.05);
    }
}

TEST_F(StatsTest, HighestAndLowestWithTheirTimes)
{
    double v = 0;
    QDateTime when;
    manager.findHighestOrLowest(&v, &when, 0, 1, true);
    EXPECT_FLOAT_EQ(v, 27.5);
    EXPECT_EQ(when, at(2025, 10, 3, 14, 37));
    manager.findHighestOrLowest(&v, &when, 0, 1, false);
    EXPECT_FLOAT_EQ(v, -8.25);
    EXPECT_EQ(when, at(2025, 12, 18, 6, 13));
    manager.findHighestOrLowestThisYear(&v, &when, 0, 1, true);
    EXPECT_FLOAT_EQ(v, 11.75);
    EXPECT_EQ(when, at(2026, 1, 1, 9, 41));
    manager.findHighestOrLowestThisYear(&v, &when, 0, 1, false);
    EXPECT_FLOAT_EQ(v, -6.5);
    EXPECT_EQ(when, at(2026, 1, 1, 3, 7));

    // Ranges that end inside hours and days: the extreme of the hours they touch.
    const struct
    {
        QDateTime newer, older;
    } ranges[] = {{at(2025, 10, 3, 20, 10), at(2025, 10, 3, 10, 50)},
                  {at(2025, 10, 28, 6), at(2025, 10, 2, 23, 30)},
                  {at(2025, 12, 19, 1), at(2025, 10, 26, 3, 30)}};
    for (const auto& r : ranges) {
        float hi = -1e9f, lo = 1e9f;
        QDateTime hiAt, loAt;
        const QDateTime from = r.older.addSecs(-(r.older.time().minute() * 60));
        const QDateTime to = r.newer.addSecs(3600 - r.newer.time().minute() * 60);
        for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
            for (int m = 0; m < 1440; ++m) {
                const QDateTime t = at(d.year(), d.month(), d.day(), m / 60, m % 60);
                if (t < from || t >= to)
                    continue;
                const SampleSlot& s = day(d.year(), d.month(), d.day())[m];
                if (!valid(s))
                    continue;
                // Equal extremes: the newest counts.
                if (val(s, SampleKey::Temperature) >= hi)
                    hi = val(s, SampleKey::Temperature), hiAt = t;
                if (val(s, SampleKey::Temperature) <= lo)
                    lo = val(s, SampleKey::Temperature), loAt = t;
            }
        int64_t index = 0;
        double time = 0;
        manager.findHighestOrLowestInDateRange(&v, &index, 0, 1, true, indexOf(r.newer), indexOf(r.older), &time);
        EXPECT_NEAR(v, hi, 1e-3);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(time)).toString(Qt::ISODate).toStdString(),
                  hiAt.toString(Qt::ISODate).toStdString());
        manager.findHighestOrLowestInDateRange(&v, &index, 0, 1, false, indexOf(r.newer), indexOf(r.older), &time);
        EXPECT_NEAR(v, lo, 1e-3);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(time)).toString(Qt::ISODate).toStdString(),
                  loAt.toString(Qt::ISODate).toStdString());
    }
}

TEST_F(StatsTest, ACorruptHourlyFileIsKeptAsideAndRebuilt)
{
    const QString hrs = store->getNewPathForYear(2025, 11, false) + QStringLiteral(".hrs");
    {
        QFile f(hrs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("V:6\n1\t0\t12.5\tx3\t9.0\n");
    }
    log.clear();
    makeCache();
    EXPECT_TRUE(QFileInfo::exists(hrs + QStringLiteral(".bad")));
    EXPECT_FALSE(log.isEmpty());
    EXPECT_EQ(cache->cachedMonths(), 4);
    const DayFigures f = figuresOf(2025, 11, 12);
    EXPECT_NEAR(cache->dayTotalIfRead(Total::Rain, indexOf(at(2025, 11, 12))).value_or(NAN), f.rain, 1e-3);
    // A month whose data file cannot be read is left out; older months load.
    QFile::remove(hrs);
    QFile::remove(store->getNewPathForYear(2025, 11, false));
    makeCache();
    DailyStatsRecord r;
    EXPECT_TRUE(cache->getDailyStatsAtIndex(indexOf(at(2025, 11, 12)), &r));
    EXPECT_FALSE(r.hasData());
    EXPECT_NEAR(cache->dayTotalIfRead(Total::Rain, indexOf(at(2025, 10, 15))).value_or(NAN),
                figuresOf(2025, 10, 15).rain, 1e-3);
}

TEST_F(StatsTest, QueriesOutsideTheCacheAreBoundedAndAnswered)
{
    const struct
    {
        int64_t type, selector, older, newer;
        bool valid;
    } cases[] = {
        {1, 1, 100, 200, false},                 // reversed
        {2, 1, -50, -5, false},                  // negative and reversed
        {4, 70, INT64_MAX, -5, true},            // huge: bounded by the cache
        {4, 7, INT64_MAX / 2, 0, true},
        {3, 8, INT64_MAX, 0, true},
        {1, 9999, 1000, 0, true},                // a selector without statistics: nothing found
        {9, 1, 1000, 0, false},                  // a query type that does not exist
        {4, 1000 + 5, 100000, 0, true},          // no such day type
    };
    for (const auto& c : cases) {
        StatsQuery q;
        q.query_type = c.type;
        q.data_selector = c.selector;
        q.older_index = c.older;
        q.newer_index = c.newer;
        const StatsQueryReply r = manager.handleQuery(q);
        EXPECT_EQ(r.valid, c.valid) << c.type << " " << c.selector;
        EXPECT_EQ(r.query.data_selector, c.selector);
        EXPECT_TRUE(std::isfinite(r.value));
    }
    StatsQuery reversed;
    reversed.query_type = 1;
    reversed.data_selector = 1;
    reversed.older_index = 100;
    reversed.newer_index = 200;
    EXPECT_EQ(manager.handleQuery(reversed).value, -10000.0);
    // Walks with hours from outside.
    EXPECT_EQ(cache->getTotalPrecipitationOverPeriod(std::nan(""), 0, false), std::nullopt);
    EXPECT_EQ(cache->getTotalPrecipitationOverPeriod(-5, 0, false), std::nullopt);
    EXPECT_GT(cache->getWindRunOverPeriodConverted(1e300, 0, false).value_or(0), 0.0);
    EXPECT_EQ(cache->getAverageOverPeriodInHours(INT64_MAX, 0, false).values[0],
              cache->getAverageOverPeriodInHours(200000, 0, false).values[0]);
}

// The highest daily rain over the last n hours takes every day the hours
// meet, however little of it: a day's rain stood at its total at the day's
// last minute. "Now" is 1 January 10:00, with no rain today; 0.6 mm fell in
// the last minute of 31 December, 2.2 mm on 5 December, 4.6 mm on 12
// November (across a month's end).
TEST_F(StatsTest, TheHighestDailyRainOfHoursTakesEveryDayTheyMeet)
{
    const struct
    {
        int64_t hours;
        double rain;
    } cases[] = {{10, 0.0}, {11, 0.6}, {24, 0.6}, {26 * 24, 0.6}, {27 * 24, 2.2}, {51 * 24, 4.6}};
    for (const auto& c : cases) {
        StatsQuery q;
        q.query_type = 1;
        q.data_selector = 8;
        q.newer_index = 0;
        q.older_index = 60 * c.hours;
        EXPECT_NEAR(manager.handleQuery(q).value, c.rain, 1e-3) << c.hours << " hours";
    }
}

// December of a station whose rain counter was read on some days only: from
// 6 to 20 December it sends none, and on 3 December its counter stands 100 mm
// lower (a reset) and one minute lacks it.
TEST_F(StatsTest, ARainTotalComesFromReadingsOfTheRainCounterOnly)
{
    MonthData december = months().at(202512);
    for (int64_t i = 2 * 1440; i < 20 * 1440; ++i) {
        SampleSlot& s = december.sampleArray[size_t(i)];
        if (i >= 5 * 1440 || i == 2 * 1440 + 12 * 60)
            s.remove(SampleKey::TotalRain);
        else if (i < 3 * 1440)
            s.set(SampleKey::TotalRain, s.values[SampleKey::TotalRain] - 100);
    }
    {
        SkyloomDataManager writer;
        writer.initialiseMonth(at(2025, 12, 1, 0, 1), false);
        *writer.monthData1Dict() = december;
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, 12, true));
    }
    store = std::make_unique<SkyloomDataManager>();
    store->init(0);
    makeCache();
    auto total = [&](const QDateTime& from, const QDateTime& to) {
        StatsQuery q;
        q.query_type = 4;
        q.data_selector = 7;
        q.older_index = indexOf(from);
        q.newer_index = indexOf(to);
        return manager.handleQuery(q).value;
    };
    EXPECT_EQ(total(at(2025, 12, 6, 0, 0), at(2025, 12, 20, 23, 59)), StatsValue::kMissing);
    EXPECT_NEAR(total(at(2025, 12, 1, 0, 0), at(2025, 12, 31, 23, 59)), 2.2 + 0.4 + 0.6, 1e-3);
    // The daily rain's highest, mean and rain days are over the days with a
    // reading: none over the days without, the mean of the 16 others.
    auto figure = [&](int64_t type, int64_t selector, int fromDay, int toDay) {
        StatsQuery q;
        q.query_type = type;
        q.data_selector = selector;
        q.older_index = indexOf(at(2025, 12, fromDay, 0, 0));
        q.newer_index = indexOf(at(2025, 12, toDay, 23, 59));
        return manager.handleQuery(q).value;
    };
    EXPECT_EQ(figure(1, 8, 6, 20), StatsValue::kNotFound);
    EXPECT_EQ(figure(3, 8, 6, 20), StatsValue::kMissing);
    EXPECT_EQ(figure(4, 70, 6, 20), StatsValue::kNotFound);
    EXPECT_NEAR(figure(3, 8, 1, 31), (2.2 + 0.4 + 0.6) / 16, 1e-3);
    EXPECT_EQ(figure(4, 70, 1, 31), 1);  // 5 December, above the 1 mm of a rain day
    // The minute without a reading does not restart the counter from 0.
    EXPECT_EQ(cache->dayTotalIfRead(Total::Rain, indexOf(at(2025, 12, 3))), std::optional<double>(0.0));
    // A day of readings without the rain counter has no rain, not 0.
    EXPECT_EQ(cache->dayTotalIfRead(Total::Rain, indexOf(at(2025, 12, 10))), std::nullopt);
}

// The year so far runs from 1 January 00:01 to the newest stored minute, and
// takes New Year's first hour whatever minute of the hour the newest one is:
// asked after each of an hour of new samples, its wind run and its rain never
// fall.
TEST_F(StatsTest, TheYearsTotalsNeverFallAsSamplesComeIn)
{
    double rainBefore = -1, windRunBefore = -1;
    for (int minute = 1; minute <= 61; ++minute) {
        SCOPED_TRACE(minute);
        clock.set(LocalTime::join(2026, 1, 1, 10, 0, 20) + 60.0 * minute);
        WeatherSample s;
        s.temperature_C = 5;
        s.averageWindspeed_kmh = 12;
        s.rainTotal_mm = 100;  // the counter as the morning left it: no rain
        store->insertSample(s, SampleValidation::Real, true);
        cache->update();
        const int64_t older = indexOf(at(2026, 1, 1, 0, 1));
        double rainNow = 0, windRunNow = 0;
        manager.findTotalInDateRange(&rainNow, 0, 7, 0, older);
        manager.findTotalInDateRange(&windRunNow, 0, 13, 0, older);
        EXPECT_GE(rainNow, rainBefore);
        EXPECT_GE(windRunNow, windRunBefore);
        rainBefore = rainNow;
        windRunBefore = windRunNow;
    }
}
