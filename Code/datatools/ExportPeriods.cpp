/*
 * Turns a period keyword into a pair of sample indexes. A period code goes through keyword to its
 * name, and populateQueryTimes works out the local start and end of that period from one reading
 * of the program clock, then asks the store for the index of each. Dates picked by the user go
 * through userRange instead. Nothing is kept between calls, so a result holds for the moment it
 * was asked.
 */
#include "datatools/ExportPeriods.h"

#include "platform/Clock.h"
#include "store/SkyloomDataManager.h"


#include <array>

namespace ExportPeriods {

namespace {

// The position is the period code, so the order is fixed: code 3 gives LASTWEEK.
constexpr std::array<const char*, 10> kKeywords = {"TODAY",     "YESTERDAY", "THISWEEK", "LASTWEEK", "THISMONTH",
                                                   "LASTMONTH", "THISYEAR",  "LASTYEAR", "ALLTIME",  "USER"};

QDateTime at(const QDate& day, int h, int m, int s) { return QDateTime(day, QTime(h, m, s), Qt::LocalTime); }

int64_t atLeastZero(int64_t i) { return i < 0 ? 0 : i; }

} // namespace

QString keyword(int code)
{
    if (code < 0 || code >= int(kKeywords.size()))
        return QString();
    return QString::fromLatin1(kKeywords[size_t(code)]);
}

bool populateQueryTimes(const QString& k, SkyloomDataManager& store, Range* range)
{
    if (!range)
        return false;
    const double clockSeconds = Clock::current().now();
    const QDateTime clockTime = QDateTime::fromMSecsSinceEpoch(qint64(clockSeconds * 1000.0)).toLocalTime();
    QDateTime now = clockTime;
    // The whole minute, used as the end of TODAY, THISMONTH and THISYEAR: 14:37:42 becomes
    // 14:37:00.
    now.setTime(QTime(now.time().hour(), now.time().minute(), 0));
    const QDate today = clockTime.date();
    auto index = [&store](const QDateTime& d) { return store.getIndexFromDate(d); };
    // The latest Sunday (today when today is one): Qt counts Monday 1 .. Sunday 7.
    const QDate sunday = today.addDays(-(today.dayOfWeek() % 7));

    Range r;
    if (k == QLatin1String("TODAY")) {
        r.older = atLeastZero(index(at(today, 0, 1, 0)));
        r.newer = index(now);
    } else if (k == QLatin1String("TODAYSINCE9") || k == QLatin1String("SINCE9AM")) {
        // Before nine the period is still the one that began yesterday: at 08:59 the start is
        // yesterday 09:05, from 09:00 on it is today's.
        const QDate day = clockTime.time().hour() < 9 ? today.addDays(-1) : today;
        r.older = atLeastZero(index(at(day, 9, 5, 0)) - 1);
        r.newer = index(clockTime);
    } else if (k == QLatin1String("YESTERDAY")) {
        const QDate y = today.addDays(-1);
        r.older = index(at(y, 0, 1, 0));
        r.newer = index(at(y, 23, 59, 0)) + 2;
    } else if (k == QLatin1String("THISWEEK")) {
        r.older = index(at(sunday, 0, 1, 0));
        r.newer = index(clockTime);
    } else if (k == QLatin1String("LASTWEEK")) {
        // Three minutes are left out at both ends of the week: it runs from Sunday 00:03 to
        // Saturday 23:57.
        r.older = index(at(sunday.addDays(-7), 0, 0, 0).addSecs(180));
        r.newer = index(at(sunday, 0, 0, 0).addSecs(-180));
    } else if (k == QLatin1String("THISMONTH")) {
        r.older = index(at(QDate(today.year(), today.month(), 1), 0, 1, 0));
        r.newer = index(now);
    } else if (k == QLatin1String("LASTMONTH")) {
        // Stepping back from the first of the month meets no missing day and crosses the year: a
        // day in January 2025 gives 1 December 2024.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        const int last = SkyloomDataManager::getDaysInMonthYear(first.month(), first.year());
        r.older = index(at(first, 0, 1, 0));
        r.newer = index(at(QDate(first.year(), first.month(), last), 23, 59, 59)) + 5;
    } else if (k == QLatin1String("THISYEAR")) {
        r.older = index(at(QDate(today.year(), 1, 1), 0, 1, 0)) - 2;
        r.newer = index(now);
    } else if (k == QLatin1String("LASTYEAR")) {
        r.older = index(at(QDate(today.year() - 1, 1, 1), 0, 1, 0)) - 15;
        r.newer = index(at(QDate(today.year() - 1, 12, 31), 23, 59, 0));
    } else if (k == QLatin1String("ALLTIME")) {
        // From the first minute the store holds: the oldest usable index
        // lies some way inside the oldest month.
        const int64_t first = store.firstStoredIndex();
        // A first index of 0 or less is not used; getOldestIndex takes its place.
        r.older = first > 0 ? first : store.getOldestIndex();
        r.newer = 0;
    } else {
        return false;
    }
    *range = r;
    return true;
}

Range userRange(SkyloomDataManager& store, const QDateTime& from, const QDateTime& to)
{
    // Converted as given, with no clamp and no swap, so `from` has to be the earlier date.
    return Range{store.getIndexFromDate(from), store.getIndexFromDate(to)};
}

} // namespace ExportPeriods
