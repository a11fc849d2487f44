#pragma once
// The steps of the start-up that the controller runs but other parts of the
// program carry out, in the order start() and continueBoot() run them.

#include <QString>

class QWidget;

// Each default body is what happens while no part does that step: nothing.
// They are called on the main thread.
class StartUpSteps
{
public:
    virtual ~StartUpSteps() = default;

    // ---- Stage 1, the controller's own set-up.
    virtual void makeAlertObjects() {}  // ice, rain, clear sky, custom, rain bucket
    virtual void setUpSimpleWebGen() {}
    virtual void launchWeatherFacts() {}  // the facts editor, then the facts
    virtual void launchMaintenanceDetails() {}
    // Opens the FTP account sheet of one account over `parent`.
    virtual void showFTPDetails(bool /*customWeb*/, QWidget* /*parent*/) {}
    virtual void launchQueryDialog() {}
    virtual void launchVControlPanel() {}  // the control panel, then its menu bar
    virtual void launchRainEditController() {}
    virtual void makeDailyMovieController() {}

    // ---- Stage 2, once the interface exists.
    virtual void setUpGraphsAndDock() {}  // graph scale, graph control, key view, Dock icon, tray
    virtual void runVideo() {}
    virtual void launchAuxCustomWebController() {}
    virtual void getJournal() {}  // the facts editor, then the journal
    virtual void makeImageryStores() {}
    virtual void makeStatsCache() {}
    virtual void launchDataViewer() {}
    virtual void initGaugesResetMinMax() {}

    // ---- Stage 3, the second stage.
    virtual void startRemoteControlServer() {}
    virtual void launchPrefs() {}
    virtual void launchRules() {}  // the rules, bound to the preferences' browser
    virtual void initMyCustomGraphsManager() {}
    virtual void initMyCustomGaugesManager() {}
    virtual void launchSnowEditController() {}
    virtual void launchDayTypesEditor() {}
    // Opens the window that the setting `key` ("TempGraphWinOpen" ...) records as open.
    virtual void reopenWindow(const QString& /*key*/) {}
    virtual void launchCC() {}
    virtual void hideCC() {}
    virtual void launchStats() {}
    virtual void launchNOAA() {}
    virtual void updateDateOfLastSample() {}
    virtual void checkIfNeedSaveDefaultWindowSet() {}
    virtual void startDataSharing() {}
    virtual void enableDataBrowser(bool /*enable*/) {}
    virtual void getFTPPasswordStrings() {}
    virtual void initImageryTimers() {}
    virtual void initMyCustomTextWindowsManager() {}
};
