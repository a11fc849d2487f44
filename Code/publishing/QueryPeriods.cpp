/*
 * Turns a period word, a form such as HRSAGO(2), or a pair of dates into a QueryPeriod. resolve()
 * at the end builds a Resolver for one call, which fixes the current moment and sends the text to
 * a branch. Calendar periods go through range(), which asks the store for the indexes of two local
 * moments; the hour forms, ALLTIME and RAINSTORM set indexes without it. Index 0 is the newest
 * minute, so further back means a larger index. Text that can't be used comes back through
 * failure() with an answer instead of a range.
 */
#include "publishing/QueryPeriods.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <optional>

namespace QueryPeriods {
namespace {

const QString kNoRange = QStringLiteral(
    "***Syntax Error - no time range - expecting one of TODAY/YESTERDAY/THISWEEK/THISMONTH/THISYEAR/ALLTIME etc***");
const QString kBadRange = QStringLiteral(
    "***Syntax Error - bad time range - expecting one of TODAY/YESTERDAY/THISWEEK/THISMONTH/THISYEAR/ALLTIME etc***");

// A local moment of a calendar day. A clock time that the day skips (a change
// of daylight saving time) moves forward as the zone does.
QDateTime at(const QDate& day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second), Qt::LocalTime);
}

// The number of a parenthesised period: the text between `open` (which the
// period starts with) and the closing ")". Empty optional: no ")" at the end.
std::optional<QString> argumentOf(const QString& period, qsizetype open)
{
    if (!period.endsWith(QLatin1Char(')')) || period.size() < open + 1)
        return std::nullopt;
    // HRS(6) has 6 characters and `open` is 4, so 6 - 4 - 1 = 1 character is taken, the 6. HRS()
    // gives an empty text, which callers report apart from a missing parenthesis.
    return period.mid(open, period.size() - open - 1);
}

// A decimal number, or 0 for text that is not one.
double decimal(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

// The leading integer of a text (an optional sign, then digits), 0 when it
// has none; saturates far beyond every range checked here.
int64_t leadingInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t v = 0;
    // Stops at the first character that isn't a digit, so 12abc reads as 12. Capping at each digit
    // keeps v * 10 within int64_t however long the text is.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        v = std::min<int64_t>(v * 10 + (text[i].unicode() - '0'), int64_t(1) << 40);
    return negative ? -v : v;
}

// "yyyy-mm-dd" as a date; a day the month does not have runs on into the
// next month. Invalid: not three parts, or a field out of range.
enum class DateText { Ok, BadParts, BadDate };
DateText userDate(const QString& text, QDate* date)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return DateText::BadParts;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY), m = parts[1].toInt(&okM), d = parts[2].toInt(&okD);
    // Day 31 passes in each month because the date is built from the first: 2024-02-31 is 1
    // February plus 30 days, 2 March. `date` is written only on Ok.
    if (!okY || !okM || !okD || y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return DateText::BadDate;
    *date = QDate(y, m, 1).addDays(d - 1);
    return DateText::Ok;
}

// The moment rounded down to its whole second, in local time.
QDateTime wholeSecond(const QDateTime& t)
{
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()).toLocalTime();
}

// The branches share one m_now and m_today, so a request that runs across midnight can't mix two
// days.
class Resolver
{
public:
    // A time in another zone is converted as well as cut to the second, so that the date and hour
    // read later are local. The clamp keeps the month number plus one within the 1 to 12 that
    // QDate needs.
    Resolver(const QDateTime& now, int seasonStartMonth, const PeriodStore& store)
        : m_now(now.time().msec() == 0 && now.timeSpec() == Qt::LocalTime ? now : wholeSecond(now)),
          m_today(m_now.date()), m_seasonStartMonth(std::clamp(seasonStartMonth, 0, 11)), m_store(store)
    {
    }

