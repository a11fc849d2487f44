#pragma once
// The quit steps of the program's parts, as the controller runs them.

#include "app/QuitSteps.h"

class SkyloomController;

// Made and owned by the controller, which it refers to and outlives it not.
// Tests derive from it to stand in for one step while the others stay real.
class QuitStepsAdapter : public QuitSteps
{
public:
    explicit QuitStepsAdapter(SkyloomController& controller) : m_c(controller) {}

    void shutDownRules() override;  // in SkyloomControllerAlerts.cpp, beside the rules' state
    void quitJournal() override;
    void resetDockIcon() override;
    void stopDataSharing() override;
    void shutDownCustomGraphs() override;
    void shutDownCustomGauges() override;
    void shutDownCustomTextWindows() override;
    void tidyDailyMovies() override;
    void releaseCamera() override;
    void quitPlugIns() override;
    void quitStationDriverHost() override;
    void syntheticChannelsPerformQuit() override;
    bool backupRunning() override;
    bool backupFailed() override;
    bool restoreRunning() override;
    bool backupMailPending() override;
    bool restoreFailed() override;

protected:
    SkyloomController& m_c;
};
