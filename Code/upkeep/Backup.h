#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "upkeep/BackupCopier.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class BackupThread;

// What the backup window asks of the controller. The defaults do nothing (a
// program without a backup thread or weather processes).
class BackupWindowHost
{
public:
    virtual ~BackupWindowHost() = default;
    virtual void backupNow() {}                     // the thread's doBackupNow
    virtual void setThreadRunning(bool) {}          // the thread's start / stop
    virtual void stopAll(bool) {}                   // stop the weather processes (log: whether to log it)
    virtual void runAll(bool) {}                    // resume them
    virtual void doRestoreNow(const QString&) {}    // the thread's doRestoreNow of a backup folder
    virtual void quitNoSave() {}
};

// The backup and restore window: the list of backups with their dates and
// validity, the backup settings, "Backup Now" and the restore of a chosen
// backup.
class Backup : public QWidget
{
    Q_OBJECT
public:
    // The window owns its host.
    explicit Backup(std::unique_ptr<BackupWindowHost> host, QWidget* parent = nullptr);

    // Follows the thread's progress (queued onto the main thread).
    void connectThread(BackupThread* thread);

    // Refreshes everything from the settings and the backup path; restarts the
    // 1-second timer. Runs at every showing.
    void selectedFromMenu();
    void updateBackupFiles();
    // The text of a row: the date for the user's locale, " (Not Valid)" added
    // for a backup without marker.
    static QString rowText(const BackupEntry& entry);

    void handleBackupPath();
    void setBackupPath(const QString& path);
    void backupNow();
    // Asks before restoring the selected backup; the answer goes to sheetDidEnd.
    void restoreFromBackup();
    void sheetDidEnd(bool ok);
    void restoreComplete(bool success);
    void backupComplete();
    void checkForShutdown();
    void setDoingAction();

    QListWidget* list() const { return m_list; }
    QLabel* statusTextField() const { return m_status; }
    QProgressBar* progressIndicator() const { return m_progress; }
    QPushButton* backupButton() const { return m_backupButton; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    const QList<BackupEntry>& entries() const { return m_entries; }
    bool shutdownDue() const { return m_doShutdown; }

private:
    void doCompleteProcessing();
    void setStatus(const QString& text);
    void setProgress(qint64 done, qint64 total);
    void storeTime();

    std::unique_ptr<BackupWindowHost> m_host;
    QList<BackupEntry> m_entries;
    bool m_doShutdown = false;
    bool m_backupCompleteFlag = false;
    QLabel* m_path;
    QTimeEdit* m_time;
    QSpinBox* m_numberOfBackups;
    QCheckBox* m_sendMail;
    QListWidget* m_list;
    QPushButton* m_backupButton;
    QPushButton* m_restoreButton;
    QPushButton* m_pathButton;
    QProgressBar* m_progress;
    QLabel* m_status;
    QTimer* m_restartTimer;
};
