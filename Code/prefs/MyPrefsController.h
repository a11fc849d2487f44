#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "prefs/PrefsHost.h"

class PrefsBinder;
template <typename T>
class Setting;
struct PrefsEdit;
class QProgressBar;
class QSlider;
class QTabWidget;

// The preferences window: one tab per pane, every control tied to its
// settings keys by the binder (prefsTable()). Made once at start-up, shown
// and closed any number of times; closing writes the general group again.
class MyPrefsController : public QWidget
{
    Q_OBJECT
public:
    // `host` belongs to the caller and outlives the window.
    explicit MyPrefsController(PrefsHost& host, QWidget* parent = nullptr);
    ~MyPrefsController() override;

    PrefsBinder& binder() { return *m_binder; }
    QTabWidget* theTabView() const { return m_tabs; }

    // Fills every control from the settings.
    void set_location_in_prefs_dialog();
    // Shows the window in front.
    void showWindow();
    // Shows the window in front on the pane where the station's location is
    // set (the first start's set-up question opens it there).
    void showLocationPane();

    // ---- Station location.
    // Stores the position only; the name and the position.
    void handleLatLongAlt();
    void handleLocationChange();
    // Fills the coordinate controls from the settings.
    void setupLatLong();
    // Opens a map of the position the fields hold.
    void showLocation();
    // Erases the station data (tag 0, after the user agrees) or only redraws.
    void forgetLocation(int tag);
    // The map service's query for a position in decimal degrees.
    static QString mapQuery(double latitude, double longitude);
    static QUrl mapUrl(double latitude, double longitude);

