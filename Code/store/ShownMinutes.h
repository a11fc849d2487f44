#pragma once
#include "store/LocalTime.h"

#include <unordered_map>

namespace LocalTime {

// Whether the local clock shows the minute the fields name (seconds
// ignored): on a day the clocks change, the minutes they skip are none, while
// the index still gives them a place. Walks over many minutes (several
// series over one period) look at each day's length once, and on a day of a
// change at each minute.
class ShownMinutes
{
public:
    bool shows(const Parts& minute);
    // Whether the clocks leave the day of the minute last asked about alone:
    // it shows all its 1440 minutes.
    bool dayIsPlain() const { return !m_dayChangesClock; }

private:
    int m_dayKey = 0;  // the day last asked about
    bool m_dayChangesClock = false;
    std::unordered_map<int, bool> m_days;  // whether each day met changes the clocks
};

}  // namespace LocalTime
