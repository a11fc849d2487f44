#pragma once
// What the quit, the quit without saving and system sleep ask of the parts
// of the program that the controller does not run itself.

// The controller calls these in a fixed order during the quit (see
// SkyloomController::terminate and quitNoSave). Each default body is what
// happens while no part does that step: nothing, and "not running" for the
// backup thread's state.
class QuitSteps
{
public:
    virtual ~QuitSteps() = default;

    virtual void saveDataSet() {}
    virtual void shutDownRules() {}
    virtual void quitJournal() {}
    virtual void resetDockIcon() {}
    virtual void stopDataSharing() {}
    virtual void shutDownCustomGraphs() {}
    virtual void shutDownCustomGauges() {}
    virtual void shutDownCustomTextWindows() {}
    virtual void tidyDailyMovies() {}
    virtual void releaseCamera() {}
    virtual void quitPlugIns() {}
    virtual void quitStationDriverHost() {}
    // Saves the synthetic channels; also on stopAll().
    virtual void syntheticChannelsPerformQuit() {}
    virtual void launchUpdater() {}

    // The backup thread's state, read by the quit before it exits.
    virtual bool backupRunning() { return false; }
    virtual bool restoreRunning() { return false; }
    // The last backup ended without a valid backup.
    virtual bool backupFailed() { return false; }
    // The mail telling of the last backup's failure is queued or being sent.
    virtual bool backupMailPending() { return false; }
    // The last restore did not put the backup in place.
    virtual bool restoreFailed() { return false; }

    // The station driver host around system sleep.
    virtual void driverHostSleep() {}
    virtual void driverHostAwake() {}
};
