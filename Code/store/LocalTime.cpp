#include "store/LocalTime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace LocalTime {

namespace {

// localtime_r converts with the zone the C library last loaded, and loads
// none itself; tzset loads it again, which without TZ means a look at
// /etc/localtime each time (what makes mktime slow). The zone is therefore
// loaded at the first conversion and looked at again at most once a second,
// so that a change of the system's zone (or of TZ) is followed while the
// program runs.
void followZone()
{
    static std::atomic<int64_t> nextLook{INT64_MIN};
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    int64_t due = nextLook.load(std::memory_order_relaxed);
    if (now.tv_sec >= due && nextLook.compare_exchange_strong(due, int64_t(now.tv_sec) + 1))
        tzset();
}

// The local calendar of a moment in the zone loaded.
struct tm localFields(int64_t t)
{
    const time_t tt = time_t(t);
    struct tm tmv {};
    localtime_r(&tt, &tmv);
    return tmv;
}

long offsetAt(int64_t t)
{
    return localFields(t).tm_gmtoff;
}

}  // namespace

Parts split(double t)
{
    followZone();
    const struct tm tmv = localFields(int64_t(std::floor(t)));
    Parts p;
    p.year = tmv.tm_year + 1900;
    p.month = tmv.tm_mon + 1;
    p.day = tmv.tm_mday;
    p.hour = tmv.tm_hour;
    p.minute = tmv.tm_min;
    p.second = tmv.tm_sec;
    p.dst = tmv.tm_isdst > 0;
    return p;
}

bool isDst(double t) { return split(t).dst; }

int daysInYear(int year)
{
    const bool leap = (year % 4 == 0) && (year % 400 == 0 || year % 100 != 0);
    return leap ? 366 : 365;
}

int daysInMonth(int month, int year)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && daysInYear(year) == 366)
        return 29;
    return lengths[month - 1];
}

namespace {

// Days from 1970-01-01 to a Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The calendar fields to the minute as a count of minutes, as if every day
// had 1440 of them.
int64_t wallMinutes(const Parts& p)
{
    return daysFromCivil(p.year, p.month, p.day) * 1440 + p.hour * 60 + p.minute;
}

int64_t minutesOfMonth(int year, int month)
{
    return int64_t(daysInMonth(month, year)) * 1440;
}

}  // namespace

double join(int year, int month, int day, int hour, int minute, int second)
{
    // The fields read as if the zone were UTC; the moment is that less the
    // offset in force at it. No zone moves by a day, so the offsets a day
    // either side are those before and after any change near the fields.
    followZone();
    const int64_t wall = daysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 + minute * 60 + second;
    const long before = offsetAt(wall - 86400), after = offsetAt(wall + 86400);
    const int64_t early = wall - before, late = wall - after;
    const struct tm atEarly = localFields(early);
    const struct tm atLate = late == early ? atEarly : localFields(late);
    const bool earlyHolds = atEarly.tm_gmtoff == before, lateHolds = atLate.tm_gmtoff == after;
    // The fields name a moment (in the repeated hour, two: the first pass).
    if (earlyHolds && lateHolds)
        return double(std::min(early, late));
    if (earlyHolds || lateHolds)
        return double(earlyHolds ? early : late);
    // The clocks skip the fields. As mktime does, they are read with the
    // offset of the side of the change that keeps daylight-saving time (in
    // spring the moment as far past the gap as the fields lie into it), and
    // with the offset after the change when both sides or neither keep it
    // (where mktime's choice hangs on its earlier calls).
    if ((atEarly.tm_isdst > 0) != (atLate.tm_isdst > 0))
        return double(atEarly.tm_isdst > 0 ? early : late);
    return double(late);
}

double momentNear(const Parts& p, double near)
{
    double t = std::floor(near / 60.0) * 60.0;
    // Each step moves by the difference of the calendar fields; at most two
    // steps reach the minute unless the clocks skip it.
    for (int step = 0; step < 3; ++step) {
        const int64_t apart = wallMinutes(p) - wallMinutes(split(t));
        if (apart == 0)
            return t;
        t += double(apart) * 60.0;
    }
    return join(p.year, p.month, p.day, p.hour, p.minute, 0);
}

