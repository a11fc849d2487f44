#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "synthetic/FormulaEvaluator.h"
#include "store/HWWeatherRecord.h"
#include "store/StationLinkCounters.h"
#include "station/SampleSource.h"
#include "weather/WeatherSample.h"
#include "plugins/PlugInWeatherData.h"
#include "store/MinMaxRecord.h"
#include "platform/MessagePort.h"
#include "app/ControllerAnswers.h"
#include "app/ControllerServices.h"
#include "app/MenuWindows.h"
#include "app/MinuteWork.h"
#include "app/PortTargets.h"
#include "app/QuitSteps.h"
#include "app/RedrawTargets.h"
#include "app/StartUpSteps.h"
#include "app/TimeBaseTargets.h"

class AdaptiveSampling;
class ImageryDataManager;
struct ImageryHost;
class SkyloomImageViewer;
class SkyloomImagery;
class AppPlugInManager;
class AppPlugInToolMenu;
class BootWindow;
class CommsSetupWindow;
class CurrentConditionsHost;
class CustomGaugesHost;
class CustomTextWindowsHost;
class CustomGraphManager;
class CustomGraphsHost;
class CustomWebPagesThread;
class CWOPDetailsController;
class ScriptingKeys;
class SettingKey;
class ScriptingHost;
struct OverlayWeather;
class SimpleWebHost;
class FTPThread;
class FTPDetailsController;
class AuxCustomWebController;
class webDirectoryDialog;
struct PublishingWindows;
class QMenu;
class DailyProcessing;
class GraphControl;
struct HistoryAdapters;
class BasicGraph;
class GraphWindows;
class WebGraphPictures;
class QWidget;
class SkyloomControlPanel;
class LogWindow;
class FrameKeeper;
class MainMenuBar;
class QMenu;
class QIcon;
class QSystemTrayIcon;
class QWidget;
class MaintenanceRun;
class Backup;
class BackupThread;
class PeriodicMaintenancePane;
class WeatherFacts;
class WeatherFactsManager;
class Journal;
class JournalWindow;
class StatQueryService;
#include <QMessageBox>
class SkyloomDataManager;
class StatsService;
class StatsWindow;
class QueryDialog;
class PrintSelectionDialog;
struct StatsWindowsState;
class StoreHostAdapter;
class MailHostAdapter;
class AppPlugInHostAdapter;
class StationHostAdapter;
class StationPlugInArchive;
class StationPlugInManager;
class SynthChannelWindow;
class SyntheticChannelManager;
class autoUpdate;
class SkyloomVideoController;
class DailyMovieController;
class WebcamWindow;
class customAlert;
class SkyloomRulesController;
struct AlertsState;
struct DataToolsState;
class ControllerRemote;
class RCPRequestLog;
class RemoteControlServer;
class NOAAHostAdapter;
class NOAAManager;
class NOAAWindow;
class MyPrefsController;
class PrefsHostAdapter;
class Status;
class StatusSourceAdapter;

class MessagePort;
class PowerEvents;
class QDBusConnection;
class QuitWindow;
class TimeBaseTimer;
class UploadHost;
class UploadService;
struct UploadReport;
enum class UploadServiceId : int;
struct WorkerHealth;
class Worker;
class WorkerThread;

// The workers the controller starts and watches, one slot each.
enum class WorkerRole {
    Watchdog,
    ImageFetcher1,
    ImageFetcher2,
    ImageFetcher3,
    Wunderground,
    CWOP,
    CustomWebPages,
    FTP1,
    FTP2,
    FTP3,
    CustomCGI,
    Alerts,
    SimpleWebPages,
    StatsManager,
    NOAACalc,
    DailyMovieController,
    RemoteWebcam,
    Backup,
    // A further upload service: Upload + the value of its UploadServiceId.
    Upload = 1000,
};

// The one application controller: boots the program in a fixed order, owns
// every manager, window controller and worker for the life of the process,
// relays the workers' port messages and runs the quit, sleep and wake.
class SkyloomController : public QObject
{
    Q_OBJECT
    friend class WebPagesHostAdapter;
    friend class StoreHostAdapter;
    friend class StationHostAdapter;
    friend class CommsSetupAdapter;
    friend class MailHostAdapter;
    friend class AppPlugInHostAdapter;
    friend class QuitStepsAdapter;
    friend class MenuWindowsAdapter;
    friend class ControllerServicesAdapter;
    friend class RedrawTargetsAdapter;
    friend class StartUpStepsAdapter;
    friend class MinuteWorkAdapter;
    friend class ControllerAnswersAdapter;
    friend class TimeBaseTargetsAdapter;
    friend class PortTargetsAdapter;
public:
    using WorkerFactory = std::function<std::unique_ptr<Worker>(SkyloomController& controller)>;

    // The program's version number, shown in the build line.
    static constexpr double kVersion = 3.3;

    explicit SkyloomController(QObject* parent = nullptr);
    // Quits and joins every thread.
    ~SkyloomController() override;

    // The one controller of the process (the latest made), or null.
    static SkyloomController* instance();

