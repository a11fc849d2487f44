#pragma once
// The station polling thread. It makes one pass per update period: the pass
// calls the driver's updateData and rebuilds the station record. Its sleep
// between passes is interruptible, so a stop or shut-down never waits out a
// period, and it never waits for the main thread.
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

class WeatherStationThreadObject
{
public:
    WeatherStationThreadObject();
    ~WeatherStationThreadObject();   // shuts down and joins

    // `prepare` runs once on the thread before the first pass, `pass` once per
    // pass; `log` receives the thread's own log lines (any thread).
    void setup(double updateRateSeconds, std::function<void()> prepare, std::function<void()> pass,
               std::function<void(const QString&)> log);
    // Starts the thread; the first pass follows 0.2 seconds later.
    void start();

    void stopUpdating();
    void startUpdating();
    // Makes the next pass at once rather than at the end of the period; one
    // asked for during a pass follows it, one asked for while stopped follows
    // the start.
    void passNow();
    // True while passes are being made; false once a pass has ended with
    // polling stopped.
    bool isRunning() const;
    // Waits until the pass in progress (if any) has ended after stopUpdating();
    // false when it did not end within `timeout`.
    bool waitUntilStopped(std::chrono::milliseconds timeout);
    // Ends the loop and joins the thread. A pass in progress is asked to give
    // up (interruption requested, its event loops ended) rather than waited out.
    void shutdown();

    double updateRate() const { return m_rate; }
    // Number of completed passes (for diagnostics and tests).
    quint64 passCount() const { return m_passes.load(); }

private:
    void run();
    void startFetch();
    void sendLogMessage(const QString& text);

    double m_rate = 10.0;
    std::function<void()> m_prepare;
    std::function<void()> m_pass;
    std::function<void(const QString&)> m_log;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_canUpdate = true;
    bool m_isRunning = false;
    bool m_quit = false;
    bool m_passNow = false;
    std::atomic<quint64> m_passes{0};
    QThread* m_thread = nullptr;
};
