/*
 * Runs a supplied pass function once per period on a thread of its own, steered by flags under one
 * mutex and one condition variable. setup must come before start, because the loop reads the
 * callbacks and the rate without the lock. Control methods set a flag and notify; the loop in
 * startFetch tests the flags again after a wake-up. The callbacks run with the lock released, so a
 * control call does not wait for a pass to end.
 */
#include "station/WeatherStationThreadObject.h"

#include <QThread>

using Clock = std::chrono::steady_clock;

WeatherStationThreadObject::WeatherStationThreadObject() = default;

WeatherStationThreadObject::~WeatherStationThreadObject()
{
    shutdown();
}

void WeatherStationThreadObject::setup(double updateRateSeconds, std::function<void()> prepare,
                                       std::function<void()> pass, std::function<void(const QString&)> log)
{
    m_rate = updateRateSeconds;
    m_prepare = std::move(prepare);
    m_pass = std::move(pass);
    m_log = std::move(log);
}

void WeatherStationThreadObject::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("StationPolling"));
    m_thread->start();
}

void WeatherStationThreadObject::sendLogMessage(const QString& text)
{
    if (m_log)
        m_log(QStringLiteral("Station Driver Thread V1.00: %1").arg(text));
}

void WeatherStationThreadObject::run()
{
    {
        std::unique_lock lk(m_mutex);
        // Waits on the condition variable instead of sleeping, so that a shutdown within these 200
        // ms ends the thread before prepare or a pass has run.
        m_cv.wait_for(lk, std::chrono::milliseconds(200), [this] { return m_quit; });
        if (m_quit)
            return;
    }
    sendLogMessage(QStringLiteral("Running."));
    startFetch();
}

void WeatherStationThreadObject::startFetch()
{
    {
        std::lock_guard lk(m_mutex);
        m_isRunning = m_canUpdate;
    }
    if (m_prepare)
        m_prepare();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_rate));
    const auto minimumSleep = std::chrono::milliseconds(100);
    for (;;) {
        const auto t0 = Clock::now();
        bool doPass;
        {
            std::lock_guard lk(m_mutex);
            if (m_quit)
                return;
            doPass = m_canUpdate;
            // Cleared before the pass, not after it: a request made while the pass runs then stays
            // set and ends the wait below.
            if (doPass)
                m_passNow = false;
        }
        if (doPass && m_pass) {
            m_pass();
            ++m_passes;
        }
        // Counted from the start of the pass: with a period of 10 s, a pass of 3 s leaves 7 s to
        // wait, and one of 9.95 s leaves 50 ms, less than minimumSleep, so the next follows at
        // once.
        const auto deadline = t0 + period;
        std::unique_lock lk(m_mutex);
        for (;;) {
            if (m_quit)
                return;
            if (!m_canUpdate) {
                // Stopped: say so at once and wait for a start, not for the period.
                m_isRunning = false;
                m_cv.notify_all();
                m_cv.wait(lk, [this] { return m_quit || m_canUpdate; });
                continue;
            }
            m_isRunning = true;
            if (m_passNow || deadline - Clock::now() <= minimumSleep)
                break;
            m_cv.wait_until(lk, deadline, [this] { return m_quit || !m_canUpdate || m_passNow; });
        }
    }
}

void WeatherStationThreadObject::stopUpdating()
{
    std::lock_guard lk(m_mutex);
    m_canUpdate = false;
    m_cv.notify_all();
}

void WeatherStationThreadObject::startUpdating()
{
    std::lock_guard lk(m_mutex);
    m_canUpdate = true;
    m_cv.notify_all();
}

void WeatherStationThreadObject::passNow()
{
    std::lock_guard lk(m_mutex);
    m_passNow = true;
    m_cv.notify_all();
}

bool WeatherStationThreadObject::isRunning() const
{
    std::lock_guard lk(m_mutex);
    return m_isRunning;
}

bool WeatherStationThreadObject::waitUntilStopped(std::chrono::milliseconds timeout)
{
    std::unique_lock lk(m_mutex);
    // The loop returns on m_quit without clearing m_isRunning, so the wait must end on either
    // flag.
    return m_cv.wait_for(lk, timeout, [this] { return !m_isRunning || m_quit; });
}

void WeatherStationThreadObject::shutdown()
{
    {
        // The lock is dropped before the join: held across it, it would keep the loop from reading
        // m_quit.
        std::lock_guard lk(m_mutex);
        m_quit = true;
        m_cv.notify_all();
    }
    if (m_thread) {
        // A pass in progress may be waiting for a station that does not
        // answer: ask the thread to give up. This ends any event loop the
        // driver waits in (and any it starts later on this thread), and
        // drivers that wait otherwise look at the interruption request.
        m_thread->requestInterruption();
        m_thread->exit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}
