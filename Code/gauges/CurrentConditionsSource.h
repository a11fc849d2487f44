#pragma once
// What the current-conditions panel asks of the sample store and of the
// controller. The controller answers from its store; tests give their own.
// Each method's own body answers "nothing known": no value (NaN), no wind
// run, a reset MinMaxRecord, no day, no redraw.
#include <QDate>

#include <limits>
#include <optional>

#include "store/MinMaxRecord.h"
#include "store/WindRunData.h"

class CurrentConditionsSource
{
public:
    virtual ~CurrentConditionsSource() = default;
    // Negative or NaN: none yet.
    virtual double dailyMaxWindSpeedConverted() const { return std::numeric_limits<double>::quiet_NaN(); }
    // None when the store holds no reading from 3 hours ago.
    virtual std::optional<double> pressure3HoursAgoConverted() const { return std::nullopt; }
    // Today's wind run by bearing (from today's first minute to the newest,
    // the live vector included) and today's wind run in the user's units.
    virtual void todaysWindRunData(WindRunData& /*data*/) const {}
    virtual double dailyWindRun() const { return std::numeric_limits<double>::quiet_NaN(); }
    // Today's minima and maxima in the user's units.
    virtual MinMaxRecord minMaxTodayConverted() const { return MinMaxRecord{}; }
    // The local calendar day those belong to (the store's today).
    virtual QDate today() const { return QDate(); }
    // The controller's redraw hub (force_redraw:gauges:).
    virtual void forceRedrawAll(bool /*all*/, bool /*gauges*/) const {}
};