    // Words match exactly, capitals included. Text that no branch takes ends in userRange(), so a
    // misspelt word is answered there as a missing time range.
    QueryPeriod resolve(const QString& p)
    {
        if (p == u"TODAY")
            return range(at(m_today, 0, 0), m_now, true);
        if (p.startsWith(u"HRS("))
            return hours(p);
        if (p.startsWith(u"DAYSAGO("))
            return daysAgo(p);
        if (p.startsWith(u"HRSAGO("))
            return hoursAgo(p);
        if (p == u"TODAYSINCE9" || p == u"SINCE9AM")
            return since9();
        if (p == u"YESTERDAY")
            return range(at(m_today.addDays(-1), 0, 3), at(m_today.addDays(-1), 23, 57), true);
        if (p == u"LASTWEEK") {
            // On Wednesday 15 May 2024 the week began on Sunday 12 May, so the range is 5 May
            // 00:03 to 11 May 23:57.
            const QDate sunday = startOfWeek();
            return range(at(sunday.addDays(-7), 0, 3), at(sunday.addDays(-1), 23, 57), true);
        }
        if (p == u"LASTMONTH") {
            const QDate first = startOfMonth();
            return range(at(first.addMonths(-1), 0, 1), at(first.addDays(-1), 23, 59), true);
        }
        if (p == u"LASTYEAR")
            return range(at(QDate(m_today.year() - 1, 1, 1), 0, 1), at(QDate(m_today.year() - 1, 12, 31), 23, 59), true);
        if (p == u"LASTSEASON") {
            const QDate start = seasonStart();
            return range(at(start.addYears(-1), 0, 1), at(start.addDays(-1), 23, 59), true);
        }
        if (p == u"THISWEEK")
            return range(at(startOfWeek(), 0, 1), m_now, false);
        if (p == u"THISMONTH")
            return range(at(startOfMonth(), 0, 1), m_now, false);
        if (p == u"THISYEAR") {
            QueryPeriod q = range(at(QDate(m_today.year(), 1, 1), 0, 1), m_now, false);
            q.rainAnnualOffsetFlag = true;
            return q;
        }
        if (p == u"THISSEASON") {
            QueryPeriod q = range(at(seasonStart(), 0, 1), m_now, false);
            q.rainOffsetFlag = true;
            return q;
        }
        if (p == u"ALLTIME") {
            // The newer index keeps its default 0, the newest minute.
            QueryPeriod q;
            q.older_index = m_store.oldestIndex();
            return q;
        }
        if (p == u"RAINSTORM")
            return rainStorm();
        return userRange(p);
    }

private:
    int64_t index(const QDateTime& moment) const
    {
        // The current moment can lie after the newest stored minute, where the store answers below
        // 0; it then counts as the newest minute.
        return std::max<int64_t>(m_store.indexFromDate(moment), 0);
    }

    // A period that begins after the newest stored minute holds no stored
    // minute: its older index is -1.
    QueryPeriod range(const QDateTime& older, const QDateTime& newer, bool timeOnly) const
    {
        QueryPeriod q;
        q.older = older;
        q.newer = newer;
        // The sign is tested before index() would raise it to 0. Otherwise a period wholly after
        // the stored data would seem to hold minute 0; this way the pair is -1 and 0.
        q.older_index = m_store.indexFromDate(older) < 0 ? -1 : index(older);
        q.newer_index = index(newer);
        q.timeOnly = timeOnly;
        return q;
    }

    // Both indexes stay 0, which looks like a usable pair, so callers must ask ok() first.
    // `answer` must not be empty, as ok() tests nothing else.
    static QueryPeriod failure(const QString& answer, const QString& log = QString())
    {
        QueryPeriod q;
        q.answer = answer;
        q.logText = log;
        return q;
    }

    // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0, so a Sunday starts its own
    // week.
    QDate startOfWeek() const { return m_today.addDays(-(m_today.dayOfWeek() % 7)); }  // Sunday
    QDate startOfMonth() const { return QDate(m_today.year(), m_today.month(), 1); }
    QDate seasonStart() const
    {
        // Before the start month is reached, the season began last year: with a setting of 9,
        // March 2024 gives 1 October 2023 and October 2024 gives 1 October 2024.
        const int month = m_seasonStartMonth + 1;
        return QDate(m_today.month() < month ? m_today.year() - 1 : m_today.year(), month, 1);
    }

    QueryPeriod hours(const QString& p) const
    {
        const std::optional<QString> arg = argumentOf(p, 4);
        if (!arg)
            return failure(QStringLiteral("***Syntax Error - no closing parenthesis for HRS() function - expecting HRS(x)***"));
        if (arg->isEmpty())
            return failure(QStringLiteral("***Syntax Error - no number given for HRS() function - expecting HRS(x)***"),
                           QStringLiteral("Error in custom web page when parsing HRS(x) - x must be at least 1 digit"));
        // Text that isn't a number reads as 0 and gives the empty period below, not an error. A
        // "nan" needs the isfinite() test, since both comparisons are false for it.
        const double x = decimal(*arg);
        if (!std::isfinite(x) || x < 0 || x > kMaxHours)
            return failure(QStringLiteral("***Syntax Error - HRS(x) function - x must be in the range of 0 to 999999***"),
                           QStringLiteral("Error in custom web page when parsing HRS(x) - x must be at least 0 and less "
                                          "than 999999"));
        // x hours are the last x times 60 minutes: now and the minutes
        // before it, counted on the clock. No minute at all holds nothing.
        QueryPeriod q;
        q.newer_index = index(m_now);
        // The small addition saves the last minute when floating point leaves the product just
        // under a whole number.
        const int64_t minutes = int64_t(std::trunc(60.0 * x + 1e-9));
        if (minutes <= 0) {
            // An empty period: the older end just newer than the newer one,
            // neither below 0.
            q.older_index = q.newer_index;
            ++q.newer_index;
        } else {
            // Both end minutes count, hence minus 1: HRS(6) is 360 minutes, so from newer index 0
            // with no clock change the older index is 359.
            q.older_index = m_store.indexMinutesBefore(q.newer_index, minutes - 1);
        }
        q.fromOlderMinute = true;
        q.timeOnly = x <= 24;
        return q;
    }

    QueryPeriod daysAgo(const QString& p) const
    {
        const std::optional<QString> arg = argumentOf(p, 8);
        if (!arg)
            return failure(QStringLiteral(
                "***Syntax Error - no closing parenthesis for DAYSAGO() function - expecting DAYSAGO(x)***"));
        if (arg->isEmpty())
            return failure(
                QStringLiteral("***Syntax Error - no number given for DAYSAGO() function - expecting DAYSAGO(x)***"),
                QStringLiteral("Error in custom web page when parsing DAYSAGO(x) - x must be at least 1 digit"));
        // Whole days only: DAYSAGO(2.9) is read as 2, and text without a number as 0, which the
        // range check refuses.
        const int64_t x = leadingInteger(*arg);
        if (x < 1 || x > kMaxDaysAgo)
            return failure(
                QStringLiteral("***Syntax Error - DAYSAGO(x) function - x must be in the range of 1 to 99999***"),
                QStringLiteral("Error in custom web page when parsing DAYSAGO(x) - x must be at least 1 and less than "
                               "99999"));
        const QDate day = m_today.addDays(-x);
        return range(at(day, 0, 3), at(day, 23, 57), true);
    }

