// What happens at fixed moments of the day and the month: the report PDFs
// and the weather fact from the minute timer, the daily mails after the first
// sample of a new day, and the rain offsets at a change of month.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>

#include "app/MinuteWorkAdapter.h"
#include "app/boot/BootTestSupport.h"
#include "app/DailyProcessing.h"
#include "mail/MailManager.h"
#include "mail/MailTestSupport.h"
#include "platform/PropertyList.h"
#include "prefs/MyPrefsController.h"

namespace {

double utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

TEST_F(BootFixture, ReportPDFsBeforeMidnightAndANewFactAfterIt)
{
    QStringList done;
    // Notes the report PDFs and the new fact, with the minute they came at.
    struct NotedTriggers final : MinuteWorkAdapter
    {
        QStringList& done;
        FakeClock& clock;
        NotedTriggers(SkyloomController& c, QStringList& noted, FakeClock& at)
            : MinuteWorkAdapter(c), done(noted), clock(at)
        {}
        void note(const char* what)
        {
            done << QDateTime::fromSecsSinceEpoch(qint64(clock.now())).toString("dd HH:mm") + what;
        }
        void saveDailyRecordAsPDF() override { note(" daily"); }
        void saveMonthlyRecordAsPDF() override { note(" monthly"); }
        void generateNewFact() override { note(" fact"); }
    };
    controller->setMinuteWork(std::make_unique<NotedTriggers>(*controller, done, clock));
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();
    timeBase.init(controller.get());
    timeBase.setupWDKickTimer();  // the minute timer

    timers.setWallClock(BootTest::at(2026, 3, 30, 23, 57, 30));
    timers.advance(180);
    EXPECT_EQ(done, (QStringList{"30 23:58 daily", "30 23:59 daily", "31 00:00 fact"}));

    // On the last day of a month the monthly report follows the daily one.
    done.clear();
    timers.setWallClock(BootTest::at(2026, 3, 31, 23, 57, 30));
    timers.advance(120);
    EXPECT_EQ(done, (QStringList{"31 23:58 daily", "31 23:58 monthly", "31 23:59 daily", "31 23:59 monthly"}));
}

// The daily mails are checked after every sample; the first sample of a new
// day sends the daily test mail.
TEST_F(BootFixture, TheFirstSampleOfANewDaySendsTheDailyMail)
{
    mailtest::FakeScript script(QStringLiteral("echo \"$1\" >> subjects.txt"));
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("DailyTestEmail"));
    d.setObject(QStringLiteral("owner@example.test"), QStringLiteral("Email1"));
    mailtest::setSmtp(QStringLiteral("127.0.0.1"), 2525, false);  // the fake script sends nothing
    d.setInteger(9, QStringLiteral("docsVersion"));
    d.setBool(true, QStringLiteral("locationSet"));
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    // A station whose record is always complete.
    static struct : SampleSource
    {
        WeatherSample readSample() override { return BootTest::completeRecord(); }
    } source;
    controller->setSampleSource(&source);
    timers.setWallClock(BootTest::at(2026, 3, 30, 23, 50));
    ASSERT_TRUE(controller->start({}));
    ASSERT_TRUE(StationTest::waitFor([] {
        return TimeBaseManager::sharedInstance().timer(TimeBaseManager::initial_fetch_timer) != nullptr;
    }));

    timers.advance(9 * 60);  // samples up to 23:58:30
    MailManager::sharedInstance().waitForIdle();
    EXPECT_TRUE(script.read(QStringLiteral("subjects.txt")).isEmpty());
    timers.advance(150);     // the sample at 00:00:30
    MailManager::sharedInstance().waitForIdle();
    EXPECT_FALSE(script.read(QStringLiteral("subjects.txt")).isEmpty());
}

