#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MessagePort.h"

class BootWindow;
class LogWindow;

class MessagePort;
class PowerEvents;
class QDBusConnection;
class QuitWindow;
class TimeBaseTimer;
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
};

// Entry points of the other subsystems that the controller calls at fixed
// moments. Each one is optional: an empty hook is skipped. They are set once,
// during start-up, on the main thread.
struct SkyloomHooks
{
    // Targets of the time base's timers.
    std::function<void()> update_dock_icon;
    std::function<void()> checkASTick;
    std::function<void()> checkDailyCalcs;
    std::function<void()> oncePerMinute;
    std::function<void()> showBuildText;
    std::function<void()> reset_AS_lockout;
    std::function<void()> update_weather;
    std::function<void()> testFTP;
    std::function<void()> autoSaveJournal;
    std::function<void()> animationUpdate;
    std::function<void()> doWebGenAndUpload;  // may run on the simple web pages thread

    // The quit's teardown, run in this order (the restart script, the weather
    // processes and the threads are the controller's own steps between them).
    std::function<void()> saveDataSet;
    std::function<void()> shutDownRules;
    std::function<void()> quitJournal;
    std::function<void()> resetDockIcon;
    std::function<void()> stopDataSharing;
    std::function<void()> shutDownCustomGraphs;
    std::function<void()> shutDownCustomGauges;
    std::function<void()> shutDownCustomTextWindows;
    std::function<void()> tidyDailyMovies;
    std::function<void()> releaseCamera;
    std::function<void()> quitPlugIns;
    std::function<void()> quitStationDriverHost;
    std::function<void()> syntheticChannelsPerformQuit;  // saves the channels; also on stopAll()
    std::function<void()> launchUpdater;

    // The backup thread's state, read by the quit.
    std::function<bool()> backupRunning;
    std::function<bool()> restoreRunning;

    // The station driver host around system sleep.
    std::function<void()> driverHostSleep;
    std::function<void()> driverHostAwake;

    // Targets of port messages and launchers.
    std::function<void(const QByteArray& picture, int location)> imageryIsReady;
    std::function<void(const QByteArray& text)> displayStatsString;
    std::function<void(const QByteArray& text)> displayNOAAString;
    std::function<void()> saveWebcamForCustomWeb;     // when the webcam runs
    std::function<void()> saveWebcamForWunderground;  // when the webcam runs
    std::function<void()> launchCCWeb;
    std::function<void()> updateMinMaxAll;
    std::function<void()> resetMail;

    // Services.
    std::function<void(const QString& text)> logEntry;  // the user log (main thread)
    // Queues a mail; true when queued. Called from any thread.
    std::function<bool(const QString& subject, const QString& body, const QString& address)> sendEmail;
    std::function<void(const QString& title, const QString& text)> displayNotification;
    std::function<bool(const QString& path)> openDocument;
};

// The one application controller: boots the program in a fixed order, owns
// every manager, window controller and worker for the life of the process,
// relays the workers' port messages and runs the quit, sleep and wake.
class SkyloomController : public QObject
{
    Q_OBJECT
public:
    using WorkerFactory = std::function<std::unique_ptr<Worker>(SkyloomController& controller)>;

    explicit SkyloomController(QObject* parent = nullptr);
    // Quits and joins every thread.
    ~SkyloomController() override;

    // The one controller of the process (the latest made), or null.
    static SkyloomController* instance();

    // Runs the start-up sequence. Returns false when the program must exit.
    bool start(const QStringList& arguments);
    // The second stage of the start-up (after the station is set up).
    void continueBoot();
    // Diagnostics sinks, the user log with its log window and the boot window.
    void setUpLogging();
    bool areWeBooted() const { return m_booted; }
    SkyloomHooks& hooks() { return m_hooks; }

    // ---- Services for every subsystem -----------------------------------
    // Writes an entry to the user log; from another thread it is queued to
    // the main thread.
    void do_log_entry(const QString& text);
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
    void setUpdateMinMaxAfterHistorical();
    void updateMinMaxAll();
    void requestStatsString(int displayType);  // 0-6
    void requestNOAAString(int reportType);    // 1-3
    void requestNOAASaveMonthly();
    void requestNOAASaveAnnual();

    int number_of_ftp_threads = 2;
    bool SL_can_speak = false;
    bool log_webcam_not_found = false;
    bool historicalDownloadInProgress = false;
    int have_hw_wx = 0;
    bool canSkyloomSpeakNow() const { return SL_can_speak; }

    // Health of the watched threads (main thread).
    bool CWOP_ok = true, wunderground_ok = true, custom_alerts_ok = true;
    bool CWOP_restarting = false, wunderground_restarting = false, custom_alerts_restarting = false;
    int CWOP_restart_count = 0;

    // ---- Time base targets ----------------------------------------------
    void update_dock_icon();
    void checkASTick();
    void checkDailyCalcs();
    void oncePerMinute();
    void showBuildText();
    void reset_AS_lockout();
    void update_weather();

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
    void reportThreadBack(const char* logKey, const QString& name, const QString& body);
    void setRunStates(bool running);
    void exitImmediately();
    void pause(double seconds);
    void setQuitText(const QString& text);
    void runHook(const std::function<void()>& hook) { if (hook) hook(); }
    bool backupRunning() const { return m_hooks.backupRunning && m_hooks.backupRunning(); }
    bool restoreRunning() const { return m_hooks.restoreRunning && m_hooks.restoreRunning(); }

    SkyloomHooks m_hooks;
    std::unique_ptr<LogWindow> m_logWindow;
    std::unique_ptr<BootWindow> m_bootWindow;
    bool m_booted = false;
    bool shutting_down = false;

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
};
