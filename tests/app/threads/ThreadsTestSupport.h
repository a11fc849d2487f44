#pragma once
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QStringList>

#include <atomic>
#include <ostream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/ControllerServicesAdapter.h"
#include "app/SkyloomController.h"
#include "app/TimeBaseManager.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/WorkerThread.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Timers that fire only when the test moves the fake clock on. Each timer is
// due `interval` after it was started; advanceTo() fires every timer due on
// the way, earliest first, with the clock set to its due time. A timer fires
// on the thread that made it, as a real one does, while the test's thread
// goes on handling its events; the next timer waits for it.
class ManualTimers
{
public:
    explicit ManualTimers(FakeClock& clock) : m_clock(clock) {}

    class Timer : public TimeBaseTimer
    {
    public:
        explicit Timer(ManualTimers& owner) : m_owner(owner), m_thread(QThread::currentThread())
        {
            std::lock_guard<std::recursive_mutex> lock(m_owner.m_lock);
            m_owner.m_live.insert(this);
        }
        ~Timer() override
        {
            std::lock_guard<std::recursive_mutex> lock(m_owner.m_lock);
            m_owner.m_live.erase(this);
        }
        void start(double seconds, bool repeats, std::function<void()> fire) override
        {
            if (repeats && seconds <= 0)
                throw std::logic_error("a repeating timer without an interval");
            std::lock_guard<std::recursive_mutex> lock(m_owner.m_lock);
            m_interval = seconds;
            m_repeats = repeats;
            m_fire = std::move(fire);
            m_due = m_owner.m_clock.now() + seconds;
            m_seq = ++m_owner.m_seq;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        double interval() const override { return m_interval; }
        bool repeats() const override { return m_repeats; }
        double due() const { return m_due; }

    private:
        friend class ManualTimers;
        ManualTimers& m_owner;
        QPointer<QThread> m_thread;
        std::function<void()> m_fire;
        double m_interval = 0, m_due = 0;
        bool m_repeats = false, m_active = false;
        unsigned long m_seq = 0;
    };

    TimeBaseTimerFactory factory()
    {
        return [this]() { return std::make_unique<Timer>(*this); };
    }

    // Fires the earliest timer due at or before `limit`; false when none.
    bool fireNext(double limit)
    {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        Timer* next = nullptr;
        for (Timer* t : m_live)
            if (t->m_active && t->m_due <= limit
                && (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_seq < next->m_seq)))
                next = t;
        if (!next)
            return false;
        m_clock.set(std::max(m_clock.now(), next->m_due));
        if (next->m_repeats)
            next->m_due += next->m_interval;
        else
            next->m_active = false;
        std::function<void()> fire = next->m_fire;  // the timer may be destroyed by its own callback
        const QPointer<QThread> thread = next->m_thread;
        lock.unlock();
        fireOn(thread, std::move(fire));
        return true;
    }

    // Sets the wall clock without letting time pass for the running timers
    // (they count elapsed time, as real timers do).
    void setWallClock(double t)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const double shift = t - m_clock.now();
        for (Timer* timer : m_live)
            timer->m_due += shift;
        m_clock.set(t);
    }

    void advanceTo(double t)
    {
        while (fireNext(t)) {
        }
        m_clock.set(std::max(m_clock.now(), t));
    }
    void advance(double seconds) { advanceTo(m_clock.now() + seconds); }
    int activeCount() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int n = 0;
        for (Timer* t : m_live)
            n += t->m_active ? 1 : 0;
        return n;
    }

private:
    // Runs `fire` on `thread` and returns when it has run; on this thread when
    // it is this one or has no event loop (any more). A thread that ends
    // first drops it, as its real timers would be.
    static void fireOn(QPointer<QThread> thread, std::function<void()> fire)
    {
        QAbstractEventDispatcher* loop =
            thread && thread != QThread::currentThread() && thread->isRunning()
                ? QAbstractEventDispatcher::instance(thread)
                : nullptr;
        if (!loop) {
            fire();
            return;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            loop,
            [fire = std::move(fire), done] {
                fire();
                done->store(true);
            },
            Qt::QueuedConnection);
        while (!done->load() && thread && !thread->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::yield();
        }
    }

    FakeClock& m_clock;
    // Workers make their timers on their own threads.
    mutable std::recursive_mutex m_lock;
    std::set<Timer*> m_live;
    unsigned long m_seq = 0;
};

