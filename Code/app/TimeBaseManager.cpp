/*
 * Keeps one timer per purpose and turns each expiry into a call on the controller. Weather
 * sampling is a chain of one-off timers: a tick first arms the next fetch on the sampling grid,
 * then updates the weather if the run state is on and a controller is set. Slot callbacks that use
 * m_controller test it when they fire, not when they are armed. init() begins by emptying every
 * slot and clearing the run state, so timers started before it are lost and sampling has to be set
 * up after it.
 */
#include "app/TimeBaseManager.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>

#include "app/SkyloomController.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

namespace {

// The Dock refresh interval; a missing or non-positive value would make a
// timer that fires without pause, so it falls back to the factory value.
double dockUpdateTime()
{
    const double seconds = Settings::dockUpdateTime.get();
    return seconds > 0 ? seconds : Settings::dockUpdateTime.factoryValue();
}

} // namespace

TimeBaseManager::TimeBaseManager()
{
    // The direct connection stores the value on the thread that changes the setting, without
    // waiting for an event loop; reset_fetch_timer() reads the atomic later.
    SettingsChanges::follow(
        SettingsGroup::Station, &m_settingsLink, [this] { m_sampleTime.store(Settings::SampleTime.get()); },
        Qt::DirectConnection);
}

TimeBaseManager& TimeBaseManager::sharedInstance()
{
    // The language guarantees that this local static is built once, on first use, even when
    // several threads arrive here together.
    static TimeBaseManager instance;
    return instance;
}

double TimeBaseManager::getCoreCurrentTimeSinceReferenceDate() const
{
    return Clock::current().now();
}

double TimeBaseManager::getCurrentTimeAsIntervalSinceReferenceDate() const
{
    return Clock::current().now();
}

QDateTime TimeBaseManager::getCurrentTimeAsDate() const
{
    return Clock::current().nowAsDate().toUTC();
}

QDateTime TimeBaseManager::getCurrentTimeAsCalendarDate() const
{
    return Clock::current().nowAsDate().toLocalTime();
}

void TimeBaseManager::setTimerFactory(TimeBaseTimerFactory factory)
{
    Timers::setFactory(std::move(factory));
}

std::unique_ptr<TimeBaseTimer> TimeBaseManager::makeTimer() const
{
    return Timers::make();
}

const TimeBaseTimer* TimeBaseManager::timer(Slot slot) const
{
    return m_timers[slot].get();
}

void TimeBaseManager::startSlot(Slot slot, double seconds, bool repeats, std::function<void()> fire)
{
    // A timer may be replaced from inside its own callback; timers are made
    // so that destroying one there is safe.
    stopSlot(slot);
    m_timers[slot] = makeTimer();
    m_timers[slot]->start(seconds, repeats, std::move(fire));
}

void TimeBaseManager::stopSlot(Slot slot)
{
    // Moving the pointer out empties the slot before stop() runs, so timer() already answers null,
    // and the old timer is destroyed when this function returns.
    std::unique_ptr<TimeBaseTimer> old = std::move(m_timers[slot]);
    if (!old)
        return;
    old->stop();
}

void TimeBaseManager::init(SkyloomController* controller)
{
    // This also sets the run state to false, so a second init() leaves sampling off until
    // setup_initial_fetch_timer() or setRunState(true).
    shutdown();
    m_controller = controller;
    startSlot(update_dock_icon_timer, dockUpdateTime(), true, [this]() {
        if (m_controller)
            m_controller->update_dock_icon();
    });
    startSlot(check_threads_timer, 900.0, true, [this]() {
        if (m_controller)
            m_controller->checkThreads();
    });
    startSlot(dailyCalcsTimer, 30.0, true, [this]() {
        if (m_controller)
            m_controller->checkDailyCalcs();
    });
}

void TimeBaseManager::shutdown()
{
    for (auto& t : m_timers) {
        if (t)
            t->stop();
        t.reset();
    }
    m_run = false;
    m_controller = nullptr;
}

void TimeBaseManager::setup_initial_fetch_timer(int)
{
    // The first fetch comes 10 s from now, off the grid; its tick then arms get_weather_timer,
    // which moves sampling onto the grid.
    m_run = true;
    startSlot(initial_fetch_timer, 10.0, false, [this]() { timebase_tick_get_weather(); });
}

qint64 TimeBaseManager::effectiveSampleTime(qint64 sampleTime)
{
    return sampleTime >= 1 ? sampleTime : Settings::SampleTime.factoryValue();
}

// With now = 1000 and a period of 120, the remainder is 40, so the delay is 80 + 30 = 110 and the
// fetch falls at 1110, which is 9 * 120 + 30. From 1110 the next delay is 90 + 30 = 120, one full
// period. The result lies between 30 and period + 30; the upper end is reached when now is an
// exact multiple.
qint64 TimeBaseManager::gridDelay(double now, qint64 sampleTime)
{
    const qint64 period = effectiveSampleTime(sampleTime);
    const double r = std::fmod(now, double(period));
    return qint64(std::trunc(double(period) - r)) + 30;
}

