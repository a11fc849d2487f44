#include "customgraphs/CustomGraphStatsBuckets.h"

#include "StatsGraphFixture.h"
#include "weather/Units.h"

using namespace CustomGraphStatsBuckets;

namespace {

QDateTime localTime(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, mo, d, h, mi)));
}

class CalendarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_zone = TestEnvironment::timeZone();
        TestEnvironment::setTimeZone("Europe/London");
    }
    void TearDown() override { TestEnvironment::restoreTimeZone(m_zone); }

private:
    QByteArray m_zone;
};

} // namespace

// Hour buckets keep to the local wall clock on both daylight-saving days: the
// skipped hour has no bucket and the repeated hour has one, and every other
// hour sits at its own place on the axis. An hour the clocks skip only in part
// (Lord Howe's 30 minutes, Chatham's change at 02:45) keeps its bucket.
TEST_F(CalendarTest, HoursOfADaylightSavingDayAreNeitherDoubledNorShifted)
{
    struct Case
    {
        const char* zone;
        int year, month, day;
        int missingHour;  // -1: none
    } cases[] = {{"Europe/London", 2025, 3, 30, 1},          {"Europe/London", 2025, 10, 26, -1},
                 {"Europe/London", 2025, 10, 27, -1},        {"Europe/Berlin", 2026, 3, 29, 2},
                 {"Australia/Lord_Howe", 2026, 10, 4, -1},   {"Pacific/Chatham", 2026, 9, 27, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.month * 100 + c.day);
        TestEnvironment::setTimeZone(c.zone);
        const QDateTime now = localTime(c.year, c.month, c.day, 14, 30);
        const Period p = anchoredPeriod(0, now);
        ASSERT_EQ(p.first, QDate(c.year, c.month, c.day));
        EXPECT_EQ(p.axisMinutes, 1440);
        std::vector<int> hours;
        for (const Bucket& b : buckets(p, Size::Hour, now)) {
            EXPECT_EQ(b.firstDay, p.first);
            EXPECT_EQ(b.lastDay, p.first);
            EXPECT_EQ(b.offsetMinutes, b.firstMinute);
            EXPECT_EQ(b.lastMinute, b.firstMinute + 59);
            hours.push_back(b.firstMinute / 60);
        }
        std::vector<int> want;
        for (int h = 0; h <= 14; ++h)
            if (h != c.missingHour)
                want.push_back(h);
        EXPECT_EQ(hours, want);
    }
}

TEST_F(CalendarTest, PeriodsStartAtTheLocalCalendar)
{
    struct Case
    {
        int row;
        QDateTime now;
        QDate first, last;
        int divisions;
        Size size;
        std::vector<int64_t> offsets;  // of the buckets up to now, in minutes
    } cases[] = {
        // Wednesday noon: Sunday to Wednesday so far.
        {1, localTime(2025, 10, 29, 12), {2025, 10, 26}, {2025, 11, 1}, 7, Size::Day, {0, 1440, 2880, 4320}},
        // Sunday 00:30: the week has just begun.
        {1, localTime(2025, 11, 2, 0, 30), {2025, 11, 2}, {2025, 11, 8}, 7, Size::Day, {0}},
        {2, localTime(2024, 2, 3, 9), {2024, 2, 1}, {2024, 2, 29}, 29, Size::Day, {0, 1440, 2880}},
        // 15 March: January, February and March so far at their true places.
        {3, localTime(2025, 3, 15, 12), {2025, 1, 1}, {2025, 12, 31}, 12, Size::Month, {0, 31 * 1440, 59 * 1440}},
        {3, localTime(2025, 1, 1, 0), {2025, 1, 1}, {2025, 12, 31}, 12, Size::Month, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        const Period p = anchoredPeriod(c.row, c.now);
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.last, c.last);
        EXPECT_EQ(p.divisions, c.divisions);
        EXPECT_EQ(p.axisMinutes, (c.first.daysTo(c.last) + 1) * 1440);
        std::vector<int64_t> offsets;
        for (const Bucket& b : buckets(p, c.size, c.now))
            offsets.push_back(b.offsetMinutes);
        EXPECT_EQ(offsets, c.offsets);
    }
    EXPECT_EQ(anchoredPeriod(4, localTime(2025, 3, 15, 12)).row, -1);
    EXPECT_TRUE(buckets(anchoredPeriod(4, localTime(2025, 3, 15, 12)), Size::Hour, QDateTime::currentDateTime())
                    .empty());
    // Nothing stored: no bucket.
    EXPECT_TRUE(buckets(anchoredPeriod(0, localTime(2025, 3, 15, 12)), Size::Hour, QDateTime()).empty());
}

