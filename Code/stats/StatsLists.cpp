/*
 * Turns the user's lists of rain corrections, snowfalls and day types into numbers for the
 * statistics. Each list checks an entry in readable. The rain and snow lists also sort their
 * entries, and rulesChanged boils the stored maps down to a small vector of instants and amounts,
 * which the range and day queries scan under a read lock. Day types keep no such vector: their
 * getters look a rule up by index. Entries store dates as seconds since 2001, while the vectors
 * hold seconds since 1970.
 */
#include "stats/StatsLists.h"

#include "platform/Diagnostics.h"
#include "station/ChannelInterface.h"
#include "store/LocalTime.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing key, text that is no number, NaN and infinity all come back as 0.0, so one odd value
// cannot turn a whole total into NaN.
double number(const QVariantMap& m, const char* key)
{
    bool ok = false;
    const double v = m.value(QString::fromLatin1(key)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double dateOf(const QVariantMap& m) { return number(m, "date"); }

// A value that is present and reads as a number must be a finite one.
bool finiteIfNumber(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid())
        return true;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that is no number passes here and later counts as 0 through number(); only NaN and
    // infinity are refused.
    return !ok || std::isfinite(d);
}

// The date of an entry must be a number within the calendar the store covers.
bool dateReadable(const QVariantMap& m)
{
    bool ok = false;
    const double d = m.value(QStringLiteral("date")).toDouble(&ok);
    return ok && ReferenceDate::storable(d);
}

double seconds(const QDateTime& d) { return double(d.toMSecsSinceEpoch()) / 1000.0; }

// Compares calendar parts and not a difference in seconds, because a local day has 23 or 25 hours
// when the clocks change.
bool sameLocalDay(double a1970, double b1970)
{
    const LocalTime::Parts a = LocalTime::split(a1970), b = LocalTime::split(b1970);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace

// ------------------------------------------------------------------ rain

RainEditList::RainEditList()
    : StatsEditList(QStringLiteral("RainEditList.plist"), QStringLiteral("ERROR: Could not create Rain Edit List file."))
{
}

QVariantMap RainEditList::makeEdit(const QDateTime& date, std::optional<double> actualMM,
                                   std::optional<double> editedMM)
{
    QVariantMap m{{QStringLiteral("date"), ReferenceDate::fromDate(date)}};
    if (actualMM)
        m.insert(QStringLiteral("actualValue"), *actualMM);
    if (editedMM)
        m.insert(QStringLiteral("editedValue"), *editedMM);
    return m;
}

bool RainEditList::readable(const QVariantMap& m) const
{
    return dateReadable(m) && finiteIfNumber(m, "actualValue") && finiteIfNumber(m, "editedValue");
}

void RainEditList::sortRules(QVariantList& rules) const
{
    std::stable_sort(rules.begin(), rules.end(),
                     [](const QVariant& a, const QVariant& b) { return dateOf(a.toMap()) < dateOf(b.toMap()); });
}

// Takes no lock itself although the queries read m_edits under m_lock, so whoever calls it has to
// keep those readers out.
void RainEditList::rulesChanged()
{
    m_edits.clear();
    for (const QVariant& v : m_rules) {
        const QVariantMap m = v.toMap();
        // An edit is kept as a difference: 12 mm recorded and 15 mm edited give +3, 12 edited to 0
        // gives -12.
        m_edits.push_back({dateOf(m) + ReferenceDate::kFrom1970, number(m, "editedValue") - number(m, "actualValue")});
    }
}

double RainEditList::updateRainWithEdits(double total, const QDateTime& start, const QDateTime& end) const
{
    if (!start.isValid() || !end.isValid())
        return total;
    // Whole local days are covered, so an edit dated 15:00 still counts for a span that ends at
    // 09:00 that day.
    const double lower = ReferenceDate::localDayAt(start, 0, 0, 1);
    const double upper = ReferenceDate::localDayAt(end, 23, 59, 59);
    QReadLocker locker(&m_lock);
    for (const Edit& e : m_edits)
        if (e.t >= lower && e.t <= upper)
            total += e.difference;
    return total;
}

bool RainEditList::hasEditForDay(const QDateTime& date) const
{
    QReadLocker locker(&m_lock);
    return std::any_of(m_edits.begin(), m_edits.end(), [&](const Edit& e) { return sameLocalDay(e.t, seconds(date)); });
}

// ------------------------------------------------------------------ snow

SnowEditList::SnowEditList()
    : StatsEditList(QStringLiteral("SnowEditList.plist"), QStringLiteral("ERROR: Could not create Snow Data file."))
{
}

QVariantMap SnowEditList::makeEntry(const QDateTime& date, double mm)
{
    return {{QStringLiteral("date"), ReferenceDate::fromDate(date)}, {QStringLiteral("val"), mm}};
}

bool SnowEditList::readable(const QVariantMap& m) const
{
    return dateReadable(m) && finiteIfNumber(m, "val");
}

void SnowEditList::sortRules(QVariantList& rules) const
{
    // Newest first, the reverse of the rain list; getEarliestSnowDate relies on the oldest entry
    // being the last.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const QVariant& a, const QVariant& b) { return dateOf(a.toMap()) > dateOf(b.toMap()); });
}

void SnowEditList::rulesChanged()
{
    m_entries.clear();
    for (const QVariant& v : m_rules) {
        const QVariantMap m = v.toMap();
        m_entries.push_back({dateOf(m) + ReferenceDate::kFrom1970, number(m, "val")});
    }
}

double SnowEditList::updateSnowWithEdits(double total, const QDateTime& start, const QDateTime& end) const
{
    if (!start.isValid() || !end.isValid())
        return total;
    QDateTime s = start, e = end;
    // 3 March 00:01 to 4 March 00:01 becomes 3 March 01:01 to 23:01, so snow dated 4 March stays
    // out. Equal dates are not moved, since that could put the end on the day before the start.
    if (s != e) {
        s = s.addSecs(3600);
        e = e.addSecs(-3600);
    }
    const double lower = ReferenceDate::localDayAt(s, 0, 0, 1);
    const double upper = ReferenceDate::localDayAt(e, 23, 59, 59);
    QReadLocker locker(&m_lock);
    for (const Entry& x : m_entries)
        if (x.t >= lower && x.t <= upper)
            total += x.mm;
    return total;
}

QDateTime SnowEditList::getEarliestSnowDate() const
{
    QReadLocker locker(&m_lock);
    if (m_entries.empty())
        return QDateTime();
    // The last entry is the oldest; its own time of day is dropped in favour of 00:01.
    const LocalTime::Parts p = LocalTime::split(m_entries.back().t);
    return QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(p.year, p.month, p.day, 0, 1, 0)));
}

