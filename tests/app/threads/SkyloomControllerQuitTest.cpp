/*
 * Follows a quit from terminate() to the exit handler on a fake clock, checking the window text,
 * the order of the teardown steps and the number of exits. QuitFixture swaps the quit steps and
 * services for recorders, so a running backup or restore is just a flag that a test flips.
 * BackupQuitFixture keeps the program's own steps and a real BackupThread, with an SMTP sink that
 * holds its answer back. Settings come first, then the quit, then timers.advance() to let the
 * controller notice what changed.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "app/QuitWindow.h"
#include "mail/MailTestSupport.h"
#include "platform/Paths.h"
#include "upkeep/BackupThread.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

struct QuitFixture : ::testing::Test, ControllerFixture
{
    QStringList steps;
    // The controller asks for these flags through RecordedSteps while it waits, so setting one
    // back to false in the middle of a quit plays the part of the job ending; the next timer
    // advance is what makes the controller see it.
    bool backup = false;
    bool restore = false;
    bool backupFailed = false;
    bool restoreFailed = false;

    // The base has already built the controller when this body runs. Defaults is shared by the
    // process, so values left by an earlier test would otherwise change the quit under test.
    QuitFixture()
    {
        Defaults& d = Defaults::sharedInstance();
        d.setBool(false, QStringLiteral("ConfirmQuitCB"));
        d.setInteger(0, QStringLiteral("shutDownScriptDelay"));
        d.setObject(QString(), QStringLiteral("shutDownScriptPath"));
        installHooks();
    }

    // Records each quit step by name; the backup thread's state is the
    // fixture's.
    struct RecordedSteps final : QuitSteps
    {
        QuitFixture& f;
        explicit RecordedSteps(QuitFixture& fixture) : f(fixture) {}
        void note(const char* name) { f.steps << QString::fromUtf8(name); }
        void saveDataSet() override { note("saveDataSet"); }
        void shutDownRules() override { note("shutDownRules"); }
        void quitJournal() override { note("quitJournal"); }
        void resetDockIcon() override { note("resetDockIcon"); }
        void stopDataSharing() override { note("stopDataSharing"); }
        void shutDownCustomGraphs() override { note("shutDownCustomGraphs"); }
        void shutDownCustomGauges() override { note("shutDownCustomGauges"); }
        void shutDownCustomTextWindows() override { note("shutDownCustomTextWindows"); }
        void tidyDailyMovies() override { note("tidyDailyMovies"); }
        void releaseCamera() override { note("releaseCamera"); }
        void quitPlugIns() override { note("quitPlugIns"); }
        void quitStationDriverHost() override { note("quitStationDriverHost"); }
        void syntheticChannelsPerformQuit() override { note("syntheticChannelsPerformQuit"); }
        bool backupRunning() override { return f.backup; }
        bool restoreRunning() override { return f.restore; }
        bool backupFailed() override { return f.backupFailed; }
        bool restoreFailed() override { return f.restoreFailed; }
    };

    // The user log goes among the steps too; documents opened are recorded.
    QStringList opened;
    // Puts log lines into the same list as the quit steps, with a prefix, so that one comparison
    // proves where a line falls between two steps. CapturedServices sends unspoken lines through
    // the virtual logEntry() as well, so those arrive here too.
    struct StepServices final : CapturedServices
    {
        QuitFixture& q;
        StepServices(SkyloomController& c, QuitFixture& fixture) : CapturedServices(c, fixture), q(fixture) {}
        void logEntry(const QString& text) override
        {
            CapturedServices::logEntry(text);
            q.steps << QStringLiteral("log: ") + text;
        }
        bool openDocument(const QString& path) override
        {
            q.opened << path;
            return true;
        }
    };

    // Steps and services belong to one controller, so this must be called again after
    // makeController(), which installs plain CapturedServices and no recorded steps.
    void installHooks()
    {
        controller->setQuitSteps(std::make_unique<RecordedSteps>(*this));
        controller->setServices(std::make_unique<StepServices>(*controller, *this));
    }

    QString quitText() const
    {
        return controller->quitWindow() ? controller->quitWindow()->text() : QString();
    }
    // The window's text after each of `ticks` seconds.
    QStringList textsOverSeconds(int ticks)
    {
        QStringList texts;
        for (int i = 0; i < ticks; ++i) {
            // One second at a time, because a single longer advance would fire the same timers but
            // leave only the last text to be read.
            timers.advance(1.0);
            texts << quitText();
        }
        return texts;
    }
};

} // namespace

// With confirmation on, the first terminate() only asks. The text starts at 5 and, after four
// advances of one second, stands at 1; the fifth advance hides the window and abandons the quit,
// with no step run and no exit.
TEST_F(QuitFixture, ConfirmationCountsDownAndIsAbandoned)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("ConfirmQuitCB"));
    controller->terminate();
    EXPECT_EQ(quitText(), QStringLiteral("Quit check. Shut down will be aborted in 5 seconds (Ctrl+Q to quit now)"));
    EXPECT_TRUE(controller->quitWindow()->isVisible());
    EXPECT_EQ(textsOverSeconds(4),
              (QStringList{"Quit check. Shut down will be aborted in 4 seconds (Ctrl+Q to quit now)",
                           "Quit check. Shut down will be aborted in 3 seconds (Ctrl+Q to quit now)",
                           "Quit check. Shut down will be aborted in 2 seconds (Ctrl+Q to quit now)",
                           "Quit check. Shut down will be aborted in 1 second (Ctrl+Q to quit now)"}));
    timers.advance(1.0);
    EXPECT_FALSE(controller->quitWindow()->isVisible());
    EXPECT_FALSE(controller->OK_to_shutdown);
    EXPECT_FALSE(controller->shuttingDown());
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(exits, 0);

    // The next quit asks again; a second one within the five seconds goes on.
    controller->terminate();
    // Two of the five seconds are gone, so the second terminate() counts as the answer. With
    // neither script nor backup to wait for, the exit follows within that call, without another
    // advance.
    timers.advance(2.0);
    controller->terminate();
    EXPECT_TRUE(controller->shuttingDown());
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, TeardownRunsInItsFixedOrder)
{
    // The list is compared whole, so a step that is added, dropped or moved fails here.
    // syntheticChannelsPerformQuit is expected twice, on either side of the line that reports the
    // processes halted, so the repeat is not a slip in the list.
    controller->terminate();
    EXPECT_EQ(steps, (QStringList{"log: Skyloom is shutting down - please wait...", "saveDataSet", "shutDownRules",
                                  "quitJournal", "resetDockIcon", "stopDataSharing", "shutDownCustomGraphs",
                                  "shutDownCustomGauges", "shutDownCustomTextWindows", "tidyDailyMovies",
                                  "releaseCamera", "quitPlugIns", "quitStationDriverHost",
                                  "syntheticChannelsPerformQuit", "log: Skyloom processes have been halted.",
                                  "syntheticChannelsPerformQuit"}));
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, ShutDownScriptCountdown)
{
    Defaults::sharedInstance().setObject(QStringLiteral("/home/me/bye.sh"), QStringLiteral("shutDownScriptPath"));
    Defaults::sharedInstance().setInteger(5, QStringLiteral("shutDownScriptDelay"));
    // The script is opened within terminate(), and the text has no number until the first tick.
    // With a delay of 5 the ticks then show 4, 3, 2 and 1, the last without the key hint, and the
    // exit comes on the fifth.
    controller->terminate();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/me/bye.sh")});
    EXPECT_EQ(quitText(), QStringLiteral("Waiting for shutdown items"));
    EXPECT_EQ(textsOverSeconds(4), (QStringList{"Waiting for shutdown items - 4 seconds (Ctrl+Q to exit now)",
                                                "Waiting for shutdown items - 3 seconds (Ctrl+Q to exit now)",
                                                "Waiting for shutdown items - 2 seconds (Ctrl+Q to exit now)",
                                                "Waiting for shutdown items - 1 second"}));
    EXPECT_EQ(exits, 0);
    timers.advance(1.0);
    EXPECT_EQ(exits, 1);
}

// Without a shut-down script nothing is waited for, whatever the delay, and
// no second is spent idle before the exit.
TEST_F(QuitFixture, NoScriptNoCountdown)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("notifications"));
    for (const qint64 delay : {0, 5}) {
        SCOPED_TRACE(delay);
        Defaults::sharedInstance().setInteger(delay, QStringLiteral("shutDownScriptDelay"));
        // makeController() empties the exit count and the pauses, which lets both rounds expect
        // exactly one exit. The old controller goes first, because dropController() also shuts
        // down the shared TimeBaseManager that makeController() sets up.
        dropController();
        makeController();
        installHooks();
        controller->terminate();
        EXPECT_EQ(exits, 1);
        EXPECT_FALSE(quitText().startsWith(QStringLiteral("Waiting for shutdown items")));
        EXPECT_TRUE(pauses.isEmpty()) << pauses.size();
    }
}

TEST_F(QuitFixture, AQuitDuringTheCountdownEndsIt)
{
    Defaults::sharedInstance().setObject(QStringLiteral("/home/me/bye.sh"), QStringLiteral("shutDownScriptPath"));
    Defaults::sharedInstance().setInteger(5, QStringLiteral("shutDownScriptDelay"));
    controller->terminate();
    timers.advance(2.0);
    // Three seconds of the countdown are left, yet the exit comes without another advance: a quit
    // repeated while only the countdown is pending ends the wait.
    controller->terminate();
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, BackupInProgressIsNeverCutOff)
{
    Defaults::sharedInstance().setObject(QStringLiteral("/home/me/bye.sh"), QStringLiteral("shutDownScriptPath"));
    Defaults::sharedInstance().setInteger(2, QStringLiteral("shutDownScriptDelay"));
    backup = true;
    controller->terminate();
    timers.advance(2.0);  // the countdown ends while the backup runs
    EXPECT_EQ(quitText(), QStringLiteral("Waiting for backup to complete"));
    controller->terminate();  // and another quit does not cut it off either
    // Twelve seconds have now passed against a delay of 2, so the backup alone is holding the
    // quit.
    timers.advance(10.0);
    EXPECT_EQ(exits, 0);

    backup = false;
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Backup complete - shutting down"));
    EXPECT_TRUE(pauses.contains(5.0));
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, ABackupThatFailedIsNotCalledCompleteAtTheQuit)
{
    backup = true;
    controller->terminate();
    backup = false;
    backupFailed = true;
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Backup failed - shutting down"));
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, RestoreInProgressIsWaitedFor)
{
    restore = true;
    controller->terminate();
    EXPECT_EQ(quitText(), QStringLiteral("Waiting for restore to complete"));
    restore = false;
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Restore complete - shutting down"));
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, ARestoreThatFailedIsNotCalledCompleteAtTheQuit)
{
    restore = true;
    controller->terminate();
    restore = false;
    restoreFailed = true;
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Restore failed - shutting down"));
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitFixture, QuitNoSaveSkipsSavingTheStoreAndTheDriverHost)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("ConfirmQuitCB"));
    // Goes ahead although confirmation is on. Compared with terminate(), the processes are halted
    // first and not last, syntheticChannelsPerformQuit runs once, and saveDataSet,
    // shutDownCustomTextWindows and quitStationDriverHost are left out.
    controller->quitNoSave();
    EXPECT_EQ(steps, (QStringList{"syntheticChannelsPerformQuit", "log: Skyloom processes have been halted.",
                                  "log: Skyloom is shutting down - please wait...", "shutDownRules", "quitJournal",
                                  "resetDockIcon", "stopDataSharing", "shutDownCustomGraphs", "shutDownCustomGauges",
                                  "tidyDailyMovies", "releaseCamera", "quitPlugIns"}));
    EXPECT_TRUE(controller->shuttingDown());
    EXPECT_EQ(exits, 1);
}

namespace {

// The quit with the program's own quit steps and backup thread: the backup
// and restore run on the test's thread (the worker's ticks are stopped), the
// failure mail goes through the mail service to the SMTP peer on loopback.
struct BackupQuitFixture : ::testing::Test, ControllerFixture
{
    QTemporaryDir dir;
    mailtest::SmtpSink sink;
    QString release;  // the sink answers once this file exists
    BackupThread* thread = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MailManager::reset();
        Defaults& d = Defaults::sharedInstance();
        d.setBool(false, QStringLiteral("ConfirmQuitCB"));
        d.setObject(QString(), QStringLiteral("shutDownScriptPath"));
        d.setBool(true, QStringLiteral("backupSendAdminEmail"));
        d.setObject(QStringLiteral("owner@example.test"), QStringLiteral("Email1"));
        // A backup path below a plain file: every backup fails.
        QFile plain(dir.filePath(QStringLiteral("plainfile")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        d.setObject(dir.filePath(QStringLiteral("plainfile/Backups")), QStringLiteral("backupPath"));
        ASSERT_TRUE(QDir().mkpath(Paths::dataFolder()));
        release = dir.filePath(QStringLiteral("answer"));
        // With --hold the mail stays pending for as long as a test likes, which lets it look at
        // the quit while the mail is still on its way.
        ASSERT_TRUE(sink.start({QStringLiteral("--hold"), release})) << sink.problem().toStdString();
        mailtest::setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);

        controller->launchWatchdog();
        controller->launchBackupThread();
        ASSERT_TRUE(waitFor([this] { return controller->backupThread() != nullptr; }));
        thread = controller->backupThread();
        thread->stop();
    }
    void TearDown() override
    {
        // Creating the file frees a sink that is still holding, for the tests that never let it
        // answer, before the mail service is shut down.
        QFile(release).open(QIODevice::WriteOnly);
        MailManager::shutdownShared(0);
    }
    QString quitText() const { return controller->quitWindow() ? controller->quitWindow()->text() : QString(); }
};

}  // namespace

TEST_F(BackupQuitFixture, AQuitRightAfterAFailedBackupLetsItsMailGoOut)
{
    thread->backup();
    ASSERT_TRUE(thread->lastBackupFailed());
    controller->terminate();
    EXPECT_EQ(quitText(), QStringLiteral("Sending the backup failure mail"));
    timers.advance(10.0);
    EXPECT_EQ(exits, 0);

    QFile(release).open(QIODevice::WriteOnly);
    // The mail travels over a real socket, so this waits in real time with the fake clock standing
    // still; the advance below then lets the controller find the mail gone.
    ASSERT_TRUE(waitFor([this] { return !thread->failureMailPending(); }));
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Backup failed - shutting down"));
    EXPECT_EQ(exits, 1);
    const QList<QByteArray> mails = sink.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].contains("Subject: Skyloom: ***BACKUP FAILURE***")) << mails[0].constData();
}

// A mail server that never answers holds the quit up for a minute at most.
TEST_F(BackupQuitFixture, TheWaitForTheFailureMailIsBounded)
{
    thread->backup();
    controller->terminate();
    // 58 seconds are just inside the minute and 60 reach it. The mail is still pending at 58 and
    // the test never makes the release file, so only the limit can bring the exit.
    timers.advance(58.0);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(thread->failureMailPending());
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Backup failed - shutting down"));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(BackupQuitFixture, TheQuitSaysARestoreFailed)
{
    const QString notABackup = dir.filePath(QStringLiteral("SkyloomBackup_Sun_13_Dec_2026_2000"));
    ASSERT_TRUE(QDir().mkpath(notABackup));
    // Only leaves the request: the thread's ticks are stopped, so nothing acts on it until
    // restore() is called below. The quit already counts the request as a restore in progress.
    thread->doRestoreNow(notABackup);
    controller->terminate();
    EXPECT_EQ(quitText(), QStringLiteral("Waiting for restore to complete"));
    thread->restore();
    ASSERT_TRUE(thread->lastRestoreFailed());
    timers.advance(2.0);
    EXPECT_EQ(quitText(), QStringLiteral("Restore failed - shutting down"));
    EXPECT_EQ(exits, 1);
}