    // The parts' start-up steps: the controller's own adapter, or a stand-in
    // set in its place (null puts the own adapter back).
    StartUpSteps& startUpSteps() { return *m_startUpSteps; }
    void setStartUpSteps(std::unique_ptr<StartUpSteps> steps);
    // The parts' work in the sampling cycle and each minute, likewise.
    MinuteWork& minuteWork() { return *m_minuteWork; }
    void setMinuteWork(std::unique_ptr<MinuteWork> work);
    // The values the parts answer for the controller's services, likewise.
    ControllerAnswers& answers() { return *m_answers; }
    void setAnswers(std::unique_ptr<ControllerAnswers> answers);
    // The time base's targets, likewise.
    TimeBaseTargets& timeBaseTargets() { return *m_timeBaseTargets; }
    void setTimeBaseTargets(std::unique_ptr<TimeBaseTargets> targets);
    // The targets of port messages, upload reports and the hosts' requests, likewise.
    PortTargets& portTargets() { return *m_portTargets; }
    void setPortTargets(std::unique_ptr<PortTargets> targets);
    // The parts' quit steps: the controller's own adapter, or a stand-in
    // set in its place (null puts the own adapter back).
    QuitSteps& quitSteps() { return *m_quitSteps; }
    void setQuitSteps(std::unique_ptr<QuitSteps> steps);
    // The windows behind the menu bar's items, likewise.
    MenuWindows& menuWindows() { return *m_menuWindows; }
    void setMenuWindows(std::unique_ptr<MenuWindows> windows);
    // The log, mail, notification, opener and alert services, likewise.
    ControllerServices& services() { return *m_services; }
    void setServices(std::unique_ptr<ControllerServices> services);
    // The redraw hub and the displays it reaches, likewise.
    RedrawTargets& redrawTargets() { return *m_redrawTargets; }
    void setRedrawTargets(std::unique_ptr<RedrawTargets> targets);
    // The current-conditions panels (window and web copy) and their menu actions.
    CurrentConditionsHost* currentConditions() const { return m_currentConditions.get(); }
    // The custom gauges (manager, menu) and the desktop floater.
    CustomGaugesHost* customGauges() const { return m_customGauges.get(); }
    CustomTextWindowsHost* customTextWindows() const { return m_customTextWindows.get(); }
    // The web picture (PNG) of the custom gauge whose web tag is `tag`
    // exactly; empty when none has it. Main thread only.
    QByteArray getCustomGaugeAsPNG(const QString& tag) const;
    // ---- Custom graphs (SkyloomControllerCustomGraphs.cpp)
    CustomGraphsHost* customGraphs() const { return m_customGraphs.get(); }
    CustomGraphManager* getCustomGraphManager() const;
    // The custom graphs menu (made on first use); the menu bar shows it.
    QMenu* customGraphsMenu();
    // After a sample: the rolling custom graphs follow the history cursor and
    // every custom graph window redraws.
    void redrawCustomGraphs();

    // ---- Custom web pages (SkyloomControllerWebPages.cpp)
    CustomWebPagesThread* getCustomWebPagesThread() const;
    CustomWebPagesThread* customWebPagesThread() const { return getCustomWebPagesThread(); }
    // The preferences window's "Test Web Pages Locally".
    void processCustomWebPagesNow();
    int customWebState() const;
    QDateTime customWebLastRunDate() const;
    void movieReady(const QString& path);
    void dailyMovieReady(const QString& path);
    // The current-conditions pictures into `folder` (ending in "/"), and the
    // one of all dials. Main thread.
    void dumpGauges(const QString& folder);
    QByteArray getDALL();
    // What the page threads and the remote web tags are given.
    std::unique_ptr<SimpleWebHost> makeWebPagesHost();

    // ---- FTP uploads, simple web site, extra web files, web directory
    // (SkyloomControllerFTP.cpp). Queues one file for upload (any thread):
    // kind 4 goes to the second worker as kind 1, every other kind to the first.
    void ftpThis(const QString& path, int kind);
    int ftpThreadStatus(int n) const;  // 9 when there is no such worker
    int ftpQueueSize(int n) const;
    quint64 ftpBytesSent(int n) const;
    bool ftpOverdriven(int n) const;
    FTPThread* getFTPThread(int n) const;
    void setFTPFail(bool failed) { m_ftpFail = failed; }
    bool getFTPFail() const { return m_ftpFail; }
    int simpleWebState() const;
    QDateTime simpleWebLastRunDate() const;
    // The preferences' simple web buttons: generate to view (false) or a
    // forced run with upload (true), on the simple web pages thread.
    void simpleWebGenerateNow(bool upload);
    FTPDetailsController* getFTPDetailsController();
    AuxCustomWebController* getAuxCustomWebController() const;
    QWidget* showAuxCustomWebList();
    webDirectoryDialog* getWebDirectoryDialog();
private:
    void installFTP();
    std::atomic<bool> m_ftpFail{false};
    std::shared_ptr<PublishingWindows> m_publishingWindows;
public:

    // ---- Start-up (SkyloomControllerStartup.cpp) ------------------------
    // The start-up sequence, every step in its order: the controller's own
    // set-up, then the interface, logging, store, driver host and station,
    // then the second stage at once, or when the communications set-up window
    // is done. Returns false when the program must exit at once.
    // `--safe-mode` (or Control held) stops after the backup thread.
    bool start(const QStringList& arguments);
    // The second stage of the start-up (after the station is set up).
    void continueBoot();
    // Diagnostics sinks, the user log with its log window and the boot window.
    void setUpLogging();
    LogWindow* logWindow() const { return m_logWindow.get(); }
    bool areWeBooted() const { return m_booted; }
    bool isSafeMode() const { return m_safeMode; }
    bool isPanther() const { return true; }
    // Seconds since 2001-01-01 00:00 UTC when the controller began its set-up.
    double getStartTime() const { return start_time; }

    // Connects the driver named by `stationDriverName1` through
    // `stationCommsPort1` or `stationIPAddress1`; sets have_hw_wx.
    void connectToWeatherStation();
    // Whether the settings say how to reach the station: a port, or an IP
    // address for a driver that is reached by address, or a USB driver.
    bool stationCommsConfigured() const;
    // YES when the station is set up; otherwise opens the set-up window.
    bool checkStationCommsSetup();
    void showCommsSetupWindow();
    CommsSetupWindow* commsSetupWindow() const;
    // The set-up window's Run: connect again, then the second stage one
    // second later (once booted: start polling the station when it answers).
    void startContinueToBoot();
    // The configure-communications command: clears the station settings and
    // quits, so that the next launch opens the set-up window.
    void configureComms();
    // Runs the main event loop in 0.02 s slices while it has work.
    static void drainRunLoop();

    // A station that did not answer is tried again every kReconnectSeconds
    // until it does; its settings are kept.
    static constexpr double kReconnectSeconds = 60.0;
    bool isReconnecting() const;
    // The "Weather Station Not Found" notice while it is shown.
    QMessageBox* stationNotFoundAlert() const;

