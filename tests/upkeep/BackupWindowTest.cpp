// The backup window and the maintenance sheet, offscreen.
#include <QLabel>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeZone>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"
#include "upkeep/Backup.h"
#include "upkeep/BackupThread.h"
#include "upkeep/MaintenanceRun.h"
#include "upkeep/PeriodicMaintenancePane.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Builds one backup folder as the window finds it on disk, with or without its SLBUCheck file and
// with a chosen modification time. An ASSERT in this void helper ends only the helper, not the
// test that called it.
void makeBackupFolder(const QString& path, bool valid, const QDateTime& when)
{
    QDir().mkpath(path);
    // The check file is the one difference between a valid and an invalid backup here. It has to
    // be created before the time is set, because adding an entry to a folder changes that folder's
    // modification time to the present.
    if (valid) {
        QFile f(path + QStringLiteral("/SLBUCheck"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time, in whole seconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(when.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class BackupWindowTest : public FreshSettingsTest
{
protected:
    // Points the backupPath setting at the test's own folder and fills it with three backups a day
    // apart. The middle one has no check file, so it should come second in the list and be the one
    // marked not valid. The dates in the names agree with the modification times.
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        root = Paths::backupsFolder();
        Defaults::sharedInstance().setObject(root, QStringLiteral("backupPath"));
        const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(20, 0), QTimeZone::utc());
        makeBackupFolder(root + QStringLiteral("/SkyloomBackup_Fri_11_Dec_2026_2000"), true, now.addDays(-2));
        makeBackupFolder(root + QStringLiteral("/SkyloomBackup_Sat_12_Dec_2026_2000"), false, now.addDays(-1));
        makeBackupFolder(root + QStringLiteral("/SkyloomBackup_Sun_13_Dec_2026_2000"), true, now);
    }
    QString root;
    // One list for all recorded calls, so that a test can compare their order and not just their
    // presence.
    QStringList calls;
    // Records the thread and weather-process calls in `calls`.
    struct Host final : BackupWindowHost
    {
        // Keeps a reference to the fixture's list. The window owns the Host, but the record stays
        // readable in the fixture.
        explicit Host(QStringList& calls) : calls(calls) {}
        void setThreadRunning(bool on) override { calls << (on ? QStringLiteral("start") : QStringLiteral("stop")); }
        void stopAll(bool) override { calls << QStringLiteral("stopAll"); }
        void runAll(bool) override { calls << QStringLiteral("runAll"); }
        void doRestoreNow(const QString& path) override
        {
            calls << QStringLiteral("restore ") + QFileInfo(path).fileName();
        }
        QStringList& calls;
    };
    // Gives the window a new Host to own. Hosts from repeated calls would all append to the same
    // list.
    std::unique_ptr<BackupWindowHost> hooks() { return std::make_unique<Host>(calls); }
};

TEST_F(BackupWindowTest, ListsNewestFirstWithInvalidBackupsDisabled)
{
    Backup window(hooks());
    QListWidget* list = window.list();
    ASSERT_EQ(list->count(), 3);
    // The row text is compared with what rowText() makes of the same entry, so this line ties row
    // 1 to entry 1; the next two check the marking itself.
    EXPECT_EQ(list->item(1)->text(), Backup::rowText(window.entries()[1]));
    EXPECT_TRUE(list->item(1)->text().endsWith(QLatin1String(" (Not Valid)")));
    EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(list->item(0)->text().contains(QLatin1String("Not Valid")));
    // The newest backup is selected as soon as the window opens.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(window.entries()[0].path.endsWith(QLatin1String("Sun_13_Dec_2026_2000")));
}

// Follows a restore request through both answers to the confirmation sheet, then through both
// outcomes of the restore itself.
TEST_F(BackupWindowTest, ConfirmedRestoreStopsTheWeatherProcessesAroundTheRequest)
{
    Backup window(hooks());
    // Rows run from newest to oldest, so row 2 is the Friday backup that the recorded path must
    // name.
    window.list()->setCurrentRow(2);
    // A declined sheet must leave the thread and the weather processes alone, so not one call is
    // recorded.
    window.sheetDidEnd(false);
    EXPECT_TRUE(calls.isEmpty());
    window.sheetDidEnd(true);
    // The thread stops before the processes, and both stops come before the request. Afterwards
    // the thread alone starts again; runAll is not expected until a restore is reported as failed.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("stopAll"),
                                  QStringLiteral("restore SkyloomBackup_Fri_11_Dec_2026_2000"), QStringLiteral("start")}));

    // A failed restore resumes the weather processes and re-enables the window.
    calls.clear();
    window.setDoingAction();
    window.restoreComplete(false);
    EXPECT_EQ(calls, QStringList{QStringLiteral("runAll")});
    // The failure report alone does not bring the button back. It stays disabled until
    // checkForShutdown() runs, which after a failure enables it and leaves no shutdown due.
    EXPECT_FALSE(window.restoreButton()->isEnabled());
    window.checkForShutdown();
    EXPECT_TRUE(window.restoreButton()->isEnabled());
    EXPECT_FALSE(window.shutdownDue());
    // After a successful restore shutdownDue() is true at once, without another
    // checkForShutdown().
    window.restoreComplete(true);
    EXPECT_TRUE(window.shutdownDue());
}