TEST(BarLayoutTest, BarsStayBetweenOnePointAndThePlotWidth)
{
    struct Case
    {
        double slot;
        int bars;
        double plot;
        int count;
        double width, lead, gap;
    } cases[] = {
        {64, 3, 600, 3, 16, 6, 2}, {64, 1, 600, 1, 48, 6, 2}, {40, 2, 600, 2, 12, 6, 2},
        // Narrow slots: no margins, and never below one point.
        {9, 3, 100, 3, 3, 0, 0},   {1, 3, 100, 3, 1, 0, 0},
        // A slot wider than the whole plot is cut to the plot.
        {1e6, 1, 300, 1, 300, 6, 2},
        // Nothing to draw in: no bars.
        {0, 3, 600, 0, 0, 0, 0},   {-5, 1, 600, 0, 0, 0, 0}, {64, 3, 0, 0, 0, 0, 0}, {64, 0, 600, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.bars << " " << c.plot);
        const BarLayout b = barLayout(c.slot, c.bars, c.plot);
        EXPECT_EQ(b.count, c.count);
        EXPECT_DOUBLE_EQ(b.width, c.width);
        EXPECT_DOUBLE_EQ(b.lead, c.lead);
        EXPECT_DOUBLE_EQ(b.gap, c.gap);
    }
}

namespace {

void expectFigures(const Figures& f, const StatsGraphFixture::Expected& e, int selector)
{
    ASSERT_EQ(f.present, e.present);
    if (!e.present)
        return;
    EXPECT_NEAR(f.lowest, Units::convert(e.lowest, selector), 0.02);
    EXPECT_NEAR(f.highest, Units::convert(e.highest, selector), 0.02);
    EXPECT_NEAR(f.average, Units::convert(e.average, selector), 0.02);
}

} // namespace

// Every hour of the current week (the 25-hour Sunday, the end of October, an
// empty stretch) reads the figures of its own wall-clock hour.
TEST_F(StatsGraphTest, HourBucketsOfTheWeekReadTheirOwnHour)
{
    Reader reader(manager);
    ASSERT_TRUE(reader.valid());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(StatsGraphFixture::nowSeconds()));
    const Period week = anchoredPeriod(1, now);
    ASSERT_EQ(week.first, QDate(2025, 10, 26));
    int empty = 0;
    for (const Bucket& b : buckets(week, Size::Hour, cache->dateOfIndex(0))) {
        SCOPED_TRACE(b.first().toString(Qt::ISODate).toStdString());
        const int h = b.firstMinute / 60;
        const QDate d = b.firstDay;
        const auto e = StatsGraphFixture::expected(StatsGraphFixture::temperature, d, h * 60, d, h * 60 + 59);
        expectFigures(reader.figuresOf(kSelTemperature, b), e, kSelTemperature);
        empty += e.present ? 0 : 1;
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(empty, 0);  // the stretch of 30 October was met
}

TEST_F(StatsGraphTest, DayAndMonthBucketsReadTheirOwnDaysAndMonths)
{
    Reader reader(manager);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(StatsGraphFixture::nowSeconds()));
    const QDateTime latest = cache->dateOfIndex(0);
    for (const auto& [row, size] : {std::pair{1, Size::Day}, {2, Size::Day}, {3, Size::Month}}) {
        for (const Bucket& b : buckets(anchoredPeriod(row, now), size, latest)) {
            SCOPED_TRACE(b.first().toString(Qt::ISODate).toStdString());
            const QDate first = b.firstDay, last = std::min(b.lastDay, now.date());
            for (int selector : {int(kSelTemperature), int(kSelHumidity)}) {
                auto* q = selector == kSelTemperature ? StatsGraphFixture::temperature : StatsGraphFixture::humidity;
                expectFigures(reader.figuresOf(selector, b), StatsGraphFixture::expected(q, first, 0, last, 1439),
                              selector);
            }
            // Rain total: the largest day total and the mean of the days with
            // a reading of the rain counter (29 October has none: no 0 either).
            double best = 0, sum = 0;
            int days = 0;
            for (QDate d = first; d <= last; d = d.addDays(1)) {
                if (!StatsGraphFixture::expected(StatsGraphFixture::temperature, d, 0, d, 1439).present
                    || !StatsGraphFixture::rainRead(d.month(), d.day()))
                    continue;
                best = std::max(best, StatsGraphFixture::rainOfDay(d));
                sum += StatsGraphFixture::rainOfDay(d);
                ++days;
            }
            const Figures rain = reader.figuresOf(kSelRainTotal, b);
            ASSERT_EQ(rain.present, days > 0);
            if (days) {
                EXPECT_NEAR(rain.highest, Units::convert(best, kSelRainRate), 0.01);
                EXPECT_NEAR(rain.lowest, Units::convert(best, kSelRainRate), 0.01);
                EXPECT_NEAR(rain.average, Units::convert(sum / days, kSelRainRate), 0.01);
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
}
