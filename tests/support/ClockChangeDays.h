#pragma once
// Days of 2026 on which the local clock runs in different ways, for the tests
// of what the graphs draw and the export writes on them. A station samples
// every 5 minutes, on a grid of wall-clock minutes (minute % 5 == grid) that
// may move when the clocks change. Each day is a Sunday, the first day of
// its week.
struct ClockChangeDay
{
    const char* what;
    const char* zone;
    int year, month, day;
    int skippedFrom;  // the wall-clock minute of the day where the minutes the clocks skip begin
    int skippedMinutes;  // how many; 0 for none
    int gridBefore, gridAfter;  // the sampling grid before and after the change
};

inline const ClockChangeDay kClockChangeDays[] = {
    {"an ordinary day", "America/Santiago", 2026, 6, 14, 0, 0, 2, 2},
    // 23:59 on the day before is followed by 01:00.
    {"a day without a midnight", "America/Santiago", 2026, 9, 6, 0, 60, 2, 2},
    {"a day without a midnight", "America/Havana", 2026, 3, 8, 0, 60, 2, 2},
    // 01:00-01:59 comes twice; the second pass is sampled on another grid,
    // so that its minutes and the first pass's interleave.
    {"a 25-hour day", "Europe/Dublin", 2026, 10, 25, 0, 0, 0, 2},
    {"a day skipping 02:00", "Africa/Casablanca", 2026, 3, 22, 120, 60, 2, 2},
};
