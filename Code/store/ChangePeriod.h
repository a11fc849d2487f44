#pragma once

// The period a change over a period is taken over: it ends now and starts a
// number of hours before (the minute trunc(60 x hours) minutes back), or at
// today's local midnight.
struct ChangePeriod
{
    double hours = 1;
    bool sinceMidnight = false;

    static const ChangePeriod OneHour, ThreeHours, OneDay, SinceMidnight;
    static constexpr ChangePeriod Hours(double h) { return ChangePeriod{h, false}; }
    friend constexpr bool operator==(const ChangePeriod& a, const ChangePeriod& b)
    {
        return a.sinceMidnight == b.sinceMidnight && (a.sinceMidnight || a.hours == b.hours);
    }
    friend constexpr bool operator!=(const ChangePeriod& a, const ChangePeriod& b) { return !(a == b); }
};

inline constexpr ChangePeriod ChangePeriod::OneHour{1, false};
inline constexpr ChangePeriod ChangePeriod::ThreeHours{3, false};
inline constexpr ChangePeriod ChangePeriod::OneDay{24, false};
inline constexpr ChangePeriod ChangePeriod::SinceMidnight{0, true};