// Processes events until `done` answers true; false when `timeoutMs` passed
// first (a test failure, not a measurement).
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A worker standing in for the subsystems' real ones: sends its hello when
// it starts and otherwise only records what it was told.
class StandInWorker : public Worker
{
public:
    StandInWorker(int hello, std::atomic<int>* live) : m_hello(hello), m_live(live)
    {
        if (m_live)
            ++*m_live;
    }
    ~StandInWorker() override
    {
        if (m_live)
            --*m_live;
    }

    void setRunState(bool running) override { runState = running; }
    void emergencyStop() override { emergencyStopped = true; }
    void run() override { running = true; }
    void stop() override { running = false; }
    bool is_running() const override { return busy; }

    // Sends `msgid` to the controller from the worker's own thread.
    void sendFromOwnThread(int msgid)
    {
        QMetaObject::invokeMethod(this, [this, msgid]() { sendToController(msgid); }, Qt::QueuedConnection);
    }

    std::atomic<bool> runState{false};
    std::atomic<bool> running{false};
    std::atomic<bool> emergencyStopped{false};
    std::atomic<bool> busy{false};

protected:
    void threadMethod() override
    {
        if (m_hello)
            sendToController(m_hello);
    }

private:
    int m_hello;
    std::atomic<int>* m_live;
};

struct ControllerFixture;

// The controller's services with the user log (spoken or not) and the mails
// caught in the fixture; the others stay real.
struct CapturedServices : ControllerServicesAdapter
{
    ControllerFixture& f;
    CapturedServices(SkyloomController& c, ControllerFixture& fixture) : ControllerServicesAdapter(c), f(fixture) {}
    void logEntry(const QString& text) override;
    void logEntryNoSpeech(const QString& text) override { logEntry(text); }
    bool sendEmail(const QString& subject, const QString& body, const QString& address) override;
};

// A controller with hand-fired timers on a fake clock, its user log and mails
// captured, and no real exits or pauses.
struct ControllerFixture
{
    FakeClock clock{1'700'000'000.0};
    ManualTimers timers{clock};
    std::unique_ptr<SkyloomController> controller;
    QStringList log;
    QStringList mailSubjects;
    QStringList mailBodies;
    QList<double> pauses;
    int exits = 0;
    bool mailAccepted = true;  // what the mail service answers

    ControllerFixture()
    {
        Clock::setCurrent(&clock);
        TimeBaseManager::sharedInstance().setTimerFactory(timers.factory());
        makeController();
    }
    ~ControllerFixture()
    {
        dropController();
        TimeBaseManager::sharedInstance().setTimerFactory(nullptr);
        Clock::setCurrent(nullptr);
    }
    // A new controller with everything captured (the records start empty).
    void makeController()
    {
        log.clear();
        mailSubjects.clear();
        mailBodies.clear();
        pauses.clear();
        exits = 0;
        controller = std::make_unique<SkyloomController>();
        controller->setServices(std::make_unique<CapturedServices>(*controller, *this));
        controller->setExitHandler([this](int) { ++exits; });
        controller->setPauseHandler([this](double s) { pauses << s; });
        TimeBaseManager::sharedInstance().init(controller.get());
    }
    void dropController()
    {
        controller.reset();
        TimeBaseManager::sharedInstance().shutdown();
    }
    const TimeBaseTimer* timer(TimeBaseManager::Slot slot) const
    {
        return TimeBaseManager::sharedInstance().timer(slot);
    }
};

inline void CapturedServices::logEntry(const QString& text) { f.log << text; }

inline bool CapturedServices::sendEmail(const QString& subject, const QString& body, const QString&)
{
    f.mailSubjects << subject;
    f.mailBodies << body;
    return f.mailAccepted;
}
