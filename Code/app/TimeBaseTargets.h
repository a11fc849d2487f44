#pragma once
// What the time base's timers run in other parts of the program.

// Each default body is what happens while no part answers the timer: nothing.
class TimeBaseTargets
{
public:
    virtual ~TimeBaseTargets() = default;

    virtual void update_dock_icon() {}
    virtual void showBuildText() {}
    virtual void autoSaveJournal() {}
    virtual void animationUpdate() {}
    virtual void doWebGenAndUpload() {}  // may run on the simple web pages thread
};
