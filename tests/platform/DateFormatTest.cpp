/*
 * Checks that timestamps turn into the expected text for a given pattern, locale and system time
 * zone, and that this holds when many threads format at once. The zone is state of the whole
 * process, so the fixture remembers it before each test and puts it back afterwards, while the
 * tests set the zone they need before they format. Expected texts are written out by hand from
 * fixed instants, so no result depends on the current time or on the machine's own zone.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include <cstdlib>

#include "platform/DateFormat.h"
#include "support/TestEnvironment.h"

namespace {

// 13 December 2026 14:05:09 UTC
constexpr double kDecember13 = 1797170709.0;
// 30 December 2024 12:00:00 UTC: calendar year 2024, week-based year 2025
constexpr double kDecember30 = 1735560000.0;

class DateFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied into a string because the pointer getenv returns may no longer be
        // good once a test has changed TZ. An unset variable is kept as an empty string.
        const char* tz = std::getenv("TZ");
        m_savedTz = tz ? tz : "";
    }
    void TearDown() override { TestEnvironment::setTimeZone(m_savedTz.c_str()); }

private:
    std::string m_savedTz;
};

} // namespace

TEST_F(DateFormatTest, FormatsPatternsInTheSystemZoneAndLocale)
{
    struct Case { const char* tz; double t; const char* pattern; const char* locale; const char* expected; };
    // Most rows take the same instant, 14:05:09 UTC, so the zone alone explains the difference:
    // New York is five hours behind and gives 09:05, Tokyo nine ahead and gives 23:05. In the
    // POSIX rule XST-3 the sign counts westward, so -3 means three hours ahead of UTC and gives
    // 17:05.
    const Case cases[] = {
        {"Europe/London", kDecember13, "HH:mm:ss dd-MMM-yyyy", "en", "14:05:09 13-Dec-2026"},
        {"Europe/London", kDecember13, "h:mm:ss a dd-MMM-yyyy", "en", "2:05:09 PM 13-Dec-2026"},
        {"Europe/London", kDecember13, "d MMM y h:mm a", "en", "13 Dec 2026 2:05 PM"},
        {"Europe/London", kDecember13, "d MMMM yyyy", "de", "13 Dezember 2026"},
        {"America/New_York", kDecember13, "HH:mm dd-MMM-yyyy", "en", "09:05 13-Dec-2026"},
        {"Asia/Tokyo", kDecember13, "HH:mm dd-MMM-yyyy", "en", "23:05 13-Dec-2026"},
        {"Europe/London", 1785000000.0, "HH:mm", "en", "18:20"}, // summer time: 17:20 UTC
        {"UTC", kDecember30, "yyyy YYYY", "en", "2024 2025"},
        // A POSIX rule that ICU does not know still gets the C library's offset.
        {"XST-3", kDecember13, "HH:mm", "en", "17:05"},
    };
    for (const Case& c : cases) {
        // The zone changes between rows within one process, so a formatter kept from an earlier
        // row must not go on using the old zone.
        TestEnvironment::setTimeZone(c.tz);
        EXPECT_EQ(DateFormat::format(c.t, c.pattern, c.locale).toStdString(), c.expected)
            << c.tz << " " << c.pattern;
    }
}

TEST_F(DateFormatTest, DefaultLocaleComesFromTheStringTableAndDatesConvert)
{
    TestEnvironment::setTimeZone("Europe/London");
    EXPECT_EQ(DateFormat::defaultLocaleId(), "en");
    const DateFormat stamp(QStringLiteral("HH:mm:ss dd-MMM-yyyy"));
    EXPECT_EQ(stamp.format(QDateTime::fromSecsSinceEpoch(qint64(kDecember13), Qt::UTC)), "14:05:09 13-Dec-2026");
    // An invalid date gives empty text, not a date at the epoch.
    EXPECT_EQ(stamp.format(QDateTime()), "");
}

TEST_F(DateFormatTest, SharedFormattersGiveTheSameTextOnManyThreads)
{
    // Set once, before any thread starts, because TZ belongs to the whole process and must not
    // change while the threads read it.
    TestEnvironment::setTimeZone("Europe/London");
    QList<QThread*> threads;
    // The threads only count mismatches, and the main thread makes the one check after they have
    // ended.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&wrong, i] {
            for (int k = 0; k < 500; ++k) {
                // Thread i shifts the seconds and k the day, so text leaking from one thread to
                // another shows up. With i = 2 and k = 4 the expected text is 14-Dec-2026
                // 14:05:11.
                const double t = kDecember13 + 86400.0 * (k % 3) + i;
                const QString expected = QStringLiteral("%1-Dec-2026 14:05:%2")
                                             .arg(13 + k % 3)
                                             .arg(9 + i, 2, 10, QLatin1Char('0'));
                if (DateFormat::format(t, QStringLiteral("dd-MMM-yyyy HH:mm:ss"), QStringLiteral("en")) != expected)
                    ++wrong;
            }
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        // The wait must come before the delete, and before this function returns, since the
        // threads hold a reference to the local counter.
        t->wait();
        delete t;
    }
    EXPECT_EQ(wrong.load(), 0);
}
