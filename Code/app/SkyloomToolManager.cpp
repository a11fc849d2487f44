/*
 * Runs one external Python script as a child process, hands it this program's process id and
 * executable path, and ends it on request. launchKicker creates the QProcess and quitKicker takes
 * it back; in between, the pointer kickerTask marks that a script has been launched. The methods
 * that touch the task or the controller pointer hold m_mutex. That mutex is not recursive, so
 * nothing called under it, the controller's log included, may call back into those methods.
 */
#include "app/SkyloomToolManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>

#include "app/SkyloomController.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

SkyloomToolManager& SkyloomToolManager::sharedInstance()
{
    static SkyloomToolManager instance;
    return instance;
}

void SkyloomToolManager::setMyController(SkyloomController* controller)
{
    QMutexLocker lock(&m_mutex);
    m_controller = controller;
}

void SkyloomToolManager::forgetController(SkyloomController* controller)
{
    QMutexLocker lock(&m_mutex);
    // The comparison keeps a late call from an old controller from dropping a newer one that has
    // since been set.
    if (m_controller == controller)
        m_controller = nullptr;
}

QString SkyloomToolManager::kickerScriptPath()
{
    return Paths::resource(QStringLiteral("Support_Applications/reboot_skyloom3.py"));
}

QString SkyloomToolManager::executablePath() const
{
    // A path set through setExecutablePath wins; otherwise the script gets the running binary.
    if (!m_executable.isEmpty())
        return m_executable;
    return QCoreApplication::applicationFilePath();
}

bool SkyloomToolManager::kickerRunning() const
{
    QMutexLocker lock(&m_mutex);
    return kickerTask && kickerTask->state() != QProcess::NotRunning;
}

qint64 SkyloomToolManager::kickerProcessId() const
{
    QMutexLocker lock(&m_mutex);
    return kickerTask ? kickerTask->processId() : 0;
}

void SkyloomToolManager::launchKicker()
{
    QMutexLocker lock(&m_mutex);
    if (!Settings::kicker.get() || kickerTask)
        return;
    // The boot state decides only whether the user log gets a line; the script is started either
    // way.
    if (m_controller && m_controller->areWeBooted())
        m_controller->do_log_entry(SkyloomController::localizedText(QStringLiteral("Launching kicker")));
    const QString script = kickerScriptPath();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty() || !QFileInfo::exists(script)) {
        SL_DIAG(QStringLiteral("Cannot start the restart script %1: python3 or the script is missing").arg(script));
        return;
    }
    kickerTask = new QProcess;
    kickerTask->setWorkingDirectory(QFileInfo(script).absolutePath());
    kickerTask->setProcessChannelMode(QProcess::ForwardedChannels);
    kickerTask->setStandardInputFile(QProcess::nullDevice());
    // setProcessEnvironment replaces the whole environment, so the system's variables are copied
    // first and SKYLOOM_PID is added to them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKYLOOM_PID"), QString::number(QCoreApplication::applicationPid()));
    kickerTask->setProcessEnvironment(environment);
    // start() returns without waiting, so a failed launch is not noticed here.
    kickerTask->start(python, {script, executablePath()});
    SL_DIAG(QStringLiteral("Launching Skyloom kicker"));
}

void SkyloomToolManager::quitKicker()
{
    QMutexLocker lock(&m_mutex);
    if (!kickerTask)
        return;
    if (m_controller)
        m_controller->do_log_entry(SkyloomController::localizedText(QStringLiteral("Quitting kicker")));
    SL_DIAG(QStringLiteral("Quitting Skyloom kicker"));
    QProcess* task = kickerTask;
    // Cleared before the process ends, so a second quitKicker returns at once.
    kickerTask = nullptr;
    if (task->thread() != QThread::currentThread()) {
        // On the way to a fatal exit from another thread: the process object
        // belongs to the main thread, so only the signal is sent from here.
        if (task->processId() > 0)
            ::kill(pid_t(task->processId()), SIGTERM);
        return;
    }
    if (task->state() != QProcess::NotRunning) {
        task->terminate();
        // Up to 3 seconds for a polite end, then a forced kill and 1 more second, so the caller
        // can block for about 4 seconds.
        if (!task->waitForFinished(3000)) {
            task->kill();
            task->waitForFinished(1000);
        }
    }
    delete task;
}