    // ---- Custom alerts (SkyloomControllerAlerts.cpp) -----------------------
    // The rules (made by launchRules in the second stage) and the rule
    // engine of location 0 (made with the alert objects); null before.
    SkyloomRulesController* getRulesController() const;
    // The CSV export window and the data browser; nullptr until made.
    QWidget* dataExportWindow() const;
    QWidget* dataViewerWindow() const;
    customAlert* getCustomAlerts(int location) const;

    // ---- Climate reports (SkyloomControllerNOAA.cpp) ----------------------
    // Opens the climate report window (made once), records it as open
    // (NOAAWinOpen) and rebuilds its report.
    void showNOAAWindow();
    // The climate report manager, made on first use.
    NOAAManager* getNOAAManager();
    NOAAWindow* noaaWindow() const { return m_noaaWindow.get(); }

    // ---- Accessors --------------------------------------------------------
    SkyloomDataManager* get_SLdatamanager(int location = 0) const;
    // The statistics: the hourly statistics cache, the statistics manager and
    // the user's rain, snow and day-type lists (made with the controller).
    StatsService* statsService() const { return m_stats.get(); }
    StationPlugInManager* getStationPlugInManager() const { return m_stationHost.get(); }
    // Exists from start-up on, before the station driver host.
    SyntheticChannelManager* getSyntheticChannelsManager() const { return m_synth; }
    SynthChannelWindow* getSynthChannelWindow() const { return m_synthWindow; }
    // Makes the synthetic channel manager and its list window (once).
    void launchSynthChannelEditController();
    // Once booted, re-evaluates the synthetic channels (at most once a minute).
    void updateSyntheticChannels();
    // The application plug-in host (second stage of start-up), its Tools menu.
    AppPlugInManager* getAppPlugInManager() const { return m_appPlugIns; }
    AppPlugInToolMenu* getToolMenu() const { return m_toolMenu; }
    void launchAppPlugInManager();
    // The conditions text of the application plug-ins, "" when none (main thread).
    QString pluginConditions();
    DailyProcessing* dailyProcessing() const { return m_dailyProcessing.get(); }
    autoUpdate* getAutoUpdate() const { return m_autoUpdate; }
    // The store's oldest usable sample index when `Location1InUse` is on, else 0.
    qint64 getOldestindex() const;
    // `Location1InUse`, kept by the changes to the locations' settings (any thread).
    bool location1InUse() const { return m_location1InUse.load(std::memory_order_relaxed); }

    // ---- History position and control panel (SkyloomControllerHistory.cpp)
    // The history cursor of the built-in graphs and the key panel.
    GraphControl* getGraphControl() const { return myGraphControl.get(); }
    qint64 getScrollIndex() const;
    qint64 getGraphScollIndex() const { return getScrollIndex(); }
    // The control panel window (the main window); made at start, shown by
    // showVControlPanel.
    SkyloomControlPanel* controlPanel() const;
    void launchVControlPanel();
    void showVControlPanel();
    // A history button (tag 1-6), the calendar, and a date text.
    void scrollAction(int tag, bool control);
    void dateAction(const QDateTime& date);
    // False when the text is not a date (nothing moves).
    bool viewDate(const QString& text);
    void changeBackButtonsStatus(bool enabled);
    void changeFwdButtonsStatus(bool enabled);
    // The calendar's date and earliest date and the key panel's heading.
    void updateDateOfLastSample();
    // The key panel and the day/night background for the cursor's time.
    void forceKeyRedraw();
    // Minutes of the cursor's time of day before sunrise or after sunset, 0
    // in daylight, at most 100.
    static int nightValue(int minuteOfDay, int sunrise, int sunset);
    // The weather lines of the webcam overlay: the current values (`current`,
    // by DataSelector, in the user's units) and their changes over the hour
    // (three hours for pressure): the host's change from its newest sample.
    static OverlayWeather overlayWeatherFrom(ScriptingHost& host, const std::function<double(int selector)>& current);
    // `Scale` to the history position.
    void set_graph_scale();
    void setStatusBarText(const QString& text, qint64 seconds);
    // Today's rain now and its rise over the last hour (never below 0), user units.
    double PrecipitationDaily();
    double PrecipitationDelta1();
    QString getCurrentShortForecast();
    bool channelExists(int channelType);

    // ---- Built-in graph windows, layouts and the redraw hub
    // (SkyloomControllerGraphs.cpp). Main thread, except webGraphViewDraw.
    // The fifteen graph windows by layout order (1..15): open, close (the
    // open-state setting stays), and the close button of a window whose
    // delegate the controller is (false: the window stays).
    void showGraphWindow(int layoutOrder);
    void closeGraphWindow(int layoutOrder);
    bool windowShouldClose(QWidget* window);
    // The user layouts (tag 1..5) and the factory layout.
    void saveWindowPositions(int tag);
    void restoreWindowPositions(int tag);
    void checkIfNeedSaveDefaultWindowSet();
    void restoreDefaultWindowPositions();
    // The fifteen windows (made on first use).
    GraphWindows& graphWindows();
    // The JPEG of a built-in graph (DataSelector, location 0-2) ending at the
    // newest sample. Any thread; from another thread it waits for the main
    // thread at most `limitMs` and answers empty when it cannot be served
    // (quitting, main thread busy).
    QByteArray webGraphViewDraw(int dataSelector, int location, int limitMs = 10000);
    WebGraphPictures& webGraphPictures() { return *m_webGraphPictures; }
    // The redraw hub: the key panel, the graphs, the custom graphs, imagery,
    // the current-conditions views, with `gauges` the custom gauges, with
    // `stats` the statistics, edit lists and climate reports.
    void force_redraw(bool stats, bool gauges);
    void force_redraw_of_basic_graphs();
    void updateRainEdits();
    void unitsChanged();
    void updateStats();
    void updateNOAA();
    void setNumberOfRules();
    // The span slider (positions 0-4 = 50, 28, 14, 7, 1 days) and the
    // smoothing slider of the preferences.
    void scaleSliderIn(int value);
    void setUpFilterSlider();
    void externalFilterAction(double value);