    QueryPeriod hoursAgo(const QString& p) const
    {
        const std::optional<QString> arg = argumentOf(p, 7);
        if (!arg)
            return failure(
                QStringLiteral("***Syntax Error - no closing parenthesis for HRSAGO() function - expecting HRSAGO(x)***"));
        if (arg->isEmpty())
            return failure(
                QStringLiteral("***Syntax Error - no number given for HRSAGO() function - expecting HRSAGO(x)***"),
                QStringLiteral("Error in tag when parsing HRSAGO(x) - x must be at least 1 digit"));
        const double x = decimal(*arg);
        if (!std::isfinite(x) || x < 0 || x > kMaxHours)
            return failure(
                QStringLiteral("***Syntax Error - HRSAGO(x) function - x must be in the range of 0 to 999999***"),
                QStringLiteral("Error in tag when parsing HRSAGO(x) - x must be at least 0 and less than 999999"));
        // The one minute x hours ago, not the hour that holds it.
        QueryPeriod q;
        // The minutes serve directly as the index, counted from the newest stored minute and not
        // from m_now: HRSAGO(1.5) is index 90 at both ends.
        q.newer_index = q.older_index = int64_t(60.0 * x);
        q.fromOlderMinute = true;
        q.timeOnly = true;
        return q;
    }

    QueryPeriod since9() const
    {
        // Before 9 o'clock the period reaches back to yesterday morning. From 9:00 to 9:04 its
        // start is still ahead, and range() gives -1 if no stored minute reaches it.
        const QDate day = m_now.time().hour() < 9 ? m_today.addDays(-1) : m_today;
        QueryPeriod q = range(at(day, 9, 5), m_now, true);
        // One index less is one minute later. The test leaves 0 and the empty mark -1 as they are.
        if (q.older_index > 0)
            --q.older_index;
        return q;
    }

    QueryPeriod rainStorm() const
    {
        const QDateTime last = m_store.dateOfLastRainRate();
        // Rain exactly 86400 seconds (24 hours) old still counts; anything older answers N/A.
        if (!last.isValid() || last.secsTo(m_now) > 86400)
            return failure(QStringLiteral("N/A"));
        const QDateTime start = m_store.startOfRainStorm();
        if (!start.isValid())
            return failure(QStringLiteral("N/A"));
        QueryPeriod q;
        // One index more is one minute earlier, so the period starts a minute before the storm and
        // runs to index 0.
        q.older_index = index(start) + 1;
        return q;
    }

    QueryPeriod userRange(const QString& p) const
    {
        const QStringList ends = p.split(QLatin1Char('/'));
        if (ends.size() != 2)
            return failure(kNoRange);
        QDate dates[2];
        const char* const badDate[2] = {"start", "end"};
        for (int i = 0; i < 2; ++i) {
            switch (userDate(ends[i], &dates[i])) {
            case DateText::BadParts:
                return failure(kBadRange);
            case DateText::BadDate:
                return failure(QStringLiteral("***Syntax Error - bad %1 date in user date range - expecting "
                                              "yyyy-mm-dd/yyyy-mm-dd***")
                                   .arg(QLatin1String(badDate[i])));
            case DateText::Ok:
                break;
            }
        }
        const QDate& start = dates[0];
        const QDate& end = dates[1];
        // The end date itself lies outside the range: an end on or before the
        // start leaves nothing to ask about.
        if (end <= start)
            return failure(QStringLiteral("N/A"));
        // For 2024-01-01/2024-02-01 this is 1 January 00:00:01 to 31 January 23:59:01. Days are
        // carried over before the test above, so 2024-02-30/2024-03-01 is 1 March twice and
        // answers N/A.
        return range(at(start, 0, 0, 1), at(end.addDays(-1), 23, 59, 1), false);
    }

    const QDateTime m_now;
    // Initialised from m_now, so it must stay declared after it: members are built in declaration
    // order.
    const QDate m_today;
    const int m_seasonStartMonth;
    const PeriodStore& m_store;
};

} // namespace

QueryPeriod resolve(const QString& period, const QDateTime& now, int seasonStartMonth, const PeriodStore& store)
{
    return Resolver(now, seasonStartMonth, store).resolve(period);
}

} // namespace QueryPeriods
