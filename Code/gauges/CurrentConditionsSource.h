#pragma once
// What the current-conditions panel asks of the sample store and of the
// controller. The controller fills it in from its store; tests give their
// own. A member left empty answers as "nothing known": no value, no wind run,
// a reset MinMaxRecord, no redraw.
#include <functional>
#include <optional>

#include "store/MinMaxRecord.h"
#include "store/WindRunData.h"

struct CurrentConditionsSource
{
    std::function<double()> dailyMaxWindSpeedConverted;  // negative: none yet
    // None when the store holds no reading from 3 hours ago.
    std::function<std::optional<double>()> pressure3HoursAgoConverted;
    // Today's wind run by bearing (from today's first minute to the newest,
    // the live vector included) and today's wind run in the user's units.
    std::function<void(WindRunData& data)> todaysWindRunData;
    std::function<double()> dailyWindRun;
    // Today's minima and maxima in the user's units.
    std::function<MinMaxRecord()> minMaxTodayConverted;
    // The controller's redraw hub (force_redraw:gauges:).
    std::function<void(bool all, bool gauges)> forceRedrawAll;
};