    // ---- Statistics window, query sheet, report printing (SkyloomControllerStats.cpp)
    // Shows the statistics window (made on first use) and stores "YES" under
    // StatsWinOpen.
    void showStatsWindow();
    // The print dialog of the graphs and reports (made once).
    void showPrintDialog();
    // Print the daily report and this month's report, after asking where.
    void printDailyReport();
    void printMonthlyReport();
    StatsWindow* statsWindow() const;
    QueryDialog* getQueryDialog() const;
    PrintSelectionDialog* printSelectionDialog() const;

    // ---- Window launchers, menu actions and the tray icon
    // (SkyloomControllerMenus.cpp)
    // The menu bar of the control panel window (made with the panel).
    MainMenuBar* mainMenuBar() const;
    // The tray icon; null where the desktop has no tray.
    QSystemTrayIcon* trayIcon() const;
    // Keeps the frames of the single windows across starts.
    FrameKeeper& frameKeeper();
    // The tray icon's menu (the control panel, the windows' menu, quit),
    // made on first use whether or not the desktop has a tray.
    QMenu* trayMenu();
    void showLog();
    void showAboutBox();
    void displayManual();
    void displayTechManual();
    // Tells the user, in a message, that the desktop could not open `item`
    // (a document or an address), and why. Any thread.
    void sayCouldNotOpen(const QString& item, const QString& why);
    // The message of the last such failure while it is shown.
    QMessageBox* couldNotOpenAlert() const;
    void displayReleaseNotes();
    void displayLicense();
    void menuUpdateNow();
    void calibration();
    void showHardwareSettings();
    void showSyntheticChannelsManager();
    void showDailyRainEditor();
    void showDailySnowEditor();
    void showDayTypesEditor();
    void createCustomGauge();
    void reloadCustomGaugeWindow();
    void showCustomAlertUpgrade();
    void debugGenArchive();
    void debugDoReport();
    // Opens a web or mail address, or a document of the program, with the
    // desktop's program for it.
    void openAddress(const QString& url);
    bool openWithDesktop(const QString& path);
    // One of the maker's five web pages (0-4).
    void openWebPage(int page);
    // The window a document or the about box is shown in (null before).
    QWidget* documentWindow(const QString& name) const;

    // ---- Services for every subsystem -----------------------------------
    // Writes an entry to the user log; from another thread it is queued to
    // the main thread.
    void do_log_entry(const QString& text);
    // The same, never spoken.
    void do_log_entry_no_speech(const QString& text);
    // Queues a mail through the mail service; true when queued (any thread).
    bool sendEmail(const QString& subject, const QString& content, const QString& address);
    // When `sendAdminEmail` is on, mails `Email1`; logs "Admin alert sent to
    // email address 1." when queued. The subject is a string-table key.
    bool sendAdminEmail(const QString& subject, const QString& body);
    // The user-visible text of a string-table key.
    static QString localizedText(const QString& key);

    // ---- Workers and port messages --------------------------------------
    // Makes `factory` the maker of the worker in `role`. A role with no
    // factory is skipped: its place in the start-up chain passes at once and
    // the health check leaves it alone.
    // A null factory removes the role's maker.
    void registerWorker(WorkerRole role, WorkerFactory factory);
    bool hasWorkerFactory(WorkerRole role) const;
    // The current worker of a role, or null (any thread; the object lives at
    // least until the controller retires it on the main thread).
    Worker* worker(WorkerRole role) const;
    // The port from the latest hello of a role, or null.
    PortRef workerPort(WorkerRole role) const;

    PortRef getMainThreadPort() const;
    PortRef getIFThreadPort(int location) const;
    // Station polling thread (its own hello, 200).
    PortRef stationThreadPort() const { return m_stationPort; }

    void launchWatchdog();
    void launchImageFetchers();
    void launchWundergroundUpdateThread();
    void launchCWOPUpdateThread();
    void launchCustomWebPagesUpdateThread();
    void launchFTPThread1();
    void launchFTPThread2();
    void launchFTPThread3();
    void launchCustomCGIThread();
    void launchAlertsThread();
    void launchSimpleWebPagesUpdateThread();
    void launchStatsManagerThread();
    void launchNOAACalcThread();
    void launchDailyMovieControllerThread();
    void launchRemoteWebcamThread();
    void launchBackupThread();

    void handlePortMessage(const PortMessage& message);

    void kickWD();
    void kickWDUpdate();
    void checkThreads();
    void stopAll(bool log);
    void runAll(bool log);
    // From any thread: stops the alerts thread once its evaluation in
    // progress ends, waiting at most 5 seconds.
    void stopAllThreads();
    void startAllThreads();
    void SetWundregroundRunState(int state);
    void SetCWOPRunState(int state);
    void SetCustomCGIRunState(int state);

    // ---- Upload workers (SkyloomControllerUploads.cpp) --------------------
    // Reports of the upload workers (their threads, or the main thread): each
    // keeps the state, then queues the report to the preferences window.
    void updatePrefsWithWundergroundState(qint64 state, quint64 packets_sent, quint64 packets_not_acked,
                                          quint64 sent, double time_sent, double av);
    void updatePrefsWithCWOPState(qint64 state, quint64 packets_sent, quint64 acks);
    void updatePrefsWithCustomCGIState(qint64 state, quint64 packets_sent, quint64 packets_not_acked, quint64 sent,
                                       double time_sent, double av, const QString& url_string);
    // The counters of the workers; 0 when a worker does not exist.
    quint64 wundergroundSentPackets() const;
    quint64 wundergroundBadPackets() const;
    quint64 CWOPSentPackets() const;
    quint64 CWOPBadPackets() const;
    quint64 customCGISentPackets() const;
    quint64 customCGIBadPackets() const;
    // The last state each worker reported; 0 until its first report.
    std::atomic<qint64> myWundergroundState{0};
    std::atomic<qint64> myCWOPState{0};
    std::atomic<qint64> myCustomCGIState{0};
    // The upload services the controller launches, watches and keeps the
    // reports of: the program's list, unless a test gave another. Giving one
    // registers its workers' makers (roles that have none yet); `services`
    // outlives the controller.
    const std::vector<const UploadService*>& uploadServiceList() const;
    void useUploadServices(const std::vector<const UploadService*>& services);
    // The worker role of a service; the service of a role or of a hello or
    // alive message (null: none).
    static WorkerRole uploadRole(const UploadService& service);
    const UploadService* uploadServiceOfRole(WorkerRole role) const;
    const UploadService* uploadServiceOfMessage(int msgid) const;
    // Keeps a report's state and passes it on (any thread); the last state a
    // service reported, 0 until its first report.
    void uploadReported(const UploadReport& report);
    qint64 uploadState(UploadServiceId service) const;
    // What the upload workers use of the controller (made on the first call,
    // on the main thread).
    UploadHost& uploadHost();
    std::shared_ptr<UploadHost> m_uploadHost;
    // The CWOP settings sheet over `parent` (made on first use).
    void showCWOPDetails(QWidget* parent);
    void setUpdateMinMaxAfterHistorical();
    void updateMinMaxAll();
    void requestStatsString(int displayType);  // 0-7
    void requestNOAAString(int reportType);    // 1-3
    void requestNOAASaveMonthly();
    void requestNOAASaveAnnual();