bool repeatsEarlierMinute(double t)
{
    // Walked towards from a day before, the minute's fields are met first at
    // its first pass.
    return momentNear(split(t), t - 86400.0) < std::floor(t / 60.0) * 60.0;
}

MinuteIndex::MinuteIndex(int year, int month, int64_t minuteOfMonth)
    : m_year(year), m_month(month), m_minute(minuteOfMonth)
{}

MinuteIndex::MinuteIndex(const Parts& reference)
    : MinuteIndex(reference.year, reference.month,
                  int64_t(reference.day - 1) * 1440 + reference.hour * 60 + reference.minute)
{}

int64_t MinuteIndex::indexOf(const Parts& p) const
{
    const int64_t minute = int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute;
    const int64_t back = int64_t(m_year - p.year) * 12 + (m_month - p.month);
    if (back < 0)  // a later month
        return std::min<int64_t>(-1, m_minute - minute + back * 44640);
    if (back == 0)
        return m_minute - minute;
    // The months between add their minutes, each boundary beyond the
    // previous month one index more.
    int64_t k = m_minute + (back - 1);
    int y = m_year, m = m_month;
    for (int64_t n = 0; n < back; ++n) {
        if (--m == 0) {
            m = 12;
            --y;
        }
        k += minutesOfMonth(y, m);
    }
    return k - minute;
}

int64_t MinuteIndex::olderBy(int64_t index, int64_t minutes) const
{
    Parts p = partsOf(index);
    int64_t minute = int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute - std::max<int64_t>(minutes, 0);
    while (minute < 0 && p.year > 1) {
        if (--p.month == 0) {
            p.month = 12;
            --p.year;
        }
        minute += minutesOfMonth(p.year, p.month);
    }
    minute = std::max<int64_t>(minute, 0);
    p.day = int(minute / 1440) + 1;
    p.hour = int(minute % 1440 / 60);
    p.minute = int(minute % 60);
    return indexOf(p);
}

Parts MinuteIndex::partsOf(int64_t index) const
{
    int y = m_year, m = m_month;
    int64_t minute;
    if (index <= m_minute) {
        minute = m_minute - std::max<int64_t>(index, 0);
    } else {
        // The previous month starts right after the reference's month; every
        // older one after one extra index, which reads its first minute.
        int64_t newest = m_minute + 1;  // index of the month's last minute
        for (;;) {
            if (--m == 0) {
                m = 12;
                --y;
            }
            const int64_t first = newest + minutesOfMonth(y, m) - 1;  // index of its first minute
            if (index <= first + 1 || y < 1) {
                minute = std::max<int64_t>(first - index, 0);
                break;
            }
            newest = first + 2;
        }
    }
    Parts p;
    p.year = y;
    p.month = m;
    p.day = int(minute / 1440) + 1;
    p.hour = int(minute % 1440 / 60);
    p.minute = int(minute % 60);
    return p;
}

Parts Splitter::split(int64_t t)
{
    if (t >= m_hourStart && t < m_hourEnd) {
        Parts p = m_parts;
        const int64_t into = t - m_hourStart;
        p.minute = int(into / 60);
        p.second = int(into % 60);
        return p;
    }
    Parts p = LocalTime::split(double(t));
    m_parts = p;
    m_hourStart = t - p.minute * 60 - p.second;
    m_hourEnd = m_hourStart + 3600;
    // An hour that the clocks enter or leave part way (zones that change by
    // 30 minutes, like Australia/Lord_Howe) is not one run of 60 minutes:
    // do not cache it.
    const Parts first = LocalTime::split(double(m_hourStart));
    const Parts last = LocalTime::split(double(m_hourEnd - 1));
    if (first.day != p.day || first.hour != p.hour || first.minute != 0 || last.day != p.day
        || last.hour != p.hour || last.minute != 59) {
        m_hourStart = 1;
        m_hourEnd = 0;
    }
    return p;
}

} // namespace LocalTime
