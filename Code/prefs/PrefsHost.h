#pragma once
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// What the preferences window asks of the rest of the program; the
// controller's adapter implements it. Every method's default body is the
// answer of a part of the program that is not there: it does nothing,
// answers false or an empty list, runs a completion at once, and std::nullopt
// leaves the window to its own file dialog or stored setting. Called on the
// main thread.
class PrefsHost
{
public:
    virtual ~PrefsHost() = default;

    // After the station's name and position are stored.
    virtual void forceKeyRedraw() {}
    virtual void stopLookupProgressTimer() {}
    virtual void updateStats() {}
    virtual void force_redraw(bool /*stats*/, bool /*gauges*/) {}
    // Erasing the station data: the store erases the station's data folder,
    // makes a fresh one and sets itself up again; then a sample is taken.
    virtual void forgetStationData() {}
    virtual void update_weather() {}
    // Opens a web address with the system's default handler.
    virtual void openUrl(const QUrl& /*url*/) {}
    // Opens the FTP account sheet of one account over `parent`.
    virtual void showFTPDetails(bool /*customWeb*/, QWidget* /*parent*/) {}
    // Opens the CWOP settings sheet over `parent`.
    virtual void showCWOPDetails(QWidget* /*parent*/) {}
    // Runs the application plug-in of that name (a communications tool).
    virtual void runPlugIn(const QString& /*name*/) {}
    // Reloads the custom web pages controls after their FTP account changed.
    virtual void loadCustomWebPagesPrefs() {}

    // ---- Display. After new units: the climate reports, the data stores'
    // units, the Dock icon, the dials' minima and maxima and the data editor.
    virtual void unitsChanged() {}
    virtual void force_redraw_of_basic_graphs() {}
    virtual void resetMinMaxGauges() {}
    virtual void update_dock_icon() {}
    virtual void update_dock_update_timer() {}
    virtual void changeShowSolar(bool /*show*/) {}

    // ---- Web publishing and uploads. Run states: 1 start, 0 stop, 2 an
    // immediate Weather Underground upload.
    virtual void SetWundregroundRunState(int /*state*/) {}
    virtual void SetCWOPRunState(int /*state*/) {}
    virtual void SetCustomCGIRunState(int /*state*/) {}
    // Starts (true) or stops the watchdog restart script.
    virtual void runKicker(bool /*run*/) {}
    // The simple web site's output folder (where its index page is made).
    virtual std::optional<QString> getWebPath() { return std::nullopt; }
    // Makes the simple web pages now without upload; `done` runs on the main
    // thread once they are made (at once when there is nothing to make them).
    virtual void makeWebPagesLocally(std::function<void()> done) { done(); }
    // Makes the simple web pages now and uploads them.
    virtual void uploadWebPagesNow() {}
    // The extra custom web files window; the web directory form over `parent`.
    virtual void showAuxCustomWebList() {}
    virtual void showWebDirectory(QWidget* /*parent*/) {}
    virtual void processCustomWebPagesNow() {}

    // ---- Webcam and imagery. `restartCapture`: stop, rebuild from the
    // settings, and play again when the preview is open.
    virtual void restartCapture() {}
    virtual void reconfigureCapture() {}      // the source changed
    virtual void releaseCamera() {}           // off: release it, status disabled
    virtual void setOverlayAttributes() {}
    virtual void forceReloadFromDiskForLocalFile() {}  // the local picture file
    virtual void fetchImageryForLocation(int /*channel*/) {}   // 0-2
    virtual void directSetDesktopImage(int /*channel*/) {}     // 0-2
    // Starts the webcam as at start-up; shows the webcam window.
    virtual void runVideo() {}
    virtual void showLiveVideo() {}
    // The webcam window is open.
    virtual bool getWebCamVisible() { return false; }
    // The preview of the webcam window plays (true) or stops.
    virtual void setPreviewVisible(bool /*visible*/) {}
    // The webcam window's camera settings button.
    virtual void enableCameraSettingsButton(bool /*enabled*/) {}

    // ---- Speech and scripts.
    // Speaks a summary of new speech settings.
    virtual void speak_speech_prefs_changes(bool /*current*/, bool /*deltas*/, bool /*time*/, bool /*onTheHour*/) {}
    // Asks the user for one file; empty when cancelled.
    virtual std::optional<QString> chooseFile(QWidget* /*parent*/) { return std::nullopt; }

    // ---- Alerts and e-mail.
    // Sends a test mail to `address` and shows the result over `window`;
    // true when the mail service answers that it was sent.
    virtual bool test_email(const QString& /*address*/, QWidget* /*window*/) { return false; }
    // Asks for one sound file, starting in `folder`, offering the file
    // patterns of `filter`; empty when cancelled.
    virtual std::optional<QString> chooseSoundFile(QWidget* /*parent*/, const QString& /*folder*/, const QString& /*filter*/)
    {
        return std::nullopt;
    }
    // The custom alert rules, in the rules controller's order: their names,
    // a new rule and the editor on a row, and deleting a row (false when
    // there is no rule at that row).
    virtual QStringList customAlertNames() { return {}; }
    virtual void newRule() {}
    virtual void editSelectedRule(int /*row*/) {}
    virtual bool removeRule(int /*row*/) { return false; }
    // After a rule was removed: the rule editor closes when it showed that
    // row; the rule checks pause for a while; the rules are saved.
    virtual void ruleDeletedCheckWindow(int /*row*/) {}
    virtual void lockOutCustomAlertsProcessingTemporarily() {}
    virtual void saveRulesArray() {}
};
