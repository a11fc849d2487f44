/*
 * Sends entries through the shared log manager and reads the results back from a real log window,
 * a boot window, a recording speaker and the diagnostics file. The fixture connects these to the
 * manager before each test and detaches them afterwards, since the manager outlives them. A fake
 * clock fixes the stamps, and the settings that steer stamps, speech and web entries are reset
 * each time, so a test changes only what it examines.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>

#include <stdexcept>

#include "app/BootWindow.h"
#include "app/LogManager.h"
#include "app/LogWindow.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "support/TestEnvironment.h"

namespace {

// 13 December 2026 14:05:09 in London (UTC in winter)
constexpr double kDecember13 = 1797170709.0;

// The static runs the set-up once per process, so the tests share one file and its text can hold
// entries from earlier tests. Searches in it therefore need wording that no other test logs, such
// as "index-off".
const QString& diagnosticsFile()
{
    static const QString file = Diagnostics::setUp();
    return file;
}

QString diagnosticsText()
{
    const QString& file = diagnosticsFile();
    // Flushed first, so that entries still held in memory are in the file when it is read.
    Diagnostics::flush();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

class LogManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        diagnosticsFile();
        TestEnvironment::setTimeZone("Europe/London");
        Clock::setCurrent(&clock);
        Defaults& d = Defaults::sharedInstance();
        // The defaults are shared and several tests change them, so each test starts from the
        // 24-hour clock, with speech and web entries off.
        d.setInteger(1, "timeUnitsMenu");
        d.setBool(false, "OPSpeechCB");
        d.setBool(false, "FTPLog");
        // The lambda reads canSpeak at each call, so a test can change the answer without setting
        // the controller again.
        log().setMyController({[this] { return canSpeak; }, [] { return false; }});
        log().setSpeaker([this](const QString& t) { spoken << t; });
        log().init(logWindow.textView(), &boot, boot.progressBar(), boot.textField());
        // Shown here so that the later check that closing hides the window means something.
        boot.show();
    }
    void TearDown() override
    {
        // The speaker and controller lambdas capture this fixture, and the views and clock are its
        // members. The shared manager must let go of them before the fixture is destroyed.
        log().setSpeaker(nullptr);
        log().setMyController({});
        log().init(nullptr, nullptr, nullptr, nullptr);
        Clock::setCurrent(nullptr);
    }

    static LogManager& log() { return LogManager::sharedInstance(); }
    QString text() const { return logWindow.textView()->toPlainText(); }
    // Qt counts the end of the last paragraph as a character, so an empty document reports 1;
    // subtracting it gives the length of the text.
    qsizetype characters() const { return logWindow.textView()->document()->characterCount() - 1; }

    FakeClock clock{kDecember13};
    LogWindow logWindow;
    BootWindow boot;
    bool canSpeak = false;
    QStringList spoken;
};

} // namespace

// Setting 1 gives the 24-hour form, while 0 and 2 both give the AM/PM form.
TEST_F(LogManagerTest, EntryStartsWithTheStampOfTheChosenClockForm)
{
    struct Case { qint64 timeUnits; double t; const char* expected; };
    const Case cases[] = {
        {1, kDecember13, "\n14:05:09 13-Dec-2026: Station connected"},
        {0, kDecember13, "\n2:05:09 PM 13-Dec-2026: Station connected"},
        {2, kDecember13, "\n2:05:09 PM 13-Dec-2026: Station connected"},
        // 30 December 2024 is in week 1 of 2025; the stamp shows the calendar year.
        {1, 1735560000.0, "\n12:00:00 30-Dec-2024: Station connected"},
        {0, 1735689599.0, "\n11:59:59 PM 31-Dec-2024: Station connected"},
    };
    for (const Case& c : cases) {
        // Clearing leaves only the new entry, so the comparison covers the whole text, including
        // the line break that leads each stamp.
        logWindow.textView()->clear();
        Defaults::sharedInstance().setInteger(c.timeUnits, "timeUnitsMenu");
        clock.set(c.t);
        log().do_log_entry("Station connected");
        EXPECT_EQ(text().toStdString(), c.expected);
    }
    // The text gets no line end of its own: the next stamp ends the line.
    log().do_log_entry("Second");
    // The clock and the AM/PM setting are still those of the last case, so both entries carry the
    // same stamp.
    EXPECT_TRUE(text().endsWith("Station connected\n11:59:59 PM 31-Dec-2024: Second"));
}

TEST_F(LogManagerTest, BootWindowShowsEntriesUntilItIsClosed)
{
    const char* steps[] = {"Starting backup manager...", "Initialising data sub-system...", "Starting Stats...",
                           "Initialising algorithms..."};
    for (const char* s : steps)
        log().do_log_entry(s);
    // Four entries bring the bar to 1.2, which is 0.3 for each if the steps are equal.
    EXPECT_DOUBLE_EQ(boot.progress(), 1.2);
    EXPECT_EQ(boot.textField()->text(), "Initialising algorithms...");
    EXPECT_EQ(log().bootProgressCount(), 4);

    log().closeBootProgressWin();
    EXPECT_TRUE(log().bootWindowClosed());
    EXPECT_FALSE(boot.isVisible());
    log().do_log_entry("After boot");
    log().closeBootProgressWin(); // a later call is harmless
    log().do_log_entry("Much later");
    // Both entries after closing reach the log text, but the bar, its label and the count keep
    // their values from before.
    EXPECT_DOUBLE_EQ(boot.progress(), 1.2);
    EXPECT_EQ(boot.textField()->text(), "Initialising algorithms...");
    EXPECT_EQ(log().bootProgressCount(), 4);
    EXPECT_TRUE(text().endsWith("Much later"));
}

TEST_F(LogManagerTest, EntriesAreSpokenOnlyWhenAllowed)
{
    struct Case { bool noSpeech; bool controllerAllows; bool setting; bool expectSpoken; };
    const Case cases[] = {
        {false, true, true, true},
        {true, true, true, false},   // no-speech entries are never spoken
        {false, false, true, false}, // not before the controller allows speech
        {false, true, false, false}, // not with OPSpeechCB off
    };
    for (const Case& c : cases) {
        spoken.clear();
        canSpeak = c.controllerAllows;
        Defaults::sharedInstance().setBool(c.setting, "OPSpeechCB");
        if (c.noSpeech)
            log().do_log_entry_no_speech("Rain has started");
        else
            log().do_log_entry("Rain has started");
        // The speaker gets the bare message, without the stamp that the log text carries.
        EXPECT_EQ(spoken, c.expectSpoken ? QStringList{"Rain has started"} : QStringList{});
        EXPECT_TRUE(text().endsWith("Rain has started"));
    }
    // The no-speech flag covers only its own entry.
    spoken.clear();
    canSpeak = true;
    Defaults::sharedInstance().setBool(true, "OPSpeechCB");
    log().do_log_entry_no_speech("quiet");
    log().do_log_entry("loud");
    EXPECT_EQ(spoken, QStringList{"loud"});
}

TEST_F(LogManagerTest, WebEntriesFollowTheFtpLogSetting)
{
    log().do_log_entry_web("uploaded index-off.html");
    Defaults::sharedInstance().setBool(true, "FTPLog");
    log().do_log_entry_web("uploaded index-on.html");

    EXPECT_FALSE(text().contains("index-off"));
    EXPECT_TRUE(text().endsWith("uploaded index-on.html"));
    const QString diag = diagnosticsText();
    EXPECT_FALSE(diag.contains("index-off"));
    EXPECT_TRUE(diag.contains("uploaded index-on.html"));
    // Only the entry that was let through counts; the suppressed one does not advance the boot
    // progress.
    EXPECT_EQ(log().bootProgressCount(), 1);
}

TEST_F(LogManagerTest, TextIsTrimmedOnlyPastTheLimit)
{
    log().do_log_entry("x");
    // Measured rather than written out: a line break, the 22 characters of "14:05:09 13-Dec-2026:
    // " and "x" make 24.
    const qsizetype entryLength = characters(); // stamp and "x"
    struct Case { qsizetype after; qsizetype expected; };
    // The limit is 100000 characters, and passing it removes 20000. For 100050 the view is filled
    // with 100026 letters, the entry adds 24, and 80050 remain; exactly 100000 is left alone.
    const Case cases[] = {{100050, 80050}, {100000, 100000}, {100001, 80001}};
    for (const Case& c : cases) {
        logWindow.textView()->setPlainText(QString(c.after - entryLength, QLatin1Char('a')));
        log().do_log_entry("x");
        EXPECT_EQ(characters(), c.expected) << c.after;
        // The newest entry survives the trim, so the text is cut from the front.
        EXPECT_TRUE(text().endsWith("14:05:09 13-Dec-2026: x"));
    }
}

TEST_F(LogManagerTest, WorkerThreadEntriesArriveOnTheMainThreadInOrder)
{
    QThread* worker = QThread::create([] {
        for (int i = 0; i < 50; ++i)
            LogManager::post(QStringLiteral("worker %1").arg(i));
        LogManager::sharedInstance().do_log_entry("direct call from a worker");
    });
    worker->start();
    // Waiting blocks the main thread without running its event loop, so the queued entries cannot
    // arrive before the check that the text is still empty.
    worker->wait();
    delete worker;
    EXPECT_TRUE(text().isEmpty()); // nothing touched the view from the worker
    QCoreApplication::processEvents();
    // Each entry starts with a line break, so the split yields an empty first part, which is
    // skipped. 50 posted entries and one direct call make 51 lines.
    const QStringList lines = text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 51);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(": worker %1").arg(i))) << lines[i].toStdString();
    EXPECT_TRUE(lines[50].endsWith("direct call from a worker"));
}

TEST_F(LogManagerTest, ExceptionEndsTheEntryAndIsLogged)
{
    canSpeak = true;
    Defaults::sharedInstance().setBool(true, "OPSpeechCB");
    // The throw happens while the entry is being spoken. Its absence from the text shows that
    // speaking comes before appending, and that the exception stays inside the manager.
    log().setSpeaker([](const QString&) { throw std::runtime_error("speech engine gone"); });
    log().do_log_entry("Wind gust 80 km/h");
    EXPECT_FALSE(text().contains("Wind gust"));
    EXPECT_TRUE(diagnosticsText().contains("LogManager: Caught exception: speech engine gone"));

    // A no-speech entry does not reach the throwing speaker, so this shows that the manager still
    // works after the failure.
    log().do_log_entry_no_speech("Still logging");
    EXPECT_TRUE(text().endsWith("Still logging"));
}

TEST_F(LogManagerTest, MissingTimeIsReportedAndTheEntryStillAppended)
{
    // A clock reading of 0 counts as no time: the entry is appended without a stamp or leading
    // line break, and two messages go to the diagnostics.
    clock.set(0.0);
    log().do_log_entry("No clock yet");
    EXPECT_EQ(text(), "No clock yet");
    const QString diag = diagnosticsText();
    EXPECT_TRUE(diag.contains("Fatal error in log manager; current_time=0"));
    EXPECT_TRUE(diag.contains("Fatal error in LogManager; time_str=0"));
}
