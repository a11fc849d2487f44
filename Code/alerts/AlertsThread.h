#pragma once
// The alerts thread: a worker with its own thread and timers that runs every
// alert check of the program, one pass every 2 seconds while it may run. It
// says hello to the controller (1300) and sends an alive message (702) every
// 118 seconds; it can be paused (stop), resumed (run: first pass 30 seconds
// later) and held off for 60 seconds after a rule edit (lockOutForSomeTime).
//
// run() and lockOutForSomeTime() may be called from any thread: the timers
// they arm are the alerts thread's own, and the request is handed to that
// thread, so every pass runs there and the caller never waits for a pass.
#include <QString>

#include <atomic>
#include <memory>

#include "platform/Timers.h"
#include "platform/WorkerThread.h"
#include "weather/WeatherSample.h"

// What a pass asks of the rest of the program, called on the alerts
// thread. Each default is the answer with nothing to ask: a station, not
// shutting down, the location in use, no reading, no text, no checks.
class AlertsHost
{
public:
    virtual ~AlertsHost() = default;
    virtual bool haveStation() { return true; }   // get_have_hw_wx
    virtual bool shuttingDown() { return false; }
    virtual bool locationInUse() { return true; }   // isLocationInUse: 0
    // The station's newest reading.
    virtual WeatherSample immediateSample() { return {}; }
    virtual QString conditionsText() { return {}; }   // get_current_str: 0
    // The built-in ice, clear-sky and rain-rate checks (location in use).
    virtual void builtInChecks(const WeatherSample& sample, const QString& conditions)
    {
        Q_UNUSED(sample);
        Q_UNUSED(conditions);
    }
    // The custom rules (the rule engine's checkRules:).
    virtual void checkRules(const QString& conditions) { Q_UNUSED(conditions); }
    // The rain-bucket check, whether or not the location is in use.
    virtual void rainBucket(const WeatherSample& sample) { Q_UNUSED(sample); }
};

class AlertsThread : public Worker
{
    Q_OBJECT
public:
    static constexpr double kStartSeconds = 120;
    static constexpr double kPassSeconds = 2;
    static constexpr double kWaitSeconds = 10;
    static constexpr double kRunSeconds = 30;
    static constexpr double kLockOutSeconds = 60;
    static constexpr double kAliveSeconds = 118;

    // The thread owns its host.
    explicit AlertsThread(std::unique_ptr<AlertsHost> host);
    ~AlertsThread() override;

    void run() override;
    void stop() override { can_run.store(false); }
    bool is_running() const override { return m_isRunning.load(); }
    void lockOutForSomeTime();
    // One pass (alerts thread; the timers call it).
    void doProcessing();
    void sendThreadAliveMessage();

    bool canRun() const { return can_run.load(); }

protected:
    void threadMethod() override;

private:
    void armRunTimer(double seconds);

    std::unique_ptr<AlertsHost> m_host;
    std::unique_ptr<TimeBaseTimer> StartTimer;
    std::unique_ptr<TimeBaseTimer> RunTimer;
    std::unique_ptr<TimeBaseTimer> AliveTimer;
    WeatherSample m_sample;
    bool lockout_flag = false;              // alerts thread only
    std::atomic<bool> can_run{false};
    std::atomic<bool> m_isRunning{false};
};