bool SnowEditList::hasEntryForDay(const QDateTime& date) const
{
    QReadLocker locker(&m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& x) { return sameLocalDay(x.t, seconds(date)); });
}

// ------------------------------------------------------------------ day types

DayTypeList::DayTypeList()
    : StatsEditList(QStringLiteral("DayTypeList.plist"), QStringLiteral("ERROR: Could not create Day Types file."))
{
}

QVariantMap DayTypeList::makeRule(qint64 channel, int op, double value, const QString& title)
{
    return {{QStringLiteral("channel"), channel},
            {QStringLiteral("operator"), qint64(op)},
            {QStringLiteral("val"), value},
            {QStringLiteral("day_title"), title}};
}

bool DayTypeList::readable(const QVariantMap& m) const
{
    // The channel is a whole channel index; the operator a row of its menu
    // (0 above, 1 below).
    bool ok = false;
    const double channel = m.value(QStringLiteral("channel")).toDouble(&ok);
    // A channel of 12.5 is refused, and the bound keeps the later conversion to an integer in
    // range. Negative channels pass because -100 and -101 are in use.
    if (!ok || !std::isfinite(channel) || channel != std::trunc(channel) || std::fabs(channel) > 1.0e9)
        return false;
    const double op = m.value(QStringLiteral("operator")).toDouble(&ok);
    if (!ok || (op != 0.0 && op != 1.0))
        return false;
    return finiteIfNumber(m, "val");
}

// The index arrives as 64 bits, so this test has to come before the getters narrow it with int(n).
bool DayTypeList::inRange(int64_t n, const char* what) const
{
    const int c = count();
    if (n >= 0 && n < c)
        return true;
    SL_DIAG(QStringLiteral("Error in [DayTypeWindowController %1] - invalid index - was %2, max is %3")
                .arg(QString::fromLatin1(what))
                .arg(n)
                .arg(c));
    return false;
}

int DayTypeList::getStatsType(int64_t n) const
{
    if (!inRange(n, "getStatsType"))
        return -1;
    // The three special codes are settled before the host is asked, so they work without one.
    // Other negative channels, and ordinary ones while there is no host, give -1.
    const qint64 channel = rule(int(n)).value(QStringLiteral("channel")).toLongLong();
    if (channel == -101)
        return 53;
    if (channel == -100)
        return 9;
    if (channel == 501)
        return 3;
    if (channel < 0 || !host())
        return -1;
    const int type = host()->channelType(channel);
    return type < 0 ? -1 : ChannelInterface::convertFromChannelTypeToStatsType(ChannelType(type));
}

int DayTypeList::getOperation(int64_t n) const
{
    if (!inRange(n, "getOperation"))
        return -1;
    return int(rule(int(n)).value(QStringLiteral("operator")).toLongLong());
}

double DayTypeList::getValue(int64_t n) const
{
    // This 0 looks like a real threshold of 0; StatsManager::dayTypeCount therefore checks
    // getStatsType first, which gives -1 for a bad index.
    if (!inRange(n, "getValue"))
        return 0;
    return number(rule(int(n)), "val");
}

QString DayTypeList::getDayTypeString(int64_t n) const
{
    if (!inRange(n, "getDayTypeString"))
        return QString();
    return rule(int(n)).value(QStringLiteral("day_title")).toString();
}
