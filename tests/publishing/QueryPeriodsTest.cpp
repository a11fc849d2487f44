// Period words into sample indexes, with a store whose index is the number of
// whole minutes really elapsed between a moment and now.
#include <gtest/gtest.h>

#include "PublishingTestSupport.h"
#include "publishing/QueryPeriods.h"
#include "support/TestEnvironment.h"

namespace {

// Sets the time zone for one scope. The destructor goes back to Europe/London, not to the zone
// that was set before, so these objects are not meant to be nested.
struct Zone
{
    explicit Zone(const char* tz) { TestEnvironment::setTimeZone(tz); }
    ~Zone() { TestEnvironment::setTimeZone("Europe/London"); }
};

// The text carries no offset, so it is read as local time. The same text is a different moment in
// another zone, and a Zone has to be in place before the call.
QDateTime local(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// A store whose index is the number of whole minutes from a moment to `now`,
// holding five million minutes, with the rain dates a test gives.
class MinuteStore : public PeriodStore
{
public:
    explicit MinuteStore(const QDateTime& now) : now(now) {}
    // secsTo() measures real elapsed time, also across a clock change. Division drops the seconds,
    // so 90 seconds back is index 1, and a moment after now is held at 0 instead of going
    // negative.
    int64_t indexFromDate(const QDateTime& moment) const override { return std::max<int64_t>(0, moment.secsTo(now) / 60); }
    int64_t oldestIndex() const override { return 5000000; }
    QDateTime dateOfLastRainRate() const override { return lastRainRate; }
    QDateTime startOfRainStorm() const override { return stormStart; }

    // Rain dates that a test does not set stay null, and RAINSTORM then answers N/A.
    QDateTime now, lastRainRate, stormStart;
};

class QueryPeriodsTest : public ::testing::Test
{
protected:
    // The store is built from the same now that the period is resolved against; with two different
    // moments the indexes would not match the bounds.
    QueryPeriod resolve(const QString& period, const QDateTime& now, int seasonStartMonth = 0)
    {
        return QueryPeriods::resolve(period, now, seasonStartMonth, MinuteStore(now));
    }
};

// The clock reads 10:00 in each case, but the day is shorter or longer than that. After the spring
// change 9 real hours have passed, 9 x 60 = 540 minutes; after the autumn change 11, which makes
// 660. The June row is the plain day with 600.
TEST_F(QueryPeriodsTest, TodayOnDaylightSavingDaysIsTheRealLengthOfTheDay)
{
    const struct
    {
        const char* zone;
        const char* now;
        int64_t minutes;
    } cases[] = {
        {"Europe/London", "2024-03-31T10:00:00", 540},     // clocks went forward at 01:00
        {"Europe/London", "2024-10-27T10:00:00", 660},     // and back at 02:00
        {"America/New_York", "2024-03-10T10:00:00", 540},
        {"America/New_York", "2024-11-03T10:00:00", 660},
        {"Europe/London", "2024-06-16T10:00:00", 600},
    };
    for (const auto& c : cases) {
        // Must come before local() reads the time and live until the end of the pass, as the
        // checks below also use local time.
        Zone zone(c.zone);
        const QueryPeriod p = resolve(QStringLiteral("TODAY"), local(c.now));
        ASSERT_TRUE(p.ok()) << c.zone << ' ' << c.now;
        EXPECT_EQ(p.older_index, c.minutes) << c.zone << ' ' << c.now;
        EXPECT_EQ(p.newer_index, 0);
        EXPECT_EQ(p.older.time(), QTime(0, 0)) << c.zone << ' ' << c.now;
        EXPECT_TRUE(p.timeOnly);
    }
}

// Finished periods are drawn in at both ends: days and weeks by three minutes, months, years and
// seasons by one. Season months count from 0, so 6 is July: on 15 March 2024 the current season
// began in July 2023, while by 15 August 2024 it is the July of that year.
TEST_F(QueryPeriodsTest, CalendarPeriodsHaveTheirLocalBounds)
{
    const struct
    {
        const char* period;
        const char* now;
        int seasonStart;
        const char* older;
        const char* newer;  // empty: now
        bool timeOnly;
    } cases[] = {
        {"LASTMONTH", "2025-01-15T12:00:00", 0, "2024-12-01T00:01:00", "2024-12-31T23:59:00", true},
        {"LASTYEAR", "2025-01-15T12:00:00", 0, "2024-01-01T00:01:00", "2024-12-31T23:59:00", true},
        {"YESTERDAY", "2024-03-31T10:00:00", 0, "2024-03-30T00:03:00", "2024-03-30T23:57:00", true},
        {"DAYSAGO(1)", "2024-03-31T10:00:00", 0, "2024-03-30T00:03:00", "2024-03-30T23:57:00", true},
        // Wednesday 2024-03-13: last week is Sunday 3 to Saturday 9 March.
        {"LASTWEEK", "2024-03-13T12:00:00", 0, "2024-03-03T00:03:00", "2024-03-09T23:57:00", true},
        {"THISWEEK", "2024-03-13T12:00:00", 0, "2024-03-10T00:01:00", "", false},
        {"THISMONTH", "2024-03-13T12:00:00", 0, "2024-03-01T00:01:00", "", false},
        {"THISYEAR", "2024-03-13T12:00:00", 0, "2024-01-01T00:01:00", "", false},
        {"THISSEASON", "2024-03-15T12:00:00", 6, "2023-07-01T00:01:00", "", false},
        {"THISSEASON", "2024-08-15T12:00:00", 6, "2024-07-01T00:01:00", "", false},
        {"LASTSEASON", "2024-03-15T12:00:00", 6, "2022-07-01T00:01:00", "2023-06-30T23:59:00", true},
        // The end date itself lies outside the range.
        {"2024-1-5/2024-1-6", "2024-03-15T12:00:00", 0, "2024-01-05T00:00:01", "2024-01-05T23:59:01", false},
    };
    for (const auto& c : cases) {
        const QDateTime now = local(c.now);
        const QueryPeriod p = resolve(QString::fromLatin1(c.period), now, c.seasonStart);
        ASSERT_TRUE(p.ok()) << c.period << ": " << p.answer.toStdString();
        const QDateTime newer = *c.newer ? local(c.newer) : now;
        EXPECT_EQ(p.older, local(c.older)) << c.period << ' ' << p.older.toString(Qt::ISODate).toStdString();
        // The older index is compared with the bound the period itself returned, so the two must
        // agree. The newer one is compared with the table, where an empty text means now and so
        // index 0.
        EXPECT_EQ(p.older_index, p.older.secsTo(now) / 60) << c.period;
        EXPECT_EQ(p.newer_index, newer.secsTo(now) / 60) << c.period;
        EXPECT_EQ(p.timeOnly, c.timeOnly) << c.period;
        // The rain offsets belong to the running season and the running year. LASTSEASON and
        // LASTYEAR must leave both flags off.
        EXPECT_EQ(p.rainOffsetFlag, QByteArray(c.period) == "THISSEASON") << c.period;
        EXPECT_EQ(p.rainAnnualOffsetFlag, QByteArray(c.period) == "THISYEAR") << c.period;
    }
}

TEST_F(QueryPeriodsTest, SinceNineStartsAfterNineOFiveTodayOrYesterday)
{
    // 09:02: 09:05 lies ahead, so only the newest sample is left.
    QueryPeriod p = resolve(QStringLiteral("TODAYSINCE9"), local("2024-03-13T09:02:00"));
    EXPECT_EQ(p.older_index, 0);
    EXPECT_EQ(p.newer_index, 0);
    // 08:30: from 09:06 yesterday (23 h 25 min back, less one).
    p = resolve(QStringLiteral("SINCE9AM"), local("2024-03-13T08:30:00"));
    EXPECT_EQ(p.older_index, 23 * 60 + 25 - 1);
    p = resolve(QStringLiteral("TODAYSINCE9"), local("2024-03-13T12:00:00"));
    // From 09:05 to noon is 2 h 55 min, or 175 minutes; less one gives 174, the sample of 09:06.
    EXPECT_EQ(p.older_index, 2 * 60 + 55 - 1);
}

TEST_F(QueryPeriodsTest, HourCountsAreBoundedAndSetTheTimeOnlyFlagUpToADay)
{
    // x hours are now and the x times 60 - 1 minutes before it; none holds
    // nothing.
    const QDateTime now = local("2024-03-13T12:30:00");
    // HRS(1.5) reaches back 1.5 x 60 - 1 = 89 minutes. HRSAGO(2) is the single sample at 120, so
    // both ends are equal. HRS(abc) resolves without an error but to older 0 and newer 1, a range
    // the wrong way round that contains no sample. ALLTIME takes the store's oldest index.
    const struct
    {
        const char* period;
        int64_t older, newer;
        bool timeOnly;
    } cases[] = {
        {"HRS(24)", 1439, 0, true},    {"HRS(30)", 1799, 0, false},    {"HRS(1.5)", 89, 0, true},
        {"HRS(1)", 59, 0, true},       {"HRS(abc)", 0, 1, true},       {"HRSAGO(0)", 0, 0, true},
        {"HRSAGO(2)", 120, 120, true}, {"ALLTIME", 5000000, 0, false},
    };
    for (const auto& c : cases) {
        const QueryPeriod p = resolve(QString::fromLatin1(c.period), now);
        ASSERT_TRUE(p.ok()) << c.period;
        EXPECT_EQ(p.older_index, c.older) << c.period;
        EXPECT_EQ(p.newer_index, c.newer) << c.period;
        EXPECT_EQ(p.timeOnly, c.timeOnly) << c.period;
    }
}

TEST_F(QueryPeriodsTest, UnusablePeriodsAnswerWithATextAndLogOnlyTheirOwn)
{
    const QDateTime now = local("2024-03-13T12:00:00");
    // The last column separates two kinds of refusal. A missing or out-of-range number also leaves
    // a text for the log; a missing parenthesis, an unreadable date or an empty range just
    // answers. A lone date has no slash and so is not taken as a range, and equal dates are empty
    // because the end date is excluded.
    const struct
    {
        const char* period;
        const char* answerPart;
        bool logged;
    } cases[] = {
        {"HRS(5", "no closing parenthesis for HRS()", false},
        {"HRS()", "no number given for HRS()", true},
        {"HRS(-1)", "HRS(x) function - x must be in the range", true},
        {"HRS(99999999999)", "HRS(x) function - x must be in the range", true},
        {"HRS(inf)", "HRS(x) function - x must be in the range", true},
        {"DAYSAGO(0)", "DAYSAGO(x) function - x must be in the range of 1 to 99999", true},
        {"DAYSAGO(100000)", "DAYSAGO(x) function - x must be in the range of 1 to 99999", true},
        {"DAYSAGO()", "no number given for DAYSAGO()", true},
        {"HRSAGO(-1)", "HRSAGO(x) function - x must be in the range of 0 to 999999", true},
        {"HRSAGO(7", "no closing parenthesis for HRSAGO()", false},
        {"TODY", "no time range", false},
        {"2024-01-05", "no time range", false},
        {"2024-01/2024-02-01", "bad time range", false},
        {"24-01-05/2024-01-06", "bad start date", false},
        {"2024-01-05/2024-13-06", "bad end date", false},
        // An empty or inverted range has nothing to answer.
        {"2024-02-01/2024-01-01", "N/A", false},
        {"2024-01-05/2024-01-05", "N/A", false},
        {"RAINSTORM", "N/A", false},
    };
    for (const auto& c : cases) {
        const QueryPeriod p = resolve(QString::fromLatin1(c.period), now);
        EXPECT_FALSE(p.ok()) << c.period;
        // A part is compared, since the answer may carry more text around it.
        EXPECT_TRUE(p.answer.contains(QString::fromLatin1(c.answerPart))) << c.period << ": " << p.answer.toStdString();
        EXPECT_EQ(!p.logText.isEmpty(), c.logged) << c.period;
    }
}

// The storm began 3 hours ago, which is 180 minutes, and the expected index is 181: the range
// opens one minute before the recorded start.
TEST_F(QueryPeriodsTest, RainStormRunsFromItsFirstRainMinute)
{
    const QDateTime now = local("2024-03-13T12:00:00");
    MinuteStore store(now);
    store.lastRainRate = now.addSecs(-600);
    store.stormStart = now.addSecs(-3 * 3600);
    QueryPeriod p = QueryPeriods::resolve(QStringLiteral("RAINSTORM"), now, 0, store);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.older_index, 181);
    EXPECT_EQ(p.newer_index, 0);
    // Rain more than a day ago: no storm.
    store.lastRainRate = now.addSecs(-86401);
    // The storm start is still set here, so it is the age of the last rain, one second past 24
    // hours, that rules the storm out.
    EXPECT_EQ(QueryPeriods::resolve(QStringLiteral("RAINSTORM"), now, 0, store).answer, QStringLiteral("N/A"));
}

} // namespace