void TimeBaseManager::reset_fetch_timer()
{
    const qint64 setting = m_sampleTime.load();
    // This test only reports the bad setting; gridDelay() itself replaces it with the factory
    // period.
    if (setting < 1)
        SL_DIAG(QStringLiteral("SampleTime %1 is not a positive number of seconds; sampling every %2 s")
                    .arg(setting).arg(Settings::SampleTime.factoryValue()));
    const qint64 delay = gridDelay(getCoreCurrentTimeSinceReferenceDate(), setting);
    startSlot(get_weather_timer, double(delay), false, [this]() { timebase_tick_get_weather(); });
}

void TimeBaseManager::rescheduleInNSecs(qint64 seconds)
{
    // Negative waits become zero. The slot is the one the grid uses, so this replaces the pending
    // grid fetch, and the tick then returns to the grid.
    startSlot(get_weather_timer, double(std::max<qint64>(0, seconds)), false,
              [this]() { timebase_tick_get_weather(); });
}

void TimeBaseManager::adaptiveSampleUpdatePlease()
{
    rescheduleInNSecs(1);
}

void TimeBaseManager::setRunState(bool run)
{
    m_run = run;
}

void TimeBaseManager::timebase_tick_get_weather()
{
    // Arming comes before the run check, so the chain goes on while sampling is off and
    // setRunState(true) needs no timer of its own. It also comes before the update, so a
    // reschedule requested during update_weather() replaces the grid timer and not the reverse.
    reset_fetch_timer();
    if (!m_run || !m_controller)
        return;
    m_controller->reset_AS_lockout();
    m_controller->update_weather();
}

void TimeBaseManager::setupWDKickTimer()
{
    startSlot(WDKickTimer, 30.0, true, [this]() {
        if (m_controller)
            m_controller->kickWD();
    });
    startSlot(minuteTimer, 60.0, true, [this]() {
        if (m_controller)
            m_controller->oncePerMinute();
    });
}

void TimeBaseManager::setupStatusBarUpdateTimer(qint64 seconds)
{
    // One-off: a further call before it fires starts the wait again.
    startSlot(statusbarUpdateTimer, double(seconds), false, [this]() {
        if (m_controller)
            m_controller->showBuildText();
    });
}

// A running timer keeps the interval it was started with, so a changed setting takes effect
// through this restart.
void TimeBaseManager::update_dock_update_timer()
{
    stopSlot(update_dock_icon_timer);
    startSlot(update_dock_icon_timer, dockUpdateTime(), true, [this]() {
        if (m_controller)
            m_controller->update_dock_icon();
    });
}

void TimeBaseManager::startShutdownTimer(int)
{
    startSlot(shutdown_timer, 1.0, true, [this]() {
        if (m_controller)
            m_controller->shutdownNow();
    });
}

void TimeBaseManager::startShutdownTimer1(int)
{
    startSlot(shutdown_timer1, 1.0, true, [this]() {
        if (m_controller)
            m_controller->shutdownQuery();
    });
}

void TimeBaseManager::stopShutdownTimer1()
{
    stopSlot(shutdown_timer1);
}

void TimeBaseManager::startBackupShutdownTimer()
{
    // Shares its slot with startShutdownTimer(), so waiting for the backup replaces the pending
    // shutdown calls, and starting those again ends the wait.
    startSlot(shutdown_timer, 2.0, true, [this]() {
        if (m_controller)
            m_controller->shutdownWaitForBackupToComplete();
    });
}

void TimeBaseManager::startWebGenTimer()
{
    // The pointer is copied when the timer is armed, so a callback on a worker thread does not
    // read m_controller.
    SkyloomController* controller = m_controller;
    auto fire = [controller]() {
        if (controller)
            controller->timeBaseTargets().doWebGenAndUpload();
    };
    // The slot table has no lock and belongs to the main thread, so a worker's timer is kept out
    // of it. Without an application object the slot is used.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // On a worker thread: a one-off timer of that thread's event loop.
        QTimer::singleShot(2000, fire);
        return;
    }
    startSlot(webGenTimer, 2.0, false, fire);
}

void TimeBaseManager::startJournalAutosaveTimer()
{
    // A running autosave timer is replaced (one timer per purpose).
    startSlot(journalAutosaveTimer, 30.0, true, [this]() {
        if (m_controller)
            m_controller->timeBaseTargets().autoSaveJournal();
    });
}

void TimeBaseManager::setImageryAnimationTimer(double seconds)
{
    // Calling this during an animation replaces the timer, which is how the frame interval
    // changes.
    startSlot(imageryAnimationTimer, seconds, true, [this]() {
        if (m_controller)
            m_controller->timeBaseTargets().animationUpdate();
    });
}

void TimeBaseManager::stopImageryAnimationTimer()
{
    stopSlot(imageryAnimationTimer);
}
