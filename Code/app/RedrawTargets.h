#pragma once
// The displays and managers the redraw hub, the history moves and the
// preferences' sliders reach in other parts of the program.

#include <cstdint>

// Each default body is what happens while no part answers: nothing is
// redrawn or set, and there are no rules.
class RedrawTargets
{
public:
    virtual ~RedrawTargets() = default;

    // The redraw hub: every display, then (with `stats`) the statistics
    // windows and lists; `gauges` redraws the custom gauges' dials too.
    virtual void forceRedraw(bool /*stats*/, bool /*gauges*/) {}

    virtual void customGraphsForceRedraw() {}
    virtual void customGraphsSetScrollIndex(int64_t /*index*/) {}
    virtual void imageryForceRedraw() {}
    virtual void statsDoStats() {}
    virtual void rainEditKickBrowser() {}
    virtual void snowEditKickBrowser() {}
    virtual void noaaDoStatsOnUpdate() {}
    virtual void noaaUnitsChanged() {}
    // The rules' count, and the custom alert checker told it.
    virtual int getRulesArrayCount() { return 0; }
    virtual void alertsSetNumberOfRules(int /*count*/) {}
    // Preferences: the span slider (0-4), the smoothing slider and its
    // number field.
    virtual void scaleSliderOut(int /*position*/) {}
    virtual void filterOutlet(double /*slider*/, double /*field*/) {}
};
