#pragma once
#include "gauges/CustomGaugeSources.h"

#include <QString>

// What a custom gauge view needs of the window that owns it (the gauge
// window, which both copies of a gauge share). Tests give their own.
class CustomGaugeOwner
{
public:
    virtual ~CustomGaugeOwner() = default;
    // Where the gauge's values come from (the plug-in host, the store and
    // today's statistics through the controller).
    virtual const CustomGaugeSources& gaugeSources() const = 0;
    // The gauge's name, for log lines.
    virtual QString name() const = 0;
    // true clears the manual-range warning, false shows it.
    virtual void setDailyRangeText(bool fits) = 0;
    virtual void endResize() {}
    virtual void cloneMe() {}
    virtual void deleteMe() {}
    virtual void resizeAll() {}
};