    int number_of_ftp_threads = 2;
    bool SL_can_speak = false;
    bool log_webcam_not_found = false;
    bool historicalDownloadInProgress = false;
    std::atomic<int> have_hw_wx{0};
    std::atomic<bool> m_location1InUse{true};
    QMetaObject::Connection m_locationsLink;
    bool canSkyloomSpeakNow() const { return SL_can_speak; }

    // Health of the watched threads (main thread).
    bool CWOP_ok = true, wunderground_ok = true, custom_alerts_ok = true;
    bool CWOP_restarting = false, wunderground_restarting = false, custom_alerts_restarting = false;
    int CWOP_restart_count = 0;

    // ---- Time base targets ----------------------------------------------
    void update_dock_icon();
    void showBuildText();

    // ---- The sampling cycle (SkyloomControllerSampling.cpp) ---------------
    // One sample each sampling period: take the host's record, wait in steps
    // of 30 s until the main quantities are there (15 tries before the first
    // sample, 5 after), complete and clamp the values, store them through the
    // store's write path and tell the rest of the program.
    void update_weather();
    void get_weather(int unused = 0);
    void update_weather1(WeatherSample sample, bool hardware);
    void process_weather(WeatherSample& sample);
    bool fixUpData(WeatherSample& sample);
    void rescheduleFetchInAFewSecs();
    // The first-run prompts; they never wait for an answer, and are shown
    // one at a time, never over the "Weather Station Not Found" notice.
    void checkReadManual();
    void checkLocationSet();
    // The first-run prompt shown now, if any.
    QMessageBox* firstRunPrompt() const;
    bool get_have_hw_wx() const { return have_hw_wx.load() == 1; }
    int get_current_site() const { return 0; }
    bool hasFirstSampleBeenTaken() const { return first_sample_taken.load(); }
    bool IsSkyloomReady() const { return SkyloomReady.load(); }
    bool isSamplingInProgress() const { return samplingInProgress.load(); }
    qint64 getLoggerTimeInMinutes();
    void reinitStats(int location);
    void lockOutCustomAlertsProcessingTemporarily();
    void oncePerMinute();
    void checkDailyCalcs();
    // Replaces where the cycle takes its record from (the driver host).
    // What the sampling cycle reads instead of the driver host; it belongs to
    // the caller and outlives the controller's sampling.
    void setSampleSource(SampleSource* source) { m_sampleSource = source; }

    // The cycle's state (main thread, except the atomics).
    bool fetching_weather = false;
    int hw_fetch_try = 0;
    int ready_count = 0;
    double last_sensor_email_time = 0;
    std::atomic<bool> first_sample_taken{false};
    std::atomic<bool> SkyloomReady{false};
    std::atomic<bool> samplingInProgress{false};
    std::atomic<bool> stop_weather_sampling{false};
    bool download_running_flag = false;
    bool manual_read = false, location_set = false;
    // The last mail failed (set by the mail service's thread).
    std::atomic<bool> email_fail{false};
    int last_hour = 0;
    int last_run_hour = 0;

    // ---- Adaptive sampling ------------------------------------------------
    // Polling thread, after every fresh rebuild of the station record.
    void handleAdaptiveSampling(const WeatherSample& sample);
    // Main thread: before each sample, and after an archive read.
    void reset_AS_lockout();
    // Main thread, every second: an early sample 1 s later when asked for.
    void checkASTick();
    AdaptiveSampling& adaptiveSampling() { return *m_adaptive; }

    // ---- Value services (SkyloomControllerValues.cpp) ---------------------
    // Today's minima and maxima: the last (hour + minute / 60) hours of the
    // local clock, valid samples only; all zero without a store.
    MinMaxRecord getMinMaxTodayNotConverted();
    MinMaxRecord getMinMaxTodayConverted();
    // The station's conditions text as UTF-8; invalid UTF-8 leaves none.
    void set_current_conditions_str(const QByteArray& utf8);
    QString get_current_str(int location) const;
    // The conditions text set through scripting, "" when none or older than 600 s.
    void setASCurrentConditions(const QString& text);
    QString getASCurrentConditions() const;
    bool isLocationInUse(int location) const;
    QString getLocationString(int location) const;
    QString getCurrentTimeAsString() const;
    // Rebuilt at most once a second (any thread).
    QString getCurrentDateAsString();
    double rainStormValue();
    QDateTime rainStormStartDate();
    QString lastRainDateString();
    QString lastRainDateStringISO();
    qint64 getUptime() const;

