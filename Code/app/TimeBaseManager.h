#pragma once
#include <QDateTime>
#include <QObject>

#include "platform/Timers.h"

#include <atomic>
#include <functional>
#include <memory>

class SkyloomController;


// The program's clock and the keeper of its one-purpose timers.
//
// Every operation except the clock getters and startWebGenTimer() is for the
// main thread; its timers fire there. Each slot holds the timer most recently
// started for its purpose, or nothing.
class TimeBaseManager
{
public:
    enum Slot {
        get_weather_timer,
        initial_fetch_timer,
        update_dock_icon_timer,
        check_threads_timer,
        dailyCalcsTimer,
        WDKickTimer,
        minuteTimer,
        statusbarUpdateTimer,
        shutdown_timer,
        shutdown_timer1,
        webGenTimer,
        journalAutosaveTimer,
        imageryAnimationTimer,
        SlotCount
    };

    static TimeBaseManager& sharedInstance();

    // Seconds since 1970-01-01 00:00:00 UTC, with fractions (any thread).
    double getCoreCurrentTimeSinceReferenceDate() const;
    double getCurrentTimeAsIntervalSinceReferenceDate() const;
    QDateTime getCurrentTimeAsDate() const;          // UTC
    QDateTime getCurrentTimeAsCalendarDate() const;  // local time

    // Keeps the controller and starts the Dock, adaptive-sampling check,
    // thread check and daily-calculation timers. Calling it again starts over.
    void init(SkyloomController* controller);
    // Stops every timer and forgets the controller (at exit, and between tests).
    void shutdown();
    SkyloomController* controller() const { return m_controller; }

    // Sampling.
    void setup_initial_fetch_timer(int unused = 0);
    void reset_fetch_timer();
    void rescheduleInNSecs(qint64 seconds);
    void adaptiveSampleUpdatePlease();
    void setRunState(bool run);
    bool runState() const { return m_run.load(); }
    void timebase_tick_get_weather();

    // The delay from `now` to the next fetch on the grid of `sampleTime`:
    // 30 s after each multiple of it counted from 1970, the wait cut to whole
    // seconds. A sampling period below 1 s is taken as the factory 120 s.
    static qint64 gridDelay(double now, qint64 sampleTime);
    static qint64 effectiveSampleTime(qint64 sampleTime);

    // The controller's periodic and one-off timers.
    void setupWDKickTimer();
    void setupStatusBarUpdateTimer(qint64 seconds);
    void update_dock_update_timer();
    void startShutdownTimer(int unused = 0);
    void startShutdownTimer1(int unused = 0);
    void stopShutdownTimer1();
    void startBackupShutdownTimer();
    // Any thread: from a worker thread the timer fires on that thread.
    void startWebGenTimer();
    void startJournalAutosaveTimer();
    void setImageryAnimationTimer(double seconds);
    void stopImageryAnimationTimer();

    // The timer of a slot, or null when the slot is empty.
    const TimeBaseTimer* timer(Slot slot) const;

    // Timers are made by `factory` from now on (null restores QTimer).
    void setTimerFactory(TimeBaseTimerFactory factory);
    std::unique_ptr<TimeBaseTimer> makeTimer() const;

private:
    TimeBaseManager();
    void startSlot(Slot slot, double seconds, bool repeats, std::function<void()> fire);
    void stopSlot(Slot slot);

    SkyloomController* m_controller = nullptr;
    std::atomic<bool> m_run{false};
    // The sampling period as set, kept by the station group's changes (the
    // clock getters may make this object on any thread: the value is kept
    // on the writer's thread, in an atomic).
    std::atomic<qint64> m_sampleTime{0};
    QObject m_settingsLink;
    std::unique_ptr<TimeBaseTimer> m_timers[SlotCount];
};
