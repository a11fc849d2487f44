#pragma once
#include <cstdint>

// Local calendar arithmetic of the store in the system time zone (TZ), done
// with the C library so that a whole month of lines converts quickly.
namespace LocalTime {

struct Parts
{
    int year = 1970;
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool dst = false;
};

// The local calendar of a moment (seconds since 1970, cut to whole seconds).
Parts split(double t);
// The moment at which the local calendar reads the given fields; an hour that
// is repeated at the end of daylight-saving time gives one of its two moments.
double join(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Whether daylight-saving time is in force at the moment.
bool isDst(double t);

// Gregorian month and year lengths.
int daysInMonth(int month, int year);
int daysInYear(int year);

// Converts many moments that lie close together (a month of lines) without a
// library call per moment: within one local hour the fields follow directly.
class Splitter
{
public:
    Parts split(int64_t t);

private:
    int64_t m_hourStart = 1;  // moment of local minute 0 second 0 of the cached hour
    int64_t m_hourEnd = 0;
    Parts m_parts;
};
} // namespace LocalTime