    // ---- Remote control and data sharing (SkyloomControllerRemote.cpp)
    // Makes what the remote-control server and the legacy data-sharing
    // server read; until then start-up starts neither and the sampling tells
    // the data-sharing server nothing. The program calls it once, before start().
    void installRemoteServers();
    // The remote-control request log behind the status window.
    void logRCPRequest();
    void updateRCPLogArrayCount();
    qsizetype getNumberOFRCPAccesses() const;
    RemoteControlServer* remoteControlServer() const { return m_rcpServer.get(); }
    QString getUptimeString() const;
    QString getUptimeStringWithSeconds() const;
    bool nightTime() const;
    bool nightTimeForVideo() const;
    // The webcam's state (WebcamStatus): 0 failed, 1 disabled, 2 running.
    int getWebCamStatus() const;
    QString currentWeatherFact() const;
    double updateRainWithEdits(double rainMM, const QDateTime& start, const QDateTime& end) const;
    double updateSnowWithEdits(double snow, const QDateTime& start, const QDateTime& end) const;
    double getCurrentPotentialSolar() const;
    // The current pressure minus the stored pressure 180 minutes ago, mb.
    double myPressureDelta3Unconverted();
    bool getShowSolarGauge() const;

    // ---- Quit, sleep and wake -------------------------------------------
    enum class TerminateReply { TerminateNow, TerminateCancel };
    // The Quit command: diagnostics line, tidy the movie files, the quit
    // notification, then the quit sequence.
    void SkyloomQuit();
    // The quit sequence; exits when it answers TerminateNow.
    void terminate();
    // SIGTERM and SIGINT: the quit sequence without the confirmation.
    void terminateFromSignal();
    TerminateReply applicationShouldTerminate();
    bool shuttingDown() const { return shutting_down; }
    void quitNoSave();
    void shutdownQuery();
    void shutdownNow();
    void shutdownWaitForBackupToComplete();
    void showQuitWindow();
    void hideQuitWindow();
    QuitWindow* quitWindow() const;
    void displayNotification(const QString& title, const QString& content);
    void displayQuitNotification();
    void do_sleep();
    void do_awake();

    // Connects sleep and wake to logind on `bus`; without logind there is no
    // sleep handling (logged once). Returns whether it connected.
    bool startPowerEvents(const QDBusConnection& bus);
    PowerEvents* powerEvents() const { return m_power; }

    bool updateReady = false;
    QString updaterApp;
    bool OK_to_shutdown = false;
    qint64 secs_delay_shutdown1 = 0;
    qint64 secs_delay_shutdown = 0;
    bool doing_restore = false;
    double sleep_time = 0;

    // Quits and joins every worker thread (idempotent).
    void shutdownThreads();

    // Test seams: how the process ends and how the quit pauses. By default
    // the exit ends the main event loop and a pause blocks for that long.
    void setExitHandler(std::function<void(int status)> handler) { m_exitHandler = std::move(handler); }
    void setPauseHandler(std::function<void(double seconds)> handler) { m_pauseHandler = std::move(handler); }

private:
    struct Slot
    {
        std::shared_ptr<WorkerThread> thread;
        PortRef port;
        bool launchedByChain = false;
    };

    bool ensurePort();
    bool launch(WorkerRole role);
    // Launches the next worker of the start-up chain once per process.
    void chainLaunch(WorkerRole role);
    void postSkippedHello(int msgid);
    void retire(std::shared_ptr<WorkerThread> thread);
    void reapRetired();
    std::shared_ptr<WorkerThread> slotThread(WorkerRole role) const;
    void launchOrSkip(WorkerRole role);
    void continueAfterFTPHello(int n);
    TerminateReply waitForBackupOrFinish();
    void finishWake(double asleepSeconds);
    void setWorkerPort(WorkerRole role, const PortRef& port);
    void handleAlertsHello(const PortRef& port);
    void handleSimpleWebHello(const PortRef& port);
    void handleAlive(int msgid);
    void reportThreadBack(const QString& logKey, const QString& name, const QString& body);
    void setRunStates(bool running);
    // Uploads: the worker factories (at start-up, unless set already), and
    // the gate of a replacement worker, which opens when the weather
    // processes run.
    void installUploadWorkers();
    // A service's hello or alive message; the step of the start-up chain
    // after an upload worker; the health the check keeps of a watched role.
    void handleUploadMessage(const UploadService& service, int msgid, const PortRef& port);
    WorkerRole chainAfterUpload(WorkerRole role) const;
    WorkerHealth watchedHealth(WorkerRole role);
    struct UploadBook;
    static std::shared_ptr<UploadBook> makeUploadBook();
    std::shared_ptr<UploadBook> m_uploadBook = makeUploadBook();
    QPointer<CWOPDetailsController> m_cwopDetails;
    void openGateOfReplacement(WorkerRole role);
    void stopUploadWorkers();
    std::atomic<bool> m_weatherProcessesRunning{false};
    void exitImmediately();
    void pause(double seconds);
    void setQuitText(const QString& text);
    void userLog(const QString& text, bool mayBeSpoken);
    // Start-up helpers.
    void logDrained(const QString& text);
    void reopenWindowIfOpen(const SettingKey& open);
    void launchStationDriverManager();
    void checkHardwareChange();
    void makeSampleStore();
    void wireMailService();
    void startStationPolling();
    void stationNotFound();
    void armReconnect();
    void reconnectTick();
    void stationCameUp();
    int alert(const QString& title, const QString& message, const QStringList& buttons, bool critical,
              int escape = -1);
    // A notice with the one button "OK": the start-up and everything else go
    // on while it is shown (AlertBox::notice); `answered` learns of OK (0) or
    // of a close without it (AlertBox::kDismissed).
    QMessageBox* notice(const QString& title, const QString& message, bool critical,
                        std::function<void(int)> answered = {});
    // Sampling helpers.
    bool giveUp();
    void sendSensorFailureMail(const WeatherSample& sample);
    bool storeReading(const WeatherSample& sample);
    // True when the driver has had no news for long enough that this
    // minute's reading repeats the last one.
    bool readingIsRepeat() const;
    void showStaleStatus();
    void logSample(const char* key);
    void afterSample();
    bool backupRunning() const { return m_quitSteps->backupRunning(); }
    bool restoreRunning() const { return m_quitSteps->restoreRunning(); }
    // The mail telling of a failed backup is pending and the quit has waited
    // for it less than kBackupMailWaitSeconds.
    bool waitingForBackupMail();
    static constexpr double kBackupMailWaitSeconds = 60.0;
    double m_backupMailWaitSince = 0;  // clock time the quit began to wait for it

