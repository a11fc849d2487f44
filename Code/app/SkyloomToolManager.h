#pragma once
#include <QMutex>
#include <QString>

class QProcess;
class SkyloomController;

// Starts and stops the restart script, which starts the program again after
// the watchdog has ended it.
class SkyloomToolManager
{
public:
    static SkyloomToolManager& sharedInstance();

    void setMyController(SkyloomController* controller);
    // Forgets `controller` when it is the one kept (it is going away).
    void forgetController(SkyloomController* controller);
    // Starts the script when `kicker` is on and it is not running yet.
    void launchKicker();
    // Ends the script (before every orderly exit). Any thread.
    void quitKicker();
    bool kickerRunning() const;
    // The script's process id, or 0.
    qint64 kickerProcessId() const;

    // The script and the program it restarts.
    static QString kickerScriptPath();
    void setExecutablePath(const QString& path) { m_executable = path; }
    QString executablePath() const;

private:
    SkyloomToolManager() = default;

    mutable QMutex m_mutex;
    SkyloomController* m_controller = nullptr;
    QProcess* kickerTask = nullptr;
    QString m_executable;
};
