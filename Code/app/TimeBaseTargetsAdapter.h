#pragma once
// The time base's targets in the program's parts.

#include "app/TimeBaseTargets.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Each target is defined
// in the controller's file of the part it reaches. Tests derive from it to
// stand in for one target.
class TimeBaseTargetsAdapter : public TimeBaseTargets
{
public:
    explicit TimeBaseTargetsAdapter(SkyloomController& controller) : m_c(controller) {}

    void update_dock_icon() override;
    void showBuildText() override;
    void autoSaveJournal() override;
    void animationUpdate() override;
    void doWebGenAndUpload() override;

protected:
    SkyloomController& m_c;
};
