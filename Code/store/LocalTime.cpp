#include "store/LocalTime.h"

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
