/*
 * Runs backups and restores from a two-second timer and turns the copier's outcome into log lines,
 * status signals and mails. A request only leaves a flag, with the restore path under its own
 * lock; backupTick() finds the flag and does the work inside that tick, which lasts until the disk
 * work ends. BackupCopier handles the files, while a replaceable host object supplies the data
 * folder, the log and the store lock. Nothing happens until threadMethod() has started the timer
 * and m_canRun is true.
 */
#include "upkeep/BackupThread.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "mail/MailManager.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UserLog.h"
#include "upkeep/BackupCopier.h"

QString BackupHost::dataFolder() const { return Paths::dataFolder(); }

void BackupHost::log(const QString& text) { UserLog::post(text); }

// A null host is replaced by a plain BackupHost, so m_host is used below without null checks.
BackupThread::BackupThread(std::unique_ptr<BackupHost> host)
    : m_host(host ? std::move(host) : std::make_unique<BackupHost>())
{
}

BackupThread::~BackupThread() = default;

// Must run on the thread this object lives in, with an event loop there: a QTimer fires only
// through the event loop, and a child object must be created in its parent's thread.
void BackupThread::threadMethod()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &BackupThread::backupTick);
    m_timer->start();
}

void BackupThread::doRestoreNow(const QString& path)
{
    {
        QMutexLocker lock(&m_pathLock);
        m_pathToRestore = path;
    }
    // Raised after the path is stored, so the tick that acts on the flag finds the path that
    // belongs to it.
    m_doRestoreNow = true;
}

QString BackupThread::dataFolder() const
{
    return m_host->dataFolder();
}

void BackupThread::log(const QString& text) const
{
    m_host->log(text);
}

void BackupThread::logAndWait(const QString& text) const
{
    m_host->logAndWait(text);
}

QString BackupThread::userTextSuffix()
{
    return MailManager::localized(QStringLiteral("\n\nUser Text: "))
           + Settings::UserText.get();
}

// Returns the queue's ticket, or 0 when the mail could not be queued. The subject is a key that is
// localized here; the body goes out as passed, followed by the user text.
qint64 BackupThread::mail(const QString& subjectKey, const QString& body, const QString& queuedDiag,
                          const QString& failedDiag) const
{
    // Queued is all that is known here; the mail service logs the outcome.
    const qint64 ticket = MailManager::sharedInstance().queueEmail(MailManager::localized(subjectKey),
                                                                   body + userTextSuffix(), Settings::Email1.get());
    SL_DIAG(ticket ? queuedDiag : failedDiag);
    return ticket;
}

bool BackupThread::failureMailPending() const
{
    // Read once, so both tests below use the same ticket even if backup() resets the member in
    // between. Zero means that no failure mail was queued since the last backup began.
    const qint64 ticket = m_failureMail;
    return ticket != 0 && MailManager::sharedInstance().isPending(ticket);
}

void BackupThread::backupTick()
{
    // Requests are not lost here: their flags stay set until a tick that may run.
    if (!m_canRun)
        return;
    // Counts seconds, so the step must match the timer's 2000 ms. The 29th tick reaches 58 and
    // triggers the clock check; a gap of more than a minute could step over the scheduled minute.
    m_checkCount += 2;
    if (m_checkCount > 57) {
        m_checkCount = 0;
        const QDateTime now = Clock::current().nowAsDate().toLocalTime();
        if (now.time().hour() == Settings::backupTimeHour.get()
            && now.time().minute() == Settings::backupTimeMinute.get()) {
            // The minute can come round twice in 58-second steps; it starts one
            // backup only.
            const QString minute = now.toString(QStringLiteral("yyyyMMddHHmm"));
            // The text holds the date too, so 202612132000 blocks a second start at 20:00:58 but
            // not tomorrow's run at the same time.
            if (minute != m_lastScheduledMinute) {
                m_lastScheduledMinute = minute;
                doBackupNow();
            }
        }
    }
    // Restore goes first: when both are requested, the backup copies the data folder as the
    // restore left it.
    if (m_doRestoreNow)
        restore();
    if (m_doBackupNow)
        backup();
}

void BackupThread::reportCopyError(const QString& error, const QString& path, bool duringBackup)
{
    // Both values go in with one arg() call, so a "%2" inside the error text is not taken for a
    // placeholder.
    const QString text = QStringLiteral("Backup failed. Error was '%1'. Path was '%2'").arg(error, path);
    logAndWait(text);
    if (duringBackup && m_sendMail)
        m_failureMail = mail(QStringLiteral("Skyloom: ***BACKUP FAILURE***"), text,
                             QStringLiteral("Skyloom: Queued backup failure email"),
                             QStringLiteral("Skyloom: Failed to queue backup failure email"));
    Q_EMIT statusText(text);
}

// Keeps the log short when many copies are damaged: 23 paths give 20 lines and one that says 3
// more, while exactly 20 give no summary line.
void BackupThread::reportDamagedCopies(const QStringList& paths)
{
    constexpr int kListed = 20;
    for (int i = 0; i < paths.size() && i < kListed; ++i)
        log(QStringLiteral("Backup: %1 no longer matches what its backup recorded; the file was copied afresh.")
                .arg(QDir::cleanPath(paths[i])));
    if (paths.size() > kListed)
        log(QStringLiteral("Backup: %1 more copies of earlier backups no longer match what was recorded; those "
                           "files were copied afresh.")
                .arg(paths.size() - kListed));
}

