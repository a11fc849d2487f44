#pragma once
#include "store/LocalTime.h"

namespace LocalTime {

// Whether the local clock shows the minute the fields name (seconds
// ignored): on a day the clocks change, the minutes they skip are none, while
// the index still gives them a place. A walk over many minutes asks once a
// day for the day's length, and on a day of a change once a minute.
class ShownMinutes
{
public:
    bool shows(const Parts& minute);

private:
    int m_dayKey = 0;  // the day whose length was last looked at
    bool m_dayChangesClock = false;
};

}  // namespace LocalTime