TEST_F(BootFixture, RainOffsetsAreClearedAtTheChangeOfYearAndOfRainSeason)
{
    struct Case
    {
        const char* name;
        double lastRun;        // 0: never ran
        double now;
        int seasonStartMonth;  // 0 = January
        bool annualCleared;
        bool seasonCleared;
    };
    const Case cases[] = {
        {"across New Year", utc(2025, 12, 31, 23, 59, 59), utc(2026, 1, 1, 0, 0, 30), 0, true, true},
        {"into the season's first month", utc(2026, 6, 30, 23, 59), utc(2026, 7, 1, 0, 0, 30), 6, false, true},
        {"stopped from December to February", utc(2025, 12, 20, 12, 0), utc(2026, 2, 10, 12, 0), 0, false, false},
        {"stopped from December to January", utc(2025, 12, 20, 12, 0), utc(2026, 1, 5, 12, 0), 3, true, false},
        {"the same month", utc(2026, 1, 2, 12, 0), utc(2026, 1, 20, 12, 0), 0, false, false},
        {"the first run", 0, utc(2026, 1, 1, 0, 0, 30), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Defaults& d = Defaults::sharedInstance();
        d.setDouble(12.5, QStringLiteral("rainAnnualOffset"));
        d.setDouble(7.5, QStringLiteral("rainSeasonOffset"));
        d.setInteger(c.seasonStartMonth, QStringLiteral("rainSeasonStartMonth"));
        int refreshes = 0;
        DailyProcessing daily;
        daily.initWithController({{}, {}, [&] { ++refreshes; }});
        if (c.lastRun > 0) {
            clock.set(c.lastRun);
            ASSERT_TRUE(daily.setLastRunDate());
        }
        clock.set(c.now);
        daily.run();
        EXPECT_EQ(d.doubleForKey(QStringLiteral("rainAnnualOffset")), c.annualCleared ? 0.0 : 12.5);
        EXPECT_EQ(d.doubleForKey(QStringLiteral("rainSeasonOffset")), c.seasonCleared ? 0.0 : 7.5);
        EXPECT_EQ(refreshes, int(c.annualCleared) + int(c.seasonCleared));
        // The run file holds the last change of month (or the first run).
        const QVariantMap file = PropertyList::readFile(DailyProcessing::runFilePath()).toMap();
        const bool rewritten = c.lastRun == 0 || QDateTime::fromSecsSinceEpoch(qint64(c.lastRun), QTimeZone::utc())
                                                         .date().month()
                                                     != QDateTime::fromSecsSinceEpoch(qint64(c.now), QTimeZone::utc())
                                                            .date().month();
        EXPECT_EQ(file.value(QStringLiteral("lastRunTime")).toDouble(), rewritten ? c.now : c.lastRun);
    }
}

// The preferences write a whole group at any edit in it: once a rain offset
// has been cleared they show the cleared value, so an edit elsewhere in the
// group does not bring the old offset back.
TEST_F(BootFixture, AClearedRainOffsetStaysClearedAfterAnEditInThePreferences)
{
    controller->startUpSteps().launchPrefs();
    MyPrefsController* prefs = controller->prefsController();
    ASSERT_NE(prefs, nullptr);
    Defaults& d = Defaults::sharedInstance();
    d.setDouble(12.5, QStringLiteral("rainAnnualOffset"));
    prefs->setupMiscOptions2();
    auto* offset = prefs->findChild<QLineEdit*>(QStringLiteral("rainAnnualOffset"));
    ASSERT_NE(offset, nullptr);
    ASSERT_EQ(offset->text().toDouble(), 12.5);

    DailyProcessing daily;
    daily.initWithController({{}, {}, [this] { controller->minuteWork().setupMiscOptions2(); }});
    clock.set(utc(2025, 12, 31, 23, 59, 59));
    ASSERT_TRUE(daily.setLastRunDate());
    clock.set(utc(2026, 1, 1, 0, 0, 30));
    daily.run();
    ASSERT_EQ(d.doubleForKey(QStringLiteral("rainAnnualOffset")), 0.0);
    EXPECT_EQ(offset->text().toDouble(), 0.0);

    auto* email = prefs->findChild<QLineEdit*>(QStringLiteral("emailText"));
    ASSERT_NE(email, nullptr);
    email->setText(QStringLiteral("station@example.org"));
    email->setModified(true);
    QMetaObject::invokeMethod(email, "editingFinished");
    EXPECT_EQ(d.stringForKey(QStringLiteral("Email1")), QStringLiteral("station@example.org"));
    EXPECT_EQ(d.doubleForKey(QStringLiteral("rainAnnualOffset")), 0.0);
}
