/*
 * Runs the alert checks as a chain of single-shot timers on the worker's own thread.
 * threadMethod() makes the timers and schedules the first pass, and each completed pass schedules
 * the next. Passes do no checks until run() sets can_run; stop() clears it, and the chain then
 * only polls.
 */
#include "alerts/AlertsThread.h"

#include <QMetaObject>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/UserLog.h"

AlertsThread::AlertsThread(std::unique_ptr<AlertsHost> host) : m_host(std::move(host)) {}

AlertsThread::~AlertsThread() = default;

void AlertsThread::threadMethod()
{
    StartTimer = Timers::make();
    RunTimer = Timers::make();
    AliveTimer = Timers::make();
    StartTimer->start(kStartSeconds, false, [this] { doProcessing(); });
    lockout_flag = true;
    can_run.store(false);
    AliveTimer->start(kAliveSeconds, true, [this] { sendThreadAliveMessage(); });
    if (!sendToController(kAlertsThreadHello))
        SL_DIAG(QStringLiteral("AlertsThread couldn't send hello message."));
}

void AlertsThread::armRunTimer(double seconds)
{
    if (RunTimer)
        RunTimer->start(seconds, false, [this] { doProcessing(); });
}

void AlertsThread::run()
{
    // From another thread the request is queued and enters this method again on the worker's
    // thread, where the test passes and the timer can be armed.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        return;
    }
    armRunTimer(kRunSeconds);
    can_run.store(true);
}

void AlertsThread::lockOutForSomeTime()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { lockOutForSomeTime(); }, Qt::QueuedConnection);
        return;
    }
    // Without this, an edit 100 seconds after the start would still get a pass at 120 seconds
    // instead of 160.
    if (StartTimer)
        StartTimer->stop();
    lockout_flag = true;
    armRunTimer(kLockOutSeconds);
    UserLog::post(Strings::get(QStringLiteral("Custom alerts resetting as result of edit")));
}

void AlertsThread::sendThreadAliveMessage()
{
    // Dropped when the controller's port cannot take it.
    sendToController(kAlertsThreadAlive);
}

void AlertsThread::doProcessing()
{
    // The guard lowers the flag on each way out, the early returns included.
    struct Running
    {
        std::atomic<bool>& flag;
        explicit Running(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~Running() { flag.store(false); }
    } running(m_isRunning);

    if (!can_run.load()) {
        armRunTimer(kWaitSeconds);
        return;
    }
    // The run timer stays unarmed on this return, until run() or lockOutForSomeTime() starts it.
    if (!m_host->haveStation() || m_host->shuttingDown())
        return;
    if (lockout_flag) {
        lockout_flag = false;
        UserLog::post(Strings::get(QStringLiteral("Custom alerts now running.")));
    }
    m_sample = m_host->immediateSample();
    if (m_host->locationInUse()) {
        const QString conditions = m_host->conditionsText();
        m_host->builtInChecks(m_sample, conditions);
        m_host->checkRules(conditions);
    }
    m_host->rainBucket(m_sample);
    // Armed after the checks, so the 2 seconds count from the end of a pass and a slow one delays
    // the next.
    armRunTimer(kPassSeconds);
}
