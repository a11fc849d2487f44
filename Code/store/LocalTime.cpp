#include "store/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace LocalTime {

Parts split(double t)
{
    const time_t tt = time_t(std::floor(t));
    struct tm tmv {};
    localtime_r(&tt, &tmv);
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

double join(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tmv {};
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = minute;
    tmv.tm_sec = second;
    tmv.tm_isdst = -1;
    return double(mktime(&tmv));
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
