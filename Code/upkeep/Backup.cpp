/*
 * Shows the backups found in the backup folder, edits the backup settings and starts backups and
 * restores through its host. The work itself reports back through the thread's signals, which set
 * the texts, the progress bar and two flags. A timer reads the flags once a second: one refreshes
 * the list and frees the buttons, the other ends in the quit message after a restore. A restore
 * goes from restoreFromBackup() through the question to sheetDidEnd(), then returns by
 * restoreComplete().
 */
#include "upkeep/Backup.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "upkeep/BackupThread.h"

// A null host is replaced by the base BackupWindowHost, whose calls do nothing, so m_host can be
// used without a check everywhere below.
Backup::Backup(std::unique_ptr<BackupWindowHost> host, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_host(host ? std::move(host) : std::make_unique<BackupWindowHost>()),
      m_path(new QLabel(this)),
      m_time(new QTimeEdit(this)),
      m_numberOfBackups(new QSpinBox(this)),
      m_sendMail(new QCheckBox(Strings::get(QStringLiteral("Mail the outcome of each backup")), this)),
      m_list(new QListWidget(this)),
      m_backupButton(new QPushButton(Strings::get(QStringLiteral("Backup Now")), this)),
      m_restoreButton(new QPushButton(Strings::get(QStringLiteral("Restore...")), this)),
      m_pathButton(new QPushButton(Strings::get(QStringLiteral("Choose...")), this)),
      m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)),
      m_restartTimer(new QTimer(this))
{
    setWindowTitle(Strings::get(QStringLiteral("Backup and Restore")));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setMinimumWidth(260);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    // At least one day of backups is kept: fewer would remove every backup,
    // the one just made included.
    m_numberOfBackups->setRange(1, 3650);
    m_status->setWordWrap(true);
    m_progress->setTextVisible(false);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_pathButton);
    auto* form = new QFormLayout;
    form->addRow(Strings::get(QStringLiteral("Backup folder:")), pathRow);
    form->addRow(Strings::get(QStringLiteral("Daily backup at:")), m_time);
    form->addRow(Strings::get(QStringLiteral("Days kept:")), m_numberOfBackups);
    form->addRow(QString(), m_sendMail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_backupButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(Strings::get(QStringLiteral("Backups:")), this));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(520, 460);

    connect(m_pathButton, &QPushButton::clicked, this, &Backup::handleBackupPath);
    connect(m_backupButton, &QPushButton::clicked, this, &Backup::backupNow);
    connect(m_restoreButton, &QPushButton::clicked, this, &Backup::restoreFromBackup);
    connect(m_numberOfBackups, &QSpinBox::valueChanged, this, [](int value) {
        Settings::numberOfBackups.set(value);
    });
    connect(m_sendMail, &QCheckBox::toggled, this, [](bool on) {
        Settings::backupSendAdminEmail.setStored(QVariant(qint64(on ? 1 : 0)));
    });
    connect(m_time, &QTimeEdit::timeChanged, this, &Backup::storeTime);
    m_restartTimer->setInterval(1000);
    connect(m_restartTimer, &QTimer::timeout, this, &Backup::checkForShutdown);
    // Comes last: it fills the widgets and starts the timer made above.
    selectedFromMenu();
}

void Backup::connectThread(BackupThread* thread)
{
    connect(thread, &BackupThread::actionStarted, this, &Backup::setDoingAction);
    connect(thread, &BackupThread::statusText, this, &Backup::setStatus);
    connect(thread, &BackupThread::progress, this, &Backup::setProgress);
    connect(thread, &BackupThread::backupComplete, this, &Backup::backupComplete);
    connect(thread, &BackupThread::restoreComplete, this, &Backup::restoreComplete);
}

void Backup::selectedFromMenu()
{
    updateBackupFiles();
    // Without the blockers, filling the fields would fire their change signals and write the
    // values back. Setting the hour could even store a new time while the minute is still being
    // read from the settings.
    const QSignalBlocker b1(m_time), b2(m_numberOfBackups), b3(m_sendMail);
    m_path->setText(Settings::backupPath.get());
    m_time->setTime(QTime(int(Settings::backupTimeHour.get()),
                          int(Settings::backupTimeMinute.get())));
    // A stored 0 shows as 1, and the blocked signal leaves the setting itself as it was.
    m_numberOfBackups->setValue(int(std::max<qint64>(1, Settings::numberOfBackups.get())));
    m_sendMail->setChecked(Settings::backupSendAdminEmail.get());
    m_restartTimer->start();
    m_doShutdown = false;
    m_backupCompleteFlag = false;
}

QString Backup::rowText(const BackupEntry& entry)
{
    QString text = QLocale().toString(entry.modified, QLocale::LongFormat);
    if (!entry.valid)
        text += QStringLiteral(" (Not Valid)");
    return text;
}