    // ---- FTP passwords (the getters may be called from any thread).
    enum class PasswordResult { Stored, TooLong, LineBreak, NotStored };
    static std::optional<QString> getFTPPasswordString();
    static std::optional<QString> CustomWebGetFTPPasswordString();
    static PasswordResult setPassword(const QString& password);
    static PasswordResult CustomWebsetPassword(const QString& password);
    // Saves the account the FTP account sheet was opened for; when the
    // password could not be stored an alert says so over `sheet` (or this
    // window), and the user name and address are written all the same.
    void setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget* sheet = nullptr);
    void handleWebAccount();
    void customWebHandleWebAccount();
    bool doingCustomWeb() const { return doing_custom_web; }

    // ---- Upload status, queued onto the main thread after each report of
    // an upload worker. Times are seconds since 1970; the fields that show
    // them are looked up by name and left alone when the window has none.
    void updatePrefsWithWundergroundState(qint64 state, qint64 packets_sent, qint64 packets_not_acked, qint64 sent,
                                          double time_sent, double av_time);
    void updatePrefsWithCWOPState(qint64 state, qint64 packets_sent, qint64 acks);
    void updatePrefsWithCustomCGIState(qint64 state, qint64 packets_sent, qint64 packets_not_acked, qint64 sent,
                                       double time_sent, double av_time, const QString& url_string);

    // ---- Communications tools: the first four get a button.
    void addToCommsToolList(const QString& name, const QImage& image);
    QStringList commsToolList() const { return m_commsToolList; }
    qint64 toolAddCount() const { return m_toolAddCount; }

    // ---- Display: units, colours, graph and gauge look.
    // Fills the thresholds, rain values, solar and sampling controls in the
    // units of the moment.
    void setupMiscOptions2();
    void handle_units(const PrefsEdit& edit);
    // The graph span slider: positions 0-4 stand for 50, 28, 14, 7 and 1
    // days. The controller sets it from `Scale` and takes its moves
    // (scaleSliderIn).
    QSlider* scaleSliderOut() const;
    static int scalePosition(qint64 days);

    // ---- Web publishing and uploads.
    // A start, stop, page or step button of an upload, by its tag.
    void handle_wunderground(int tag);
    void handle_CWOP(int tag);
    void handle_customCGI(int tag);
    // A folder chosen for the custom web pages: tag 0 templates, 1 pictures,
    // 2 output; any other tag writes nothing.
    void customPathChosen(int tag, const QString& path);
    // The custom web pages run: 0 started, 1 ended.
    void updateWithCustomWebStatus(int status);
    // The simple web site's folder and background picture: the panels, and
    // their ends (an empty path is a cancelled panel and changes nothing).
    void setWebPagesPath();
    void setBGImagePath();
    void pathPanelDidEnd(const QString& folder);
    void bgImagePanelDidEnd(const QString& file);
    // Makes the simple web pages without upload and, once made, opens their
    // index page; the test button says "Creating..." meanwhile.
    void viewWebPages();
    void updateSimpleWebPagesNow();
    void setGeneratingPages();
    void clearGeneratingPages();
    // The CWOP settings sheet and the web tag help window.
    void handleCWOPDetails();
    void displayWebTags();
    // The station pages of the two services for a station ID.
    static QUrl wundergroundStationPage(const QString& id);
    static QUrl CWOPStationPage(const QString& id);

    // ---- Webcam, movies and imagery.
    struct VideoDevice
    {
        QString name;
        QString id;
    };
    // Fills the camera pop-up from `devices` (the system's list when not
    // given) and selects the saved camera when it is there.
    void setupWebCamSelectMenu(const std::optional<QList<VideoDevice>>& devices = std::nullopt);
    // Fills the webcam and movie controls and enables them by the stored
    // switches; then the imagery controls.
    void setupWebCamOptions();
    // The source widgets by the stored webCamSource (the camera list is
    // refilled for the USB camera).
    void updateWebCamSourceWidgets();
    // A row of the source chooser: 0 USB camera, 1 local file, 2 remote address.
    void handleWebCamSource(int row);
    void handleWebCamSelect();
    // Writes the webcam group as an edit of `sender` would, and tells the webcam.
    void handleWebCamOptions(const QString& sender = QString());
    // "Connect": starts the webcam as at start-up and reloads the controls.
    void connectWebCam();
    // "Preview": writes the webcam group, then shows the webcam window.
    void webcamPreview();
    // The movie sliders' labels.
    static QString dissolveText(double part);
    void loadImageryPrefs();
    // Loads the picture at the address field of `channel` (0-2) into the
    // preview, in the background: http and https only, at most 20 s and
    // 20 MB; anything else shows the no-picture image.
    void imageryPreview(int channel);
    static constexpr int kPreviewTimeoutMs = 20000;
    static constexpr qint64 kPreviewMaxBytes = 20 * 1024 * 1024;
    // How long the preview waits for a byte (kPreviewTimeoutMs unless set).
    void setPreviewTimeout(int ms) { m_previewTimeoutMs = ms; }

    // ---- Alerts.
    // The end of the file panel of a built-in alert's item (tag 1 ice, 2 rain,
    // 3 clear sky) or of the webcam's local picture (tag 4); an empty path is
    // a cancelled panel. The webcam reads its local picture again either way.
    void openPanelDidEnd(int tag, const QString& path);
    // Asks for a file and ends as openPanelDidEnd with the tag.
    void fixedRuleSelectPathToLaunch(int tag);
    // The rain-bucket alert's group: written from its controls, and shown.
    void handleRainBucketAlert();
    void setupRainBucketAlert();
    // The items opened when the rain-bucket alert triggers and clears, and
    // when the station's data go stale, and the stale data's sound file; a
    // cancelled panel writes nothing.
    void handleRainBucketTriggeredPath();
    void handleRainBucketClearedPath();
    void handleCFUserItemPath();
    void handleCFSoundPath();
    // Where the sound file panel starts (empty: the dialog's own choice), and
    // the sound file types the stale-data alarm's player can play.
    static QString soundFolder();
    static QString soundFileFilter();
    // Test mails to the first and second address: the general group is
    // written first; an address the mail service sent to is written again.
    void testEmail1();
    void testEmail2();
    void sendTestEmail(const char* field, const Setting<QString>& addressSetting);

    // ---- The custom alert rules list. Bound once the rules are loaded
    // (after the window); until then the list and its buttons are disabled.
    void bindToRulesBrowser();
    // Shows the rules again and selects the first.
    void kickBrowser();
    void addRule();
    void editRule();
    // Asks first; only on Yes the selected rule is removed.
    void deleteRule();
    void clickRule() {}

    // ---- Speech and scripts.
    void speech_pref_changed();
    // Writes the delay; tag 1 chooses the start-up script, any other but 0
    // the shut-down script.
    void handleStartupShutdownScripts(int tag);
    // Tag 1 clears the start-up script, any other the shut-down script.
    void handleClearStartupShutdownScripts(int tag);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeGeneralPane();
    QWidget* makeLocationPane();
    QWidget* makeDisplayPane();
    QWidget* makeWebPane();
    QWidget* makeUploadsPane();
    QWidget* makeAlertsPane();
    QWidget* makeAlertRulesPane();
    QWidget* makeWebcamPane();
    void installWebcamGroups();
    void showPreview(const QImage& image);
    // The unique ID of the camera the pop-up selects; empty when none.
    QString selectedCameraID() const;
    void installDisplayGroups();
    void installWebGroups();
    void enableDisplayControls();
    void enableWebControls();
    void locationStored();
    void setFieldText(const char* name, const QString& text);
    void setUploadButtons(const char* start, const char* stop, qint64 state);
    void handleCommsToolClick(int tag);
    // One file from the host's chooser, or else from the file dialog offering
    // `filter`; empty when cancelled.
    QString askForFile(const QString& filter = QString());

    PrefsHost& m_host;
    PrefsBinder* m_binder = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_locationPane = nullptr;
    QProgressBar* lookUp1Indicator = nullptr;
    bool doing_custom_web = false;
    bool doingStartupPath = false;
    qint64 wundergroundState = 0, wundergroundGoodTxCount = 0, wundergroundBadTxCount = 0;
    qint64 CWOPState = 0, CWOPGoodTxCount = 0;
    qint64 custom_cgiState = 0, custom_cgiGoodTxCount = 0, custom_cgiBadTxCount = 0;
    QList<VideoDevice> videoDevices;
    class QNetworkAccessManager* m_previewNet = nullptr;
    int m_previewTimeoutMs = kPreviewTimeoutMs;
    QStringList m_commsToolList;
    qint64 m_toolAddCount = 0;
};
