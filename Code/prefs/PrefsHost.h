#pragma once
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// What the preferences window asks of the rest of the program. The
// controller fills it; an empty entry is skipped.
struct PrefsHost
{
    // After the station's name and position are stored.
    std::function<void()> forceKeyRedraw;
    std::function<void()> stopLookupProgressTimer;
    std::function<void()> updateStats;
    std::function<void(bool stats, bool gauges)> force_redraw;
    // Erasing the station data: the store erases the station's data folder,
    // makes a fresh one and sets itself up again; then a sample is taken.
    std::function<void()> forgetStationData;
    std::function<void()> update_weather;
    // Opens a web address with the system's default handler.
    std::function<void(const QUrl& url)> openUrl;
    // Opens the FTP account sheet of one account over `parent`.
    std::function<void(bool customWeb, QWidget* parent)> showFTPDetails;
    // Opens the CWOP settings sheet over `parent`.
    std::function<void(QWidget* parent)> showCWOPDetails;
    // Runs the application plug-in of that name (a communications tool).
    std::function<void(const QString& name)> runPlugIn;
    // Reloads the custom web pages controls after their FTP account changed.
    std::function<void()> loadCustomWebPagesPrefs;

    // ---- Display. After new units: the climate reports, the data stores'
    // units, the Dock icon, the dials' minima and maxima and the data editor.
    std::function<void()> unitsChanged;
    std::function<void()> force_redraw_of_basic_graphs;
    std::function<void()> resetMinMaxGauges;
    std::function<void()> update_dock_icon;
    std::function<void()> update_dock_update_timer;
    std::function<void(bool show)> changeShowSolar;

    // ---- Web publishing and uploads. Run states: 1 start, 0 stop, 2 an
    // immediate Weather Underground upload.
    std::function<void(int state)> SetWundregroundRunState;
    std::function<void(int state)> SetCWOPRunState;
    std::function<void(int state)> SetCustomCGIRunState;
    // Starts (true) or stops the watchdog restart script.
    std::function<void(bool run)> runKicker;
    // The simple web site's output folder (where its index page is made).
    std::function<QString()> getWebPath;
    // Makes the simple web pages now without upload; `done` runs on the main
    // thread once they are made.
    std::function<void(std::function<void()> done)> makeWebPagesLocally;
    // Makes the simple web pages now and uploads them.
    std::function<void()> uploadWebPagesNow;
    // The extra custom web files window; the web directory form over `parent`.
    std::function<void()> showAuxCustomWebList;
    std::function<void(QWidget* parent)> showWebDirectory;
    std::function<void()> processCustomWebPagesNow;

    // ---- Webcam and imagery; each missing entry is a webcam or imagery not
    // in use. `restartCapture`: stop, rebuild from the settings, and play
    // again when the preview is open.
    std::function<void()> restartCapture;
    std::function<void()> reconfigureCapture;      // the source changed
    std::function<void()> releaseCamera;           // off: release it, status disabled
    std::function<void()> setOverlayAttributes;
    std::function<void()> forceReloadFromDiskForLocalFile;  // the local picture file
    std::function<void(int channel)> fetchImageryForLocation;   // 0-2
    std::function<void(int channel)> directSetDesktopImage;     // 0-2
    // Starts the webcam as at start-up; shows the webcam window.
    std::function<void()> runVideo;
    std::function<void()> showLiveVideo;
    // The webcam window is open (missing: it is not).
    std::function<bool()> getWebCamVisible;
    // The preview of the webcam window plays (true) or stops.
    std::function<void(bool visible)> setPreviewVisible;
    // The webcam window's camera settings button.
    std::function<void(bool enabled)> enableCameraSettingsButton;

    // ---- Speech and scripts.
    // Speaks a summary of new speech settings.
    std::function<void(bool current, bool deltas, bool time, bool onTheHour)> speak_speech_prefs_changes;
    // Asks the user for one file; empty when cancelled (missing: the file dialog).
    std::function<QString(QWidget* parent)> chooseFile;

    // ---- Alerts and e-mail.
    // Sends a test mail to `address` and shows the result over `window`;
    // true when the mail service answers that it was sent.
    std::function<bool(const QString& address, QWidget* window)> test_email;
    // Asks for one sound file, starting in `folder`, offering the file
    // patterns of `filter`; empty when cancelled (missing: the file dialog).
    std::function<QString(QWidget* parent, const QString& folder, const QString& filter)> chooseSoundFile;
    // The custom alert rules, in the rules controller's order: their names,
    // a new rule and the editor on a row, and deleting a row (false when
    // there is no rule at that row).
    std::function<QStringList()> customAlertNames;
    std::function<void()> newRule;
    std::function<void(int row)> editSelectedRule;
    std::function<bool(int row)> removeRule;
    // After a rule was removed: the rule editor closes when it showed that
    // row; the rule checks pause for a while; the rules are saved.
    std::function<void(int row)> ruleDeletedCheckWindow;
    std::function<void()> lockOutCustomAlertsProcessingTemporarily;
    std::function<void()> saveRulesArray;
};
