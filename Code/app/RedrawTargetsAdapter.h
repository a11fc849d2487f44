#pragma once
// The redraw hub and the displays it reaches, as the controller's parts make
// them.

#include "app/RedrawTargets.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. The hub calls the
// targets through this object, so a test that stands in for some targets
// (deriving from it) sees the hub's calls of them.
class RedrawTargetsAdapter : public RedrawTargets
{
public:
    explicit RedrawTargetsAdapter(SkyloomController& controller) : m_c(controller) {}

    void forceRedraw(bool stats, bool gauges) override;
    void customGraphsForceRedraw() override;
    void customGraphsSetScrollIndex(int64_t index) override;
    void imageryForceRedraw() override;
    // In SkyloomControllerAlerts.cpp, beside the rules' state.
    int getRulesArrayCount() override;
    void alertsSetNumberOfRules(int count) override;
    void scaleSliderOut(int position) override;

protected:
    SkyloomController& m_c;
};
