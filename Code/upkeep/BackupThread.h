#pragma once
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/WorkerThread.h"

class QTimer;

// What the backup worker needs of the rest of the program. The defaults
// answer as a program without a store or a controller: the program's data
// folder, no lock to take, the user log through UserLog::post.
class BackupHost
{
public:
    virtual ~BackupHost() = default;
    // The data folder.
    virtual QString dataFolder() const;
    // Runs `work` under the store's lock: every data file is read inside it,
    // so a copy never holds half of a line the store is appending.
    virtual void underStoreLock(const std::function<void()>& work) { work(); }
    // A user-log entry, not waiting.
    virtual void log(const QString& text);
    // A user-log entry that returns once the log has taken it.
    virtual void logAndWait(const QString& text) { log(text); }
};

// The backup worker: once a day at the set local time, or when asked, copies
// the data folder into a new dated folder under the backup path, marks a good
// copy valid, prunes old backups and mails the outcome; puts a chosen backup
// back on request. Runs on its own thread with a 2-second tick; backups,
// restores and pruning happen only there, one at a time.
//
// The window learns of the work through the signals (queued to the main
// thread); with no window connected they go nowhere.
class BackupThread : public Worker
{
    Q_OBJECT
public:
    // The worker owns its host (none: the defaults of BackupHost).
    explicit BackupThread(std::unique_ptr<BackupHost> host = nullptr);
    ~BackupThread() override;

    // Requests, from any thread; the next tick runs them.
    void doBackupNow() { m_doBackupNow = true; }
    void doRestoreNow(const QString& path);
    void start() { m_canRun = true; }
    void stop() override { m_canRun = false; }
    bool isBackupRunning() const { return m_backingUp; }
    bool isRestoreRunning() const { return m_doRestoreNow; }
    // The last backup that had a data folder to copy did not end in a valid
    // backup (false before the first).
    bool lastBackupFailed() const { return m_lastBackupFailed; }
    // The mail that told of the last backup's failure is still queued or
    // being sent.
    bool failureMailPending() const;
    // The last restore did not put a backup in place (false before the first).
    bool lastRestoreFailed() const { return m_lastRestoreFailed; }

    // One tick: compares the time with the set backup time once every 58
    // seconds, then runs a requested restore and a requested backup.
    void backupTick();
    // Run on the calling thread (the tick calls them; tests too).
    void backup();
    void restore();

    static QString userTextSuffix();

Q_SIGNALS:
    void actionStarted();                        // the window disables its buttons
    void statusText(const QString& text);
    void progress(qint64 done, qint64 total);    // total 0: full
    void backupComplete();
    void restoreComplete(bool success);

protected:
    void threadMethod() override;

private:
    void log(const QString& text) const;
    void logAndWait(const QString& text) const;
    // Queues a mail to Email1; its ticket, 0 when it was not queued.
    qint64 mail(const QString& subjectKey, const QString& body, const QString& queuedDiag,
                const QString& failedDiag) const;
    void reportCopyError(const QString& error, const QString& path, bool duringBackup);
    void reportDamagedCopies(const QStringList& paths);
    QString dataFolder() const;

    std::unique_ptr<BackupHost> m_host;
    QTimer* m_timer = nullptr;
    int m_checkCount = 0;
    // The set minute a scheduled backup last ran for (yyyyMMddHHmm, local).
    QString m_lastScheduledMinute;
    std::atomic<bool> m_doBackupNow{false};
    std::atomic<bool> m_backingUp{false};
    std::atomic<bool> m_lastBackupFailed{false};
    std::atomic<qint64> m_failureMail{0};
    std::atomic<bool> m_lastRestoreFailed{false};
    std::atomic<bool> m_canRun{true};
    std::atomic<bool> m_doRestoreNow{false};
    mutable QMutex m_pathLock;
    QString m_pathToRestore;
    bool m_sendMail = false;
};