    std::unique_ptr<StartUpSteps> m_startUpSteps;
    std::unique_ptr<MinuteWork> m_minuteWork;
    std::unique_ptr<ControllerAnswers> m_answers;
    std::unique_ptr<TimeBaseTargets> m_timeBaseTargets;
    std::unique_ptr<PortTargets> m_portTargets;
    std::unique_ptr<QuitSteps> m_quitSteps;
    std::unique_ptr<MenuWindows> m_menuWindows;
    std::unique_ptr<ControllerServices> m_services;
    std::unique_ptr<RedrawTargets> m_redrawTargets;
    std::unique_ptr<CurrentConditionsHost> m_currentConditions;  // the panels and their menu actions
    std::unique_ptr<CustomGaugesHost> m_customGauges;            // the gauges' manager, menu and floater
    std::unique_ptr<CustomTextWindowsHost> m_customTextWindows;  // the custom text windows' manager and menu
    std::unique_ptr<CustomGraphsHost> m_customGraphs;            // the custom graphs' manager and menu
    std::unique_ptr<RCPRequestLog> m_rcpLog;                     // remote-control requests of the last hour
    std::unique_ptr<ControllerRemote> m_remote;                  // what the remote servers read
    std::shared_ptr<ScriptingHost> m_scriptingHost;              // what the scripting keys read
    std::unique_ptr<ScriptingKeys> m_scripting;                  // the scripting keys on D-Bus
    std::unique_ptr<RemoteControlServer> m_rcpServer;
    void stopRemoteServers();
    std::unique_ptr<LogWindow> m_logWindow;
    std::unique_ptr<BootWindow> m_bootWindow;
    bool m_booted = false;
    std::atomic<bool> shutting_down{false};

    MessagePort* myPort = nullptr;
    QHash<int, WorkerFactory> m_factories;
    mutable QMutex m_slotsMutex;
    QHash<int, Slot> m_slots;
    std::vector<std::shared_ptr<WorkerThread>> m_retired;
    std::array<PortRef, 3> ifPorts;
    std::array<bool, 3> ifFilled{{false, false, false}};
    PortRef watchDogPort;
    PortRef m_stationPort;

    QPointer<QuitWindow> m_quitWindow;
    PowerEvents* m_power = nullptr;
    std::unique_ptr<TimeBaseTimer> updateMinMaxTimer;
    std::unique_ptr<TimeBaseTimer> m_wakeTimer;
    std::function<void(int)> m_exitHandler;
    std::function<void(double)> m_pauseHandler;
    bool m_exited = false;
    bool m_alertsHelloDone = false;
    bool m_simpleWebHelloDone = false;

    // Start-up state and the objects it makes.
    bool m_safeMode = false;
    double start_time = 0;        // seconds since 2001
    double SL_boot_time = 0;      // seconds since 1970
    QString old_station_driver_string;
    QString m_versionText;
    bool m_continueBootRan = false;
    bool m_storeShowedUpdateDialog = false;
    std::unique_ptr<SkyloomDataManager> SLDataManager1;
    std::unique_ptr<StoreHostAdapter> m_storeHost;  // what the store was given
    std::unique_ptr<MailHostAdapter> m_mailHost;    // what the mail service was given
    std::unique_ptr<StationPlugInArchive> m_stationArchive;
    SyntheticChannelManager* m_synth = nullptr;
    SynthChannelWindow* m_synthWindow = nullptr;
    std::unique_ptr<AppPlugInHostAdapter> m_appPlugInHost;  // outlives the host below
    AppPlugInManager* m_appPlugIns = nullptr;
    AppPlugInToolMenu* m_toolMenu = nullptr;
    std::unique_ptr<StationHostAdapter> m_stationHostContext;  // outlives the host below
    std::unique_ptr<StationPlugInManager> m_stationHost;
    std::unique_ptr<DailyProcessing> m_dailyProcessing;
    std::unique_ptr<AdaptiveSampling> m_adaptive;
    std::unique_ptr<StatsService> m_stats;  // after the store: goes before it
    autoUpdate* m_autoUpdate = nullptr;
    MaintenanceRun* m_maintenance = nullptr;
    QPointer<CommsSetupWindow> m_commsSetup;
    QPointer<QMessageBox> m_notFoundAlert;
    QPointer<QMessageBox> m_couldNotOpenAlert;
    QPointer<QMessageBox> m_alertUpgradeNotice;
    bool m_couldNotOpenTurn = false;  // a queued "Could not open" is being shown
    // The first-run prompts waiting for their turn, and the one shown.
    std::vector<std::function<QMessageBox*()>> m_waitingPrompts;
    QPointer<QMessageBox> m_firstRunPrompt;
    void showPrompt(std::function<QMessageBox*()> prompt);
    void showNextPrompt();
    std::unique_ptr<TimeBaseTimer> continue_boot_timer;
    std::unique_ptr<TimeBaseTimer> m_reconnectTimer;
    QFuture<bool> m_probe;       // a reconnection attempt in the background
    bool m_reconnectLogged = false;

    // Sampling.
    SampleSource* m_sampleSource = nullptr;  // the driver host unless set

    // The statistics window, its query sheet and the print dialog.
    void installStatsWindows();
    std::shared_ptr<StatsWindowsState> m_statsWindows;

    // History position and the control panel.
    void installHistory();
    // Start-up, once the interface exists: the graph control, key view and graph scale.
    void setUpGraphs();
    std::unique_ptr<GraphControl> myGraphControl;
    std::unique_ptr<HistoryAdapters> m_historyAdapters;
    QPointer<SkyloomControlPanel> VControlPanel;

    // Built-in graph windows and web pictures.
    void installGraphs();
    void redrawGraphDisplays();  // the graphs, custom graphs and imagery
    std::unique_ptr<GraphWindows> m_graphWindows;
    std::unique_ptr<WebGraphPictures> m_webGraphPictures;

