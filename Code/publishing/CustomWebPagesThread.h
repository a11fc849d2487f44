#pragma once
// The custom web pages thread: on its own worker thread it wakes at the
// user's publishing period, waits for the next stored sample, walks the
// template folder, expands every text template with the web tag engine,
// copies every other file unchanged into the output folder, has the pictures
// rendered on the main thread and queues every output file for upload.
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/WorkerThread.h"
#include "publishing/WebPagesHost.h"
#include "publishing/WebTagEngine.h"

class PageQueryStages;
class TimeBaseTimer;

// The thread's state, shown by the status and preferences windows.
enum CustomWebRunState : int {
    kCustomWebWaitingToStart = 0,
    kCustomWebDisabled = 100,
    kCustomWebRunning = 200,
    kCustomWebProcessingGauges = 201,
    kCustomWebProcessingWebcam = 202,
    kCustomWebIdle = 203,
    kCustomWebWaitingForSync = 204,
    kCustomWebError = 990,
};

// Which account an upload goes to.
enum FTPUploadKind : int {
    kFTPUploadCustomWeb = 1,
    kFTPUploadSimpleWeb = 2,
    kFTPUploadWundergroundWebcam = 3,
    kFTPUploadCustomWebThread2 = 4,
};

class CustomWebPagesThread : public Worker
{
    Q_OBJECT
public:
    // How long the page thread waits for the main thread's pictures.
    static constexpr int kPictureLimitMs = 20000;
    // The longest wait for a sample, and the pause after it.
    static constexpr double kSyncTimeoutSeconds = 600.0;
    static constexpr double kSyncDelaySeconds = 2.0;
    // The shortest time between two scheduled runs.
    static constexpr double kMinimumPeriodSeconds = 60.0;
    // Extra files queued at most.
    static constexpr int kMaxAuxFiles = 11;
    // The wait before an extra file is processed, and between two of them.
    static constexpr double kCheckSeconds = 0.5;

    // Owns its host.
    explicit CustomWebPagesThread(std::unique_ptr<WebPagesHost> host);
    ~CustomWebPagesThread() override;

    // Sets the first state (0, or 100 when disabled) and starts paused.
    void setup();
    WebTagEngine& engine() { return *m_engine; }
    const WebPagesHost& host() const { return *m_host; }

    // ---- From the main thread.
    void setRunState(bool running) override { run = running; }
    void weatherSync();
    void processCustomWebPagesForPrefs();
    void handleExternalRunRequest();
    // Queues one extra template file; false when the queue is full.
    bool addAuxFile(const QString& path, bool ftp);
    void movieReady(const QString& path) { m_engine->movieReady(path); }
    void dailyMovieReady(const QString& path) { m_engine->dailyMovieReady(path); }
    bool needWebCam320() const { return m_engine->upload320; }
    bool needWebCam640() const { return m_engine->upload640; }
    bool needWebCam800() const { return m_engine->upload800; }
    bool needWebCam1280() const { return m_engine->upload1280; }
    int currentState() const { return current_state.load(); }
    QDateTime lastRunDate() const;

    // ---- On the page thread.
    void doProcessing();
    void processCustomWebPages();
    // Runs a requested run or one extra file. Nothing polls: each request
    // arms it (requestCheck), and it re-arms itself while extra files wait.
    void checkPrefsTest();
    void clearWorkingForPrefs();
    // Expands one template (or, with `expand` false, only converts it) and
    // writes it under `destName` in the output folder.
    void copyToTemp(const QString& source, const QString& destName, bool expand);
    void copyToTempBinary(const QString& source, const QString& name);
    bool saveFile(const QByteArray& data, const QString& name);
    void addToUploadList(const QString& name);
    void genGraphs();
    bool sendGenWebCamMessage();
    void webcamComplete();
    void webcamCompleteDelayed();

    // The timers' intervals (seconds); 0 when not armed.
    double runTimerInterval() const;
    double checkPrefsTestInterval() const;

    // How the thread sleeps while it waits (seconds); tests move a fake clock.
    void setSleeper(std::function<void(double seconds)> sleeper) { m_sleep = std::move(sleeper); }

    // State shared with the main thread.
    std::atomic<bool> run{false};
    std::atomic<bool> working_for_prefs{false};
    std::atomic<bool> run_for_external{false};
    std::atomic<int> current_state{kCustomWebWaitingToStart};
    bool doingAuxFile = false;
    double last_gen_graphs_time = 0;  // seconds since 1970

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    // Arms checkPrefsTest() `seconds` from now on the page thread, unless a
    // nearer check is armed. Any thread.
    void requestCheck(double seconds);
    bool auxFilesWaiting() const;
    void sendLogMessage(const QString& key, const QString& argument = QString());
    void logErrorOnce(const QString& key);
    void fail();
    void endRun();
    void publish(const QString& path, const QString& name, bool mayExpand);
    std::optional<QByteArray> readSource(const QString& source, const QString& destName);
    void expandAndSave(const QByteArray& data, const QString& destName, bool expand);
    void processAuxFile(const QString& folder);
    void walkTemplates(const QString& folder);
    bool hop(const std::function<void()>& work);
    bool quitting() const;
    void sleep(double seconds);
    void ensureTimers();
    void armRunTimer(double seconds);

    std::unique_ptr<WebPagesHost> m_host;
    std::unique_ptr<WebTagEngine> m_engine;
    std::unique_ptr<PageQueryStages> m_stages;
    std::unique_ptr<TimeBaseTimer> RunTimer;
    std::unique_ptr<TimeBaseTimer> checkPrefsTestTimer;
    std::function<void(double)> m_sleep;

    mutable QMutex m_lock;  // the sample flag, the extra-file queues, the run date
    bool weather_sync_flag = false;
    QStringList AuxCustomWebFilesArray;
    std::vector<bool> AuxCustomWebFilesFTPArray;
    QDateTime m_lastRunDate;

    bool webCamCompleteFlag = false;
    bool m_runFailed = false;        // this run met an error
    QString m_lastLoggedError;       // logged once until a run goes well
};
