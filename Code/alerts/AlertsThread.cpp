#include "alerts/AlertsThread.h"

#include <QMetaObject>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/UserLog.h"

AlertsThread::AlertsThread(Hooks hooks) : m_hooks(std::move(hooks)) {}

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
    if ((m_hooks.haveStation && !m_hooks.haveStation()) || (m_hooks.shuttingDown && m_hooks.shuttingDown()))
        return;
    if (lockout_flag) {
        lockout_flag = false;
        UserLog::post(Strings::get(QStringLiteral("Custom alerts now running.")));
    }
    if (m_hooks.immediateSample)
        m_sample = m_hooks.immediateSample();
    if (!m_hooks.locationInUse || m_hooks.locationInUse()) {
        const QString conditions = m_hooks.conditionsText ? m_hooks.conditionsText() : QString();
        if (m_hooks.builtInChecks)
            m_hooks.builtInChecks(m_sample, conditions);
        if (m_hooks.checkRules)
            m_hooks.checkRules(conditions);
    }
    if (m_hooks.rainBucket)
        m_hooks.rainBucket(m_sample);
    armRunTimer(kPassSeconds);
}
