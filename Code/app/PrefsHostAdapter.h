/*
 * Declares the preferences window's way into the rest of the program, so that the window depends
 * on the PrefsHost interface and not on the controller. The class holds one reference and no other
 * state, and its methods fall into groups for station data, display, publishing, camera and
 * imagery, speech, and alerts. Most return nothing, so a caller cannot tell a request that was
 * dropped because its object was absent from one that was carried out.
 */
#pragma once
#include "prefs/PrefsHost.h"

// A forward declaration is enough for a reference, and keeps the controller's header out of files
// that include this one.
class SkyloomController;

// What the preferences window asks of the controller, answered from the
// controller and the objects it owns. Owned by the controller, which makes it
// with the window and keeps it for the window's life.
class PrefsHostAdapter final : public PrefsHost
{
public:
    explicit PrefsHostAdapter(SkyloomController& controller) : c(controller) {}

    void forceKeyRedraw() override;
    void updateStats() override;
    void force_redraw(bool stats, bool gauges) override;
    void forgetStationData() override;
    void update_weather() override;
    void openUrl(const QUrl& url) override;
    void showFTPDetails(bool customWeb, QWidget* parent) override;
    void showCWOPDetails(QWidget* parent) override;
    void runPlugIn(const QString& name) override;

    void unitsChanged() override;
    void force_redraw_of_basic_graphs() override;
    void resetMinMaxGauges() override;
    void update_dock_icon() override;
    void update_dock_update_timer() override;
    void changeShowSolar(bool show) override;

    void SetWundregroundRunState(int state) override;
    void SetCWOPRunState(int state) override;
    void SetCustomCGIRunState(int state) override;
    void runKicker(bool run) override;
    std::optional<QString> getWebPath() override;
    // The callback normally comes later through the application's event loop, but runs before this
    // returns when there is no web pages thread.
    void makeWebPagesLocally(std::function<void()> done) override;
    void uploadWebPagesNow() override;
    void showAuxCustomWebList() override;
    void showWebDirectory(QWidget* parent) override;
    void processCustomWebPagesNow() override;

    void restartCapture() override;
    void reconfigureCapture() override;
    void releaseCamera() override;
    void setOverlayAttributes() override;
    void forceReloadFromDiskForLocalFile() override;
    void fetchImageryForLocation(int channel) override;
    void directSetDesktopImage(int channel) override;
    void runVideo() override;
    void showLiveVideo() override;
    bool getWebCamVisible() override;
    void setPreviewVisible(bool visible) override;
    void enableCameraSettingsButton(bool enabled) override;

    void speak_speech_prefs_changes(bool current, bool deltas, bool time, bool onTheHour) override;

    bool test_email(const QString& address, QWidget* window) override;
    QStringList customAlertNames() override;
    void newRule() override;
    void editSelectedRule(int row) override;
    // False also when there is no rules controller.
    bool removeRule(int row) override;
    void ruleDeletedCheckWindow(int row) override;
    void lockOutCustomAlertsProcessingTemporarily() override;
    void saveRulesArray() override;

private:
    // Not owned; it has to stay valid for as long as this object is used.
    SkyloomController& c;
};