    // Launchers, menus and the tray icon.
    struct MenuState;
    void installMenus();
    // Start-up, once the interface exists: the icon renderer, the tray, the
    // log window's close button.
    void setUpDock();
    void buildMainMenuBar();
    void stopWatchingMenuKeys();
    void showIconPicture(const QImage& picture);
    void showTrayIcon(const QIcon& icon, const QString& toolTip);
    void ensureTray();
    void showDocument(const QString& name, const QString& titleKey, const QString& file);
    MenuState* m_menus = nullptr;  // a child of the controller
    FrameKeeper* m_frameKeeper = nullptr;  // a child of the controller

    // Value services.
    mutable QMutex m_valuesLock;  // the conditions texts and the date text cache
    QString current_str_retained1;
    bool m_haveConditions1 = false;
    QString ASCurrentConditionsString;
    double ASCurrentConditionsTimeStamp = 0;
    double saved_current_time_string_time = -1;
    QString nowAsString;

    // Custom web pages.
    void installWebPages();

public:
    // Statistics queries (STAT$ tags) and the weather journal.
    std::shared_ptr<const StatQueryService> statQueries();
    Journal* getJournal();
    void journal();  // the menu's Journal...: shows the journal window
    JournalWindow* journalWindow() const { return m_journalWindow.get(); }

private:
    void installQueries();
    std::shared_ptr<const StatQueryService> m_statQueries;
    std::shared_ptr<Journal> journalNow() const;  // any thread
    mutable QMutex m_journalLock;                 // m_journal, read by the page and remote threads
    std::shared_ptr<Journal> m_journal;
    std::shared_ptr<JournalWindow> m_journalWindow;

    // Custom alerts: the rules, the rule engine, the alerts thread's factory.
    void installAlerts();
    std::shared_ptr<AlertsState> m_alerts;
    // CSV export, the daily export and the data browser
    // (SkyloomControllerDataTools.cpp).
    void installDataTools();
    std::shared_ptr<DataToolsState> m_dataTools;

    // Climate reports (the window goes before the manager).
    void installNOAA();
    // Ends the climate report worker and a running Save All (before the statistics go).
    void shutDownNOAA();
    std::unique_ptr<NOAAHostAdapter> m_noaaHost;  // outlives the manager
    std::shared_ptr<NOAAManager> m_noaa;
    std::shared_ptr<NOAAWindow> m_noaaWindow;

    // The preferences window, made at start-up (or when first shown).
    void launchPrefs();
public:
    MyPrefsController* prefsController() const { return m_prefs.get(); }
    // Shows the preferences window, making it when it is still missing.
    void showPrefs();
private:
    friend class PrefsHostAdapter;
    std::unique_ptr<PrefsHostAdapter> m_prefsHost;  // outlives m_prefs
    std::unique_ptr<MyPrefsController> m_prefs;
    // The status window, made on first showing (SkyloomControllerStatus.cpp).
public:
    void showStatus();
    Status* statusWindow() const { return m_status.get(); }
private:
    friend class StatusSourceAdapter;
    std::unique_ptr<StatusSourceAdapter> m_statusSource;  // outlives m_status
    std::unique_ptr<Status> m_status;
    // Backup and restore, the weather facts, the maintenance sheet
    // (SkyloomControllerBackup.cpp).
public:
    BackupThread* backupThread() const;
    void showBackupWindow();
    void showWeatherFactsEditor();
    void showMaintenanceDetails(QWidget* parent);
    QWidget* backupWindow() const;        // null until first shown
    QWidget* weatherFactsEditor() const;  // null until made
    WeatherFacts* getWeatherFactsController() const { return m_weatherFacts.get(); }

private:
    void installBackup();
    // The facts editor; it writes the default list into the data folder, so
    // on a first launch it waits until the store has made that folder.
    void makeWeatherFactsEditor();
    std::shared_ptr<Backup> m_backupWindow;
    std::shared_ptr<WeatherFacts> m_weatherFacts;
    std::shared_ptr<WeatherFactsManager> m_factsEditor;
    std::shared_ptr<PeriodicMaintenancePane> m_maintenancePane;

    // ---- Imagery and the remote webcam fetcher (SkyloomControllerImagery.cpp)
public:
    // The imagery service (fetch schedule, arrival, desktop picture).
    SkyloomImagery* getImagery() const;
    // A channel's archive (0-2), null for other numbers or before start-up made it.
    ImageryDataManager* getImageryDataManager(int location) const;
    // The viewer, null until first shown.
    SkyloomImageViewer* getImageViewer() const;
    void showImageViewer();
    void stopImagerySpinner();
    // The webcam window was shown with the remote source: fetch now.
    void forceRemoteWebcamUpdate();

private:
    void installImagery();
    std::shared_ptr<ImageryHost> m_imagery;

    // ---- Webcam and time-lapse movies (SkyloomControllerWebcam.cpp)
public:
    // getWebCamStatus() reads m_webCamStatus through answers().getWebCamStatus().
    void setWebCamStatus(int status) { m_webCamStatus = status; }
    SkyloomVideoController* getVideoController() const { return liveVideoController.get(); }
    WebcamWindow* webcamWindow() const { return m_webcamWindow.get(); }
    void runVideo();
    void launchLiveVideo();
    void showLiveVideo();
    void quitLiveVideo();
    void videoClosing();
    void closeWebcamWindow();
    bool getWebCamVisible() const { return showing_video_preview.load(); }
    bool useOldWebCamCode() const { return false; }
    void getWebVideoFrame();
    // Any thread: handed to the main thread, never waited for.
    void getMovieVideoFrame();
    void handleCustomWebVideoFrame();
    // Time-lapse frames captured since start.
    int getWebCamFrameCount() const;
    DailyMovieController* dailyMovieController() const { return m_dailyMovie.get(); }

private:
    friend class WebcamStartupAdapter;
    friend class WebcamHostAdapter;
    friend class MovieHostAdapter;
    void installWebcam();
    void makeDailyMovieController();
    std::shared_ptr<DailyMovieController> m_dailyMovie;
    std::shared_ptr<SkyloomVideoController> liveVideoController;
    std::shared_ptr<WebcamWindow> m_webcamWindow;
    std::atomic<int> m_webCamStatus{0};
    std::atomic<bool> showing_video_preview{false};
};