void BackupThread::backup()
{
    // Tests and sets in one step, so two callers cannot both get through. The flag is released
    // after backupComplete, so a directly connected slot still finds the backup running.
    if (m_backingUp.exchange(true))
        return;
    m_sendMail = Settings::backupSendAdminEmail.get();
    m_failureMail = 0;
    Q_EMIT actionStarted();
    // Cleared before the copy, so a request made while it runs stays set for a later tick.
    m_doBackupNow = false;

    const QString data = dataFolder();
    const QFileInfo info(data);
    if (info.exists() && info.isDir()) {
        const QString root = BackupCopier::folderPath(Settings::backupPath.get());
        const QDateTime now = Clock::current().nowAsDate();
        const QString name = BackupCopier::backupName(now);
        const QString text = QStringLiteral("Backing up data to %1.").arg(root + QLatin1Char('/') + name);
        log(text);
        Q_EMIT statusText(text);

        BackupCopier::Hooks hooks;
        hooks.underStoreLock = [this](const std::function<void()>& work) { m_host->underStoreLock(work); };
        hooks.progress = [this](qint64 done, qint64 total) { Q_EMIT progress(done, total); };
        // The first backup of each week reads every copy it would link, so
        // that damage which kept a copy's size and time is found while the
        // data folder still holds a good copy.
        const bool checkLinks = BackupCopier::firstOfItsWeek(root, now);
        // The week check has to come before this call, because afterwards the new backup would
        // itself count as one of this week's.
        const BackupCopier::Outcome out = BackupCopier(hooks).backup(data, root, name, checkLinks);
        Q_EMIT progress(0, 0);
        reportDamagedCopies(out.damagedCopies);
        using R = BackupCopier::Outcome::Result;
        if (out.result == R::CopyFailed || out.result == R::Unreadable) {
            reportCopyError(out.error, out.errorPath, true);
        } else if (out.result == R::Good || out.result == R::MarkerFailed) {
            // Not reached after a failed copy, so older backups are kept when no new one was made.
            // The clock is read again because the copy may have taken long.
            BackupCopier::prune(root, int(Settings::numberOfBackups.get()),
                                Clock::current().nowAsDate());
            if (m_sendMail) {
                if (out.good())
                    mail(QStringLiteral("Skyloom: Backup complete"), QStringLiteral("Backup completed with no errors."),
                         QStringLiteral("Skyloom: Queued backup complete email"),
                         QStringLiteral("Skyloom: Failed to queue backup complete email"));
                else
                    m_failureMail = mail(QStringLiteral("Skyloom: Backup failed"),
                                         QStringLiteral("Backup failed. Couldn't write check file."),
                                         QStringLiteral("Skyloom: Queued backup failed email"),
                                         QStringLiteral("Skyloom: Failed to queue backup failed email"));
            }
        }
        // Success is claimed only for a valid backup; a failure has said so
        // above (the copy's error) or says so here (the marker).
        if (out.good()) {
            log(QStringLiteral("Backup complete."));
            Q_EMIT statusText(QStringLiteral("Backup complete."));
        } else if (out.result == R::MarkerFailed) {
            const QString text = QStringLiteral("Backup failed. Couldn't write check file.");
            log(text);
            Q_EMIT statusText(text);
        }
        m_lastBackupFailed = !out.good();
    }
    Q_EMIT backupComplete();
    m_backingUp = false;
}

void BackupThread::restore()
{
    Q_EMIT actionStarted();
    QString path;
    {
        // Held just for the copy of the path, so doRestoreNow() never waits for a whole restore.
        QMutexLocker lock(&m_pathLock);
        path = m_pathToRestore;
    }
    const QString data = dataFolder();
    bool success = false;
    const QFileInfo source(path);
    if (source.exists() && source.isDir()) {
        const QString renameFailed = QStringLiteral("Restore failed, couldn't rename existing SkyloomData directory.");
        // The copier keeps the replaced data under this name, so a restore is refused while an
        // earlier one's "_old" is there, before anything is copied. exists() follows links and is
        // false for a dangling one, hence the isSymLink() test.
        if (QFileInfo(data + QStringLiteral("_old")).exists() || QFileInfo(data + QStringLiteral("_old")).isSymLink()) {
            log(renameFailed);
            Q_EMIT statusText(renameFailed);
        } else {
            const QString text = QStringLiteral("Restoring data from %1.").arg(QDir::cleanPath(path));
            log(text);
            Q_EMIT statusText(text);
            BackupCopier::Hooks hooks;
            hooks.progress = [this](qint64 done, qint64 total) { Q_EMIT progress(done, total); };
            const BackupCopier::Outcome out = BackupCopier(hooks).restore(path, data);
            Q_EMIT progress(0, 0);
            using R = BackupCopier::Outcome::Result;
            if (out.result == R::RenameFailed) {
                log(renameFailed);
                Q_EMIT statusText(renameFailed);
            } else {
                // One outcome: the restore completed, or it failed (with why)
                // and the data folder is as it was.
                success = out.good();
                QString last = QStringLiteral("Restore complete.");
                if (!success) {
                    last = QStringLiteral("Restore failed, original data unmodified.");
                    if (!out.error.isEmpty())
                        last += QStringLiteral(" Error was '%1'. Path was '%2'")
                                    .arg(out.error, QDir::cleanPath(out.errorPath));
                }
                log(last);
                Q_EMIT statusText(last);
            }
        }
    }
    m_lastRestoreFailed = !success;
    Q_EMIT restoreComplete(success);
    m_doRestoreNow = false;
}
