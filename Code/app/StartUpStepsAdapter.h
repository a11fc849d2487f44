#pragma once
// The start-up steps of the program's parts, as the controller runs them.

#include "app/StartUpSteps.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Each step is defined
// in the controller's file of the part that does it. Tests derive from it to
// stand in for one step while the others stay real.
class StartUpStepsAdapter : public StartUpSteps
{
public:
    explicit StartUpStepsAdapter(SkyloomController& controller) : m_c(controller) {}

    void makeAlertObjects() override;
    void setUpSimpleWebGen() override;
    void launchWeatherFacts() override;
    void launchMaintenanceDetails() override;
    void showFTPDetails(bool customWeb, QWidget* parent) override;
    void launchQueryDialog() override;
    void launchVControlPanel() override;
    void launchRainEditController() override;  // in StatsService.cpp, as the other statistics steps
    void makeDailyMovieController() override;

    void setUpGraphsAndDock() override;
    void runVideo() override;
    void launchAuxCustomWebController() override;
    void getJournal() override;
    void makeImageryStores() override;
    void makeStatsCache() override;
    void launchDataViewer() override;

    void startRemoteControlServer() override;
    void launchPrefs() override;
    void launchRules() override;
    void initMyCustomGraphsManager() override;  // in the hosts' files, as the current conditions' steps
    void initMyCustomGaugesManager() override;
    void launchSnowEditController() override;
    void launchDayTypesEditor() override;
    void reopenWindow(const QString& key) override;
    void launchCC() override;
    void hideCC() override;
    void initGaugesResetMinMax() override;  // in CurrentConditionsHost.cpp
    void launchStats() override;
    void launchNOAA() override;
    void updateDateOfLastSample() override;
    void checkIfNeedSaveDefaultWindowSet() override;
    void startDataSharing() override;
    void enableDataBrowser(bool enable) override;
    void getFTPPasswordStrings() override;
    void initImageryTimers() override;
    void initMyCustomTextWindowsManager() override;

protected:
    SkyloomController& m_c;
};
