#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include <QString>

#include "platform/WorkerThread.h"

class QTimer;
class SkyloomController;
class UploadService;
enum class WorkerRole;

// A worker the controller's health check watches. It sends an alive message
// at least once between two checks; one that stays silent is stopped and
// launched again, and the administrator is told by log and mail.
struct WatchedWorker
{
    WorkerRole role;
    int aliveId;                                // ThreadMessageId of its alive message
    // The checks it may stay silent, counted, before the administrator hears
    // of it; -1: not counted, the administrator hears at the first.
    int quietChecks;
    // An upload worker: the old one is stopped at once, and the new one's
    // gate opens while the weather processes run. Otherwise the old one is
    // asked to stop.
    bool uploadWorker;
    bool resetsMail;                            // the mail service is reset before it is launched again
    // Log keys, mail subjects and bodies: it stopped, it did not come back,
    // it came back.
    QString stoppedLog;
    QString hungSubject;
    QString stoppedBody;
    QString notRestartedLog;
    QString followUpSubject;
    QString notRestartedBody;
    QString backLog;
    QString backName;
    QString backBody;
};

// What the controller keeps of a watched worker's health, by role.
struct WorkerHealth
{
    bool* ok;             // an alive message came since the last check
    bool* restarting;     // it was launched again and has not spoken since
    int* silentChecks;    // checks it stayed silent in a row (counted workers)
};

// The workers the health check watches, in the order it checks them: every
// upload service of `uploads` that sends alive messages, then the alerts.
std::vector<WatchedWorker> watchedWorkers(const std::vector<const UploadService*>& uploads);

// Guards the main thread from its own thread: expects a kick every 30 seconds
// from a main-thread timer and one after every stored sample. When more than
// eight 300-second ticks in a row pass without both, and `kicker` is on, it
// mails the administrator when allowed and ends the process at once, so that
// the restart script starts the program again.
class watchdog : public Worker
{
    Q_OBJECT
public:
    explicit watchdog(SkyloomController* controller = nullptr);
    ~watchdog() override;

    static constexpr int kTickSeconds = 300;
    static constexpr int kMaxMissedTicks = 8;

    // Main thread: a download of the station's archive counts as both kicks.
    void downloadKick();
    // One tick (the watchdog thread's timer calls it every 300 s).
    void watchDogTick();
    int tickCount() const { return m_tickCount; }

    // How the process ends (tests replace it).
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    void restartTimer();

    SkyloomController* m_controller;
    QTimer* watchDogTimer = nullptr;
    int m_tickCount = 0;
    std::atomic<bool> kicked{false};
    std::atomic<bool> kickedUpdate{false};
    std::function<void()> m_terminator;
};