// Rows follow BackupCopier::list(), newest first, and m_entries has the same order. Rebuilding
// drops the old items and the selection, then selects anew.
void Backup::updateBackupFiles()
{
    m_entries = BackupCopier::list(Settings::backupPath.get());
    m_list->clear();
    for (const BackupEntry& e : m_entries) {
        auto* item = new QListWidgetItem(rowText(e), m_list);
        // The folder path travels with the item, so a restore needs no lookup by row number.
        item->setData(Qt::UserRole, e.path);
        // Invalid backups stay visible but can be neither selected nor restored.
        if (!e.valid)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    // The first selectable row is the newest valid backup; with none, no row is chosen here.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->flags() & Qt::ItemIsSelectable) {
            m_list->setCurrentRow(row);
            break;
        }
    }
}

void Backup::setBackupPath(const QString& path)
{
    Settings::backupPath.setStored(path);
    m_path->setText(path);
    updateBackupFiles();
}

void Backup::handleBackupPath()
{
    auto* sheet = new QFileDialog(this, Strings::get(QStringLiteral("Backup folder")),
                                  Settings::backupPath.get());
    // open() returns at once, so the dialog must outlive this method and deletes itself when
    // closed. The choice arrives later through fileSelected; cancelling changes nothing.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFileMode(QFileDialog::Directory);
    sheet->setOption(QFileDialog::ShowDirsOnly);
    connect(sheet, &QFileDialog::fileSelected, this, &Backup::setBackupPath);
    sheet->open();
}

void Backup::storeTime()
{
    Settings::backupTimeHour.set(m_time->time().hour());
    Settings::backupTimeMinute.set(m_time->time().minute());
}

void Backup::backupNow()
{
    m_host->backupNow();
}

void Backup::restoreFromBackup()
{
    QListWidgetItem* item = m_list->currentItem();
    // The current item is null for an empty list; the flag test also stops a current row that is
    // not a valid backup.
    if (!item || !(item->flags() & Qt::ItemIsSelectable))
        return;
    const QString message = Strings::format(
        QStringLiteral("Restore your Skyloom data from the backup dated %@?\n\nThis will overwrite your current "
                       "data-set which may leave a hole in your data if the missing data isn't available from your "
                       "data logger.\n\nIt isn't possible to undo this action."),
        item->text());
    // The answer is the button's index: 0 is "OK" and restores, 1 is "No" and does nothing.
    AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("Really Restore?")), message,
                   {QStringLiteral("OK"), QStringLiteral("No")}, [this](int answer) { sheetDidEnd(answer == 0); }, 1,
                   this);
}

void Backup::sheetDidEnd(bool ok)
{
    if (!ok)
        return;
    // The thread and the weather processes are stopped before the restore is requested. The thread
    // is started again even when no row is selected any more, so it is not left stopped.
    m_host->setThreadRunning(false);
    // The item is fetched again, because a list refresh while the question was open would have
    // deleted the earlier one.
    QListWidgetItem* item = m_list->currentItem();
    if (item && (item->flags() & Qt::ItemIsSelectable)) {
        m_host->stopAll(true);
        m_host->doRestoreNow(item->data(Qt::UserRole).toString());
    }
    m_host->setThreadRunning(true);
}

void Backup::restoreComplete(bool success)
{
    // After a success the processes stay stopped and the buttons disabled, since the program is to
    // be relaunched. A failure resumes the processes and ends like a finished backup.
    if (success) {
        m_doShutdown = true;
        return;
    }
    m_host->runAll(true);
    backupComplete();
}

void Backup::backupComplete()
{
    // Sets the flag alone; the next timer tick refreshes the list and enables the buttons, within
    // about a second.
    m_backupCompleteFlag = true;
}

void Backup::setDoingAction()
{
    // Blocks a second action and a change of folder until doCompleteProcessing().
    m_backupButton->setEnabled(false);
    m_restoreButton->setEnabled(false);
    m_pathButton->setEnabled(false);
}

void Backup::doCompleteProcessing()
{
    updateBackupFiles();
    m_backupButton->setEnabled(true);
    m_restoreButton->setEnabled(true);
    m_pathButton->setEnabled(true);
}

void Backup::checkForShutdown()
{
    if (m_backupCompleteFlag) {
        doCompleteProcessing();
        m_backupCompleteFlag = false;
    }
    if (m_doShutdown) {
        // Stopping the timer keeps the message from being shown again at the next tick, as
        // m_doShutdown stays set.
        m_restartTimer->stop();
        AlertBox::show(AlertBox::Style::Informational, Strings::get(QStringLiteral("Data Restored")),
                       Strings::get(QStringLiteral(
                           "Data sucessfully restored.\n\nPlease quit and relaunch Skyloom to complete the restore.")),
                       {QStringLiteral("Quit Skyloom")},
                       [this](int) {
                           m_host->quitNoSave();
                       },
                       0, this);
    }
}

void Backup::setStatus(const QString& text)
{
    m_status->setText(text);
}

void Backup::setProgress(qint64 done, qint64 total)
{
    // With nothing to count the bar shows full; a range of 0 to 0 would show Qt's busy animation
    // instead.
    if (total <= 0) {
        m_progress->setRange(0, 1);
        m_progress->setValue(1);  // full
        return;
    }
    // The bar counts in int, so larger numbers are cut to INT_MAX rather than wrapping to negative
    // ones.
    m_progress->setRange(0, int(std::min<qint64>(total, INT_MAX)));
    m_progress->setValue(int(std::min<qint64>(done, INT_MAX)));
}
