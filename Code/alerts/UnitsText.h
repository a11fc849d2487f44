#pragma once
// The units texts of a DataSelector the rules show (the value's and its
// change per hour) and the places of its figures. The defaults are the
// program's labels and places.
#include <QString>

#include "weather/UnitsLabels.h"

class UnitsText
{
public:
    virtual ~UnitsText() = default;
    virtual QString units(int selector) const { return UnitsLabels::getUnitsString(selector); }
    virtual QString deltaUnits(int selector) const { return UnitsLabels::getUnitsDeltaString(selector); }
    // The places its figures carry.
    virtual int decimals(int selector) const { return UnitsLabels::usualDecimals(selector); }
};
