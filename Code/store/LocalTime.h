#pragma once
#include <cstdint>

// Local calendar arithmetic of the store in the system time zone (TZ), done
// with the C library's localtime_r, whose zone is loaded once and looked at
// again at most once a second: a conversion never reads the zone afresh.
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
// The moment at which the local calendar reads the given fields, as mktime
// gives it: an hour that is repeated at the end of daylight-saving time gives
// its first pass; fields the clocks skip are read with the offset of one side
// of the change (see the definition).
double join(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Whether daylight-saving time is in force at the moment.
bool isDst(double t);
// Whether the local clock showed the minute of `t` once before: `t` lies in
// the second pass of the hour (or two) the clocks repeat when they go back.
bool repeatsEarlierMinute(double t);

// Gregorian month and year lengths.
int daysInMonth(int month, int year);
int daysInYear(int year);

// The moment at which the local calendar reads the fields of `p` (seconds
// ignored), taken nearest to `near`: in the hour that is repeated when
// daylight-saving time ends, the pass closer to `near`. A minute the clocks
// skip has no moment; it gives the C library's reading of the fields (the
// moment as far past the gap as the minute lies into it).
double momentNear(const Parts& p, double near);

// The sample index: local wall-clock minutes counted back from the minute of
// a reference (index 0), with one extra index at each month boundary beyond
// the previous month, which repeats the first minute of the older month. A
// minute's index therefore depends on its calendar fields only: a day holds
// 1440 indexes whatever its length, the hour the clocks skip keeps indexes
// without minutes, and the repeated hour falls on the same indexes twice.
class MinuteIndex
{
public:
    // Index 0 is the minute of the month `minuteOfMonth` ((day - 1) x 1440 +
    // hour x 60 + minute) of `month` of `year`.
    MinuteIndex(int year, int month, int64_t minuteOfMonth);
    explicit MinuteIndex(const Parts& reference);

    // The index of the minute the fields name (seconds ignored); below 0 for
    // a minute after the reference.
    int64_t indexOf(const Parts& p) const;
    // The calendar fields of the minute an index addresses (index 0 and below:
    // the reference minute).
    Parts partsOf(int64_t index) const;
    // The index of the minute `minutes` wall-clock minutes before the one
    // `index` addresses (never before the year 1).
    int64_t olderBy(int64_t index, int64_t minutes) const;

private:
    int m_year;
    int m_month;
    int64_t m_minute;
};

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
