#pragma once
#include <atomic>
#include <functional>

#include "platform/WorkerThread.h"

class QTimer;
class SkyloomController;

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
