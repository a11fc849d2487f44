/*
 * Runs the maintenance reminder against a fake clock and a scripted mailer, and checks both the
 * mail that goes out and the start date stored for the next one. The tests put a start date and a
 * period in the settings, set the clock and call runMaintenance(), then read back the settings,
 * the log lines and the script's sent.txt. Mail is handled apart from that call, so the fixture
 * waits for the mail manager to become idle before it reads the file or takes the clock away.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include "mail/MailTestSupport.h"
#include "upkeep/MaintenanceRun.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

using namespace mailtest;

namespace {

// Seconds since the epoch for a full hour in UTC, as the fake clock takes them. Months count from
// 1.
double utc(int y, int mo, int d, int h)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

class MaintenanceRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MailManager::reset();
        setSmtp(QStringLiteral("127.0.0.1"), 25, false);
        // The address and the message file are written anew for each test, because
        // MissingMessageOrAddressStillMovesTheDate empties one and deletes the other.
        Defaults::sharedInstance().setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
        struct LogInto final : UpkeepHost
        {
            explicit LogInto(QStringList& lines) : lines(lines) {}
            void userLog(const QString& t) override { lines << t; }
            QStringList& lines;
        };
        run.setHost(std::make_unique<LogInto>(log));
        Clock::setCurrent(&clock);
        writeMessage("Clean the rain gauge.");
    }
    void TearDown() override
    {
        // Pending mail work must finish first, while the fixture's clock and script still exist.
        MailManager::sharedInstance().waitForIdle();
        Clock::setCurrent(nullptr);
    }
    void writeMessage(const char* text)
    {
        QDir().mkpath(Paths::dataFolder());
        QFile f(Paths::dataFolder() + QStringLiteral("/SL_Maintenance_schedule1.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // One entry per mail, in the form address, subject and text separated by bars. No mail gives
    // an empty list. Counting lines works because the script keeps the messages used here to one
    // line each.
    QStringList sent()
    {
        MailManager::sharedInstance().waitForIdle();
        return script.read(QStringLiteral("sent.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Appends the second, third and fourth arguments of the mail call. The pattern on the fourth
    // cuts everything from the first blank line on, so only the opening paragraph of the message
    // is recorded.
    FakeScript script{QStringLiteral("printf '%s|%s|%s\\n' \"$2\" \"$3\" \"${4%%\n\n*}\" >> sent.txt")};
    FakeClock clock;
    MaintenanceRun run;
    QStringList log;
};

} // namespace

// Each row is a stored date, a period in months and a current time, with the date and mail
// expected afterwards. 31 January plus one month becomes 28 February, the last day there is. The
// expected hours need a local zone that is still on winter time on 14 March 2026 and on summer
// time by 31 March: 09:00 UTC in March becomes 08:00 UTC in September, the same time on the wall.
// In the late case the steps count from 31 December, so February's shorter end does not pull March
// back to the 28th.
TEST_F(MaintenanceRunTest, DatesMoveOnByCalendarMonths)
{
    struct Case
    {
        const char* stored;
        int period;
        double now;
        const char* next;       // "" when the setting must stay as it was
        bool mails;
    };
    const Case cases[] = {
        {"2026-01-31 10:00:00 +0000", 1, utc(2026, 1, 31, 12), "2026-02-28 10:00:00 +0000", true},
        // Local wall time is kept across the change to summer time.
        {"2026-03-14 09:00:00 +0000", 6, utc(2026, 3, 14, 9), "2026-09-14 08:00:00 +0000", true},
        // The maintenance day is the stored moment's day in UTC.
        {"2026-03-15 00:30:00 +0100", 6, utc(2026, 3, 14, 9), "2026-09-14 22:30:00 +0000", true},
        {"2026-03-14 00:30:00 +0100", 6, utc(2026, 3, 14, 9), "2026-09-13 22:30:00 +0000", true},
        {"2026-05-01 09:00:00 +0000", 6, utc(2026, 3, 14, 9), "", false},
        // A day missed while the program was not running: one late reminder and
        // the schedule goes on from the first maintenance day after today.
        {"2025-12-31 12:00:00 +0000", 1, utc(2026, 3, 14, 9), "2026-03-31 11:00:00 +0000", true},
        {"", 6, utc(2026, 3, 14, 9), "", false},
        {"not a date", 6, utc(2026, 3, 14, 9), "", false},
    };
    Defaults& d = Defaults::sharedInstance();
    for (const Case& c : cases) {
        // The script appends, so the file of the previous case has to go or its mail would be
        // counted again.
        QFile::remove(script.file(QStringLiteral("sent.txt")));
        d.setObject(QString::fromLatin1(c.stored), QStringLiteral("MaintenanceStartDate"));
        d.setInteger(c.period, QStringLiteral("MaintenancePeriod"));
        clock.set(c.now);
        run.runMaintenance();
        // An empty next date means the setting must keep its text unchanged, even when that text
        // is not a date.
        const QString expected = *c.next ? QString::fromLatin1(c.next) : QString::fromLatin1(c.stored);
        EXPECT_EQ(d.stringForKey(QStringLiteral("MaintenanceStartDate")), expected) << c.stored;
        const QStringList mails = sent();
        if (c.mails) {
            EXPECT_EQ(mails, QStringList{QStringLiteral(
                                 "one@example.test|Skyloom Maintenance Message|Clean the rain gauge.")})
                << c.stored;
        } else {
            EXPECT_TRUE(mails.isEmpty()) << c.stored;
        }
    }
}

TEST_F(MaintenanceRunTest, OneMailPerMaintenanceDay)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("2026-03-14 08:00:00 +0000"), QStringLiteral("MaintenanceStartDate"));
    d.setInteger(6, QStringLiteral("MaintenancePeriod"));
    clock.set(utc(2026, 3, 14, 10));
    run.runMaintenance();
    // Still the same maintenance day, but the first run has already moved the stored date six
    // months on, so the second finds nothing due.
    clock.advance(60);
    run.runMaintenance();
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("Sent maintenance email to Email1.")});
}

// The date moves on even when no mail can be sent; otherwise the same day would stay due and be
// reported again at the next run.
TEST_F(MaintenanceRunTest, MissingMessageOrAddressStillMovesTheDate)
{
    Defaults& d = Defaults::sharedInstance();
    d.setInteger(1, QStringLiteral("MaintenancePeriod"));
    clock.set(utc(2026, 3, 14, 10));

    QFile::remove(Paths::dataFolder() + QStringLiteral("/SL_Maintenance_schedule1.txt"));
    d.setObject(QStringLiteral("2026-03-14 08:00:00 +0000"), QStringLiteral("MaintenanceStartDate"));
    run.runMaintenance();
    EXPECT_EQ(log.last(), QStringLiteral("Did not sent maintenance email, maintenance not set up."));
    EXPECT_EQ(d.stringForKey(QStringLiteral("MaintenanceStartDate")), QStringLiteral("2026-04-14 07:00:00 +0000"));

    writeMessage("Check the anemometer.");
    d.setObject(QString(), QStringLiteral("Email1"));
    // The first run moved the date to April, so it is set back to make the second run due as well.
    d.setObject(QStringLiteral("2026-03-14 08:00:00 +0000"), QStringLiteral("MaintenanceStartDate"));
    run.runMaintenance();
    EXPECT_EQ(log.last(), QStringLiteral("***Failed*** to send maintenance email."));
    EXPECT_EQ(d.stringForKey(QStringLiteral("MaintenanceStartDate")), QStringLiteral("2026-04-14 07:00:00 +0000"));
    EXPECT_TRUE(sent().isEmpty());
}