// An empty subclass gives the screenshot test a suite name of its own, which a test filter can
// select or leave out.
class ScreenshotsBackup : public BackupWindowTest
{
};

TEST_F(ScreenshotsBackup, BackupWindow)
{
    // Comes before any setting is changed, so a run without screenshots does no work here.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    Defaults& d = Defaults::sharedInstance();
    d.setInteger(20, QStringLiteral("backupTimeHour"));
    d.setInteger(7, QStringLiteral("numberOfBackups"));
    d.setBool(true, QStringLiteral("backupSendAdminEmail"));
    Backup window(hooks());
    window.statusTextField()->setText(QStringLiteral("Backup complete."));
    EXPECT_FALSE(Screenshots::saveWidget(window, QStringLiteral("backup")).isEmpty());
}

class MaintenancePaneTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // An empty start date and a period of six months are what the sheet meets before anyone
        // has stored a schedule.
        Defaults::sharedInstance().registerDefaults(
            {{QStringLiteral("MaintenanceStartDate"), QString()}, {QStringLiteral("MaintenancePeriod"), QStringLiteral("6")}});
        // A fixed moment makes "today" in the sheet predictable: 1 March 2026, 09:15 UTC.
        clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 15), QTimeZone::utc()).toSecsSinceEpoch());
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture and was handed over by address, so it must be
        // withdrawn before the fixture is destroyed.
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    FakeClock clock;
};

// Opens the sheet with nothing stored, accepts a changed schedule, then opens a second sheet to
// see that the values came from storage and not from the first widget.
TEST_F(MaintenancePaneTest, EmptyDateShowsTodayAndSixMonthsAndOkStoresTheSchedule)
{
    PeriodicMaintenancePane pane;
    pane.fill();
    // The calendar shows the local day of the current moment, so the expected value is converted
    // to local time as well.
    EXPECT_EQ(pane.calendar()->date(), clock.nowAsDate().toLocalTime().date());
    EXPECT_EQ(pane.timeMenu()->currentData().toInt(), 6);
    // No schedule file yet: the default text is shown.
    EXPECT_TRUE(pane.messageText()->toPlainText().contains(QLatin1String("Rain gauge")));
    // Filling the sheet only displays today's date; the setting must stay empty until OK is
    // pressed.
    EXPECT_TRUE(Defaults::sharedInstance().stringForKey(QStringLiteral("MaintenanceStartDate")).isEmpty());

    pane.calendar()->setDate(QDate(2026, 4, 20));
    // The entry is found by its data, the number of months, so the test does not depend on the
    // order of the menu.
    pane.timeMenu()->setCurrentIndex(pane.timeMenu()->findData(3));
    pane.MaintenanceDetailsOK();
    const QString stored = Defaults::sharedInstance().stringForKey(QStringLiteral("MaintenanceStartDate"));
    // The moment is stored in UTC with an explicit +0000, whatever the local zone. That is why the
    // day is checked after converting back: 20 April in local time may be another day in the
    // stored text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\+0000$")).match(stored).hasMatch())
        << stored.toStdString();
    EXPECT_EQ(MaintenanceRun::parseStartDate(stored).toLocalTime().date(), QDate(2026, 4, 20));
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("MaintenancePeriod")), 3);
    QFile file(PeriodicMaintenancePane::schedulePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The schedule file holds exactly the plain text shown in the editor. The check for an angle
    // bracket would catch rich text saved as markup.
    EXPECT_EQ(written, pane.messageText()->toPlainText());
    EXPECT_FALSE(written.contains(QLatin1Char('<')));  // characters only

    // Opened again, it shows what is stored; Cancel stores nothing.
    PeriodicMaintenancePane again;
    again.fill();
    EXPECT_EQ(again.calendar()->date(), QDate(2026, 4, 20));
    EXPECT_EQ(again.timeMenu()->currentData().toInt(), 3);
    EXPECT_EQ(again.messageText()->toPlainText(), written);
    again.calendar()->setDate(QDate(2027, 1, 1));
    again.MaintenanceDetailsCancel();
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("MaintenanceStartDate")), stored);
}

class ScreenshotsMaintenance : public MaintenancePaneTest
{
};

TEST_F(ScreenshotsMaintenance, MaintenanceSheet)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    PeriodicMaintenancePane pane;
    pane.fill();
    EXPECT_FALSE(Screenshots::saveWidget(pane, QStringLiteral("maintenance")).isEmpty());
}

} // namespace
