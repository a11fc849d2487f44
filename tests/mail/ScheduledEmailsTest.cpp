/*
 * Checks the mails sent by schedule or on an alert: when they go out, to whom, and what text and
 * data they carry. A test sets the fake clock, hands over a controller to mark the start, then
 * moves the clock on and calls check_email_test() for each sample; alerts and test mails are
 * called directly. A fake script appends one line per mail, which sent() returns once the queue is
 * idle. ScheduledHost supplies the readings, units and attachment path the mails ask for.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "MailTestSupport.h"
#include "mail/MailManager.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

#include <functional>

using namespace mailtest;

namespace {

// Gives epoch seconds for a London wall-clock time, summer time included: 00:05 on 1 April 2026 is
// 23:05 UTC of the day before, while 00:02 on 15 March is 00:02 UTC.
double at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/London")).toSecsSinceEpoch();
}

// Each run of the fake script appends "recipient|subject|attachment" to
// sent.txt and keeps the last body in body.txt.
const char* kRecorder = "printf '%s|%s|%s\\n' \"$2\" \"$3\" \"${10}\" >> sent.txt\nprintf '%s' \"$4\" > body.txt";

// The store, the driver host and the reports as the mails read them.
class ScheduledHost : public Recorder
{
public:
    // Stored values by (selector, index); none: the service's own answer.
    std::function<std::optional<double>(int selector, qint64 index)> stored;
    // 0 gives millimetres and any other value inches; the ice warning test sets 1 to get °F.
    int userUnits = 0;
    double temperatureC = -10000.0, temperatureF = -10000.0;

    std::optional<double> dataConvertedAtIndex(int selector, qint64 index) override
    {
        return stored ? stored(selector, index) : MailHost::dataConvertedAtIndex(selector, index);
    }
    int units(int) override { return userUnits; }
    // With this value the rain alert writes "N/A" in place of a number.
    double rainRate = -10000.0;
    double realTimeDataConverted(int) override { return rainRate; }
    QString unitsString(int) override { return userUnits ? QStringLiteral("in") : QStringLiteral("mm"); }
    double currentTemperatureInUnits(bool fahrenheit) override { return fahrenheit ? temperatureF : temperatureC; }
    QString currentForecast() override { return QStringLiteral("Rain later"); }
    QString dailyRecordsAttachmentPath() override { return QStringLiteral("/reports/daily.pdf"); }
};

class ScheduledEmailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MailManager::reset();
        recorder.install();
        // The fake script never connects, but a mail is refused before it is queued when no server
        // is set.
        setSmtp(QStringLiteral("127.0.0.1"), 25, false);
        Defaults& d = Defaults::sharedInstance();
        d.setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
        d.setObject(QStringLiteral("two@example.test"), QStringLiteral("Email2"));
        d.setObject(QStringLiteral("Keep it dry"), QStringLiteral("UserText"));
        d.setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
        // All mail kinds start switched on; a test that wants fewer mails turns its own choice
        // off.
        for (const char* key : {"DailyTestEmail", "emailTemperature", "emailDewpoint", "emailWindspeed",
                                "emailPressure", "forcastEmailCheckBox"})
            d.setBool(true, QString::fromLatin1(key));
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // Queued mails may still ask the host for something, so they have to finish before it is
        // removed.
        MailManager::sharedInstance().waitForIdle();
        MailManager::setHost(nullptr);
        Clock::setCurrent(nullptr);
    }
    // Returns one line per mail, in sending order, for the whole test so far. It waits first,
    // since a mail still in the queue has not yet written its line.
    QStringList sent()
    {
        MailManager::sharedInstance().waitForIdle();
        return script.read(QStringLiteral("sent.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Constructing the script also makes it the one the manager runs, so it is in place before
    // SetUp().
    FakeScript script{QString::fromLatin1(kRecorder)};
    FakeClock clock;
    ScheduledHost recorder;
};

} // namespace

TEST_F(ScheduledEmailsTest, DailyAndForecastPoints)
{
    const QString daily1 = QStringLiteral("one@example.test|Skyloom Daily Email|/reports/daily.pdf");
    const QString daily2 = QStringLiteral("two@example.test|Skyloom Daily Email|/reports/daily.pdf");
    // Only the daily mail carries the report; a line ending in "|" is a mail without an
    // attachment.
    const QString monthly1 = QStringLiteral("one@example.test|Skyloom Monthly Email|");
    const QString monthly2 = QStringLiteral("two@example.test|Skyloom Monthly Email|");
    const QString data1 = QStringLiteral("one@example.test|Skyloom Daily Data Email|");
    const QString data2 = QStringLiteral("two@example.test|Skyloom Daily Data Email|");
    const QString forecast1 = QStringLiteral("one@example.test|Skyloom Forecast Email|");
    const QString forecast2 = QStringLiteral("two@example.test|Skyloom Forecast Email|");
    struct Case
    {
        const char* name;
        double start;                 // when the service gets its controller
        QList<double> checks;         // samples
        QStringList expected;
    };
    // A point in time counts when two samples lie closely on either side of it: 23:52 and 00:02
    // set off the midnight mails, 06:58 and 07:00 the seven o'clock forecast. After a long gap the
    // point is dropped and not made up for, as with 23:30 to 02:00 or 06:58 to 08:01. A start at
    // 00:10 sends nothing for the midnight already past. On the first of the month each
    // recipient's monthly mail comes straight after the daily one.
    const QList<Case> cases = {
        {"started 23:50, first sample after midnight", at(2026, 3, 14, 23, 50),
         {at(2026, 3, 14, 23, 52), at(2026, 3, 15, 0, 2)},
         {daily1, daily2, data1, data2, forecast1, forecast2}},
        {"started 00:10: nothing until next midnight", at(2026, 3, 15, 0, 10), {at(2026, 3, 15, 0, 12)}, {}},
        {"asleep 23:30 to 02:00", at(2026, 3, 14, 23, 20), {at(2026, 3, 14, 23, 30), at(2026, 3, 15, 2, 0)}, {}},
        {"06:58 then 07:00", at(2026, 3, 14, 6, 30), {at(2026, 3, 14, 6, 58), at(2026, 3, 14, 7, 0)},
         {forecast1, forecast2}},
        {"06:58 then 08:01", at(2026, 3, 14, 6, 30), {at(2026, 3, 14, 6, 58), at(2026, 3, 14, 8, 1)}, {}},
        {"first of the month adds the monthly report", at(2026, 3, 31, 23, 50),
         {at(2026, 3, 31, 23, 55), at(2026, 4, 1, 0, 5)},
         {daily1, monthly1, daily2, monthly2, data1, data2, forecast1, forecast2}},
    };
    for (const Case& c : cases) {
        // A new instance forgets the samples of the case before, and sent.txt is removed because
        // the script only appends to it.
        MailManager::reset();
        QFile::remove(script.file(QStringLiteral("sent.txt")));
        // The clock must show the start time before the controller is handed over, as that call
        // marks the start.
        clock.set(c.start);
        MailManager& mail = MailManager::sharedInstance();
        mail.set_controller(nullptr);
        for (double t : c.checks) {
            clock.set(t);
            mail.check_email_test();
        }
        EXPECT_EQ(sent(), c.expected) << c.name;
    }
}

// An address changed while the program runs is the one the next midnight's
// mails go to.
TEST_F(ScheduledEmailsTest, MidnightMailsGoToTheAddressesAsTheyAreThen)
{
    Defaults& d = Defaults::sharedInstance();
    // With all four quantities off there is no data mail, so only the daily and the forecast mail
    // are expected.
    for (const char* key : {"emailTemperature", "emailDewpoint", "emailWindspeed", "emailPressure"})
        d.setBool(false, QString::fromLatin1(key));
    clock.set(at(2026, 3, 14, 23, 50));
    MailManager& mail = MailManager::sharedInstance();
    mail.set_controller(nullptr);
    clock.set(at(2026, 3, 14, 23, 52));
    mail.check_email_test();
    d.setObject(QStringLiteral("new@example.test"), QStringLiteral("Email1"));
    // An emptied address drops out: neither the second recipient nor the old first one gets a
    // mail, though both were set at the 23:52 sample.
    d.setObject(QString(), QStringLiteral("Email2"));
    clock.set(at(2026, 3, 15, 0, 2));
    mail.check_email_test();
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("new@example.test|Skyloom Daily Email|/reports/daily.pdf"),
                                   QStringLiteral("new@example.test|Skyloom Forecast Email|")}));
}

TEST_F(ScheduledEmailsTest, DataTablesHoldTheLastDayOldestFirst)
{
    // Minutes 5 and 6 of the day hold no reading.
    recorder.stored = [](int selector, qint64 index) -> std::optional<double> {
        const double special[] = {2.5, -2.5, 17.8, -0.7, 2.51};
        // The index counts back from the newest reading: 1439 is the oldest minute, which becomes
        // k = 0 and opens the table, and index 0 becomes k = 1439 and closes it.
        const qint64 k = 1439 - index;
        if (k < 5)
            return special[k];
        if (k == 5 || k == 6)
            return std::nullopt;
        // Elsewhere the value is the minute itself, so a misplaced field shows at once; selector
        // 4, the pressure, gets a constant with a fraction.
        return selector == 4 ? 1013.25 : double(k);
    };
    MailManager& mail = MailManager::sharedInstance();

    const QString table = mail.getDataString(1, 0);
    ASSERT_TRUE(table.endsWith(QLatin1Char('\n')));
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A day has 1440 minutes, and at 12 to a line that makes 120 lines.
    ASSERT_EQ(lines.size(), 120);
    for (const QString& l : lines)
        ASSERT_EQ(l.split(QLatin1Char('\t')).size(), 12) << l.toStdString();
    // Whole numbers with halves going to the even one: 2.5 gives 2 and -2.5 gives -2, while 2.51
    // gives 3. Minutes 5 and 6 stay as empty fields, so the later columns keep their places.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("2\t-2\t18\t-1\t3\t\t\t7\t")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\t1439")));

    // Pressure keeps its fraction.
    EXPECT_TRUE(mail.getDataString(4, 0).startsWith(QStringLiteral("2.5\t-2.5\t17.8\t-0.7\t2.51\t\t\t1013.25\t")));

    // Only the chosen quantities are in the data mail.
    Defaults& d = Defaults::sharedInstance();
    // Pressure stays on from SetUp(), so its table must follow the heading directly.
    for (const char* key : {"emailTemperature", "emailDewpoint", "emailWindspeed"})
        d.setBool(false, QString::fromLatin1(key));
    const QString text = mail.createDataForLocation(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\n\nData for Hilltop follows\n\nPressure\n2.5\t")));
    EXPECT_FALSE(text.contains(QStringLiteral("Temperature")));
}

TEST_F(ScheduledEmailsTest, AlertMailsGoToTheValidAddresses)
{
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("Email1"));
    MailManager& mail = MailManager::sharedInstance();
    mail.mailCustomAlerts(0, QStringLiteral("Gust above 80"), QStringLiteral("Gale"), false);
    mail.mailCustomAlertsClear(0, QStringLiteral("Gust below 60"), QStringLiteral("Gale"), false);
    // The last argument turns the alert into a test message with its own subject and text.
    mail.mailCustomAlerts(0, QStringLiteral("Gust above 80"), QStringLiteral("Gale"), true);
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("two@example.test|***Skyloom 'Gale' ALERT***|"),
                                   QStringLiteral("two@example.test|***Skyloom 'Gale' ALERT CLEAR***|"),
                                   QStringLiteral("two@example.test|***Skyloom 'Gale' Test***|")}));
    // body.txt is overwritten by each run and so holds the last mail, the test one; sent() above
    // has already waited for it.
    EXPECT_TRUE(script.read(QStringLiteral("body.txt"))
                    .startsWith(QStringLiteral("Test Message from Skyloom.\n\n***Custom Alert Test for Hilltop***\n\n"
                                               "Gust above 80\n\nUser Text: Keep it dry\n\n<END TEST>")));
    EXPECT_TRUE(recorder.entries().contains(QStringLiteral("***Custom Alert 'Gale'*** Email sent to two@example.test with no error.")));

    // The ice warning in the user's units (°F here).
    recorder.userUnits = 1;
    // 33.26 must appear as 33.3 °F. The Celsius value differs clearly, so a mail in the wrong unit
    // would fail the check below.
    recorder.temperatureF = 33.26;
    recorder.temperatureC = 0.7;
    EXPECT_TRUE(mail.ice_email_warning(QStringLiteral("two@example.test"), 0));
    mail.waitForIdle();
    const QString body = script.read(QStringLiteral("body.txt"));
    EXPECT_TRUE(body.contains(QStringLiteral("Hilltop")) && body.contains(QStringLiteral("33.3 °F"))) << body.toStdString();
    EXPECT_FALSE(mail.ice_email_alert(QString(), 0));
    // An empty recipient is refused and logged, with nothing between "to " and the asterisks.
    EXPECT_EQ(recorder.entries().last(), QStringLiteral("***Email: Couldn't send Ice Alert to ***. Mail failure."));
}

// The rain alert gives the rate per hour with the places it has elsewhere,
// and no number when the station gives none.
TEST_F(ScheduledEmailsTest, RainAlertGivesTheRateAsPeopleWriteIt)
{
    struct Case
    {
        int units;
        double rate;
        const char* text;
    };
    MailManager& mail = MailManager::sharedInstance();
    // Millimetres get one decimal, 12.34 becoming 12.3, and inches two, 0.123 becoming 0.12. A
    // rate of zero is a real reading and is written as 0.0, not as N/A.
    for (const Case& c : {Case{0, 0.0, "The rain rate is 0.0 mm/h."}, Case{0, 12.34, "The rain rate is 12.3 mm/h."},
                          Case{1, 0.123, "The rain rate is 0.12 in/h."}, Case{0, -10000.0, "The rain rate is N/A."}}) {
        recorder.userUnits = c.units;
        recorder.rainRate = c.rate;
        EXPECT_TRUE(mail.rain_email_alert(QStringLiteral("two@example.test"), 0));
        // A true result only says that the mail was queued, and body.txt may still hold the text
        // of the row before.
        mail.waitForIdle();
        const QString body = script.read(QStringLiteral("body.txt"));
        EXPECT_TRUE(body.contains(QString::fromUtf8(c.text))) << body.toStdString();
    }
}

TEST_F(ScheduledEmailsTest, IceMailRetriesCanBeRefusedQuietly)
{
    // Without a server every mail is refused at once, so no script has to fail.
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("emailSMTPServer"));
    MailManager& mail = MailManager::sharedInstance();
    const qsizetype before = recorder.entries().size();
    // With false as the last argument the refusal shows only in the return value and the log stays
    // as it was; with true, below, exactly one entry is added.
    EXPECT_FALSE(mail.ice_email_warning(QStringLiteral("one@example.test"), 0, false));
    EXPECT_FALSE(mail.ice_email_alert(QStringLiteral("one@example.test"), 0, false));
    EXPECT_EQ(recorder.entries().size(), before);
    EXPECT_FALSE(mail.ice_email_alert(QStringLiteral("one@example.test"), 0, true));
    EXPECT_EQ(recorder.entries().mid(before),
              QStringList{QStringLiteral("***Email: Couldn't send Ice Alert to one@example.test***. Mail failure.")});
}

TEST_F(ScheduledEmailsTest, TestMailShowsItsResult)
{
    MailManager& mail = MailManager::sharedInstance();
    QStringList shown;
    // Stands in for the message window and stores title and message one after the other, so each
    // shown result adds two entries.
    auto sheet = [&](const QString& title, const QString& message) { shown << title << message; };

    // The return value differs from what is shown: a missing address gives true under a "failed"
    // title, and no script runs. In this test false comes only from a send that failed.
    EXPECT_TRUE(mail.test_email(QString(), sheet));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Mail Test Failed"),
                                  QStringLiteral("Please enter at least one email address to send to.")}));
    EXPECT_EQ(script.read(QStringLiteral("sent.txt")), QString());

    shown.clear();
    EXPECT_TRUE(mail.test_email(QStringLiteral("one@example.test"), sheet));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Mail Test OK"),
                                  QStringLiteral("Skyloom has successfully sent a test email to one@example.test.")}));

    // This script takes the place of the fixture's for the rest of the test. It exits with 0, so
    // the failure is recognised from its output alone.
    FakeScript failing(QStringLiteral("echo 'SMTPRecipientsRefused (550, unknown user)'"));
    shown.clear();
    EXPECT_FALSE(mail.test_email(QStringLiteral("one@example.test"), sheet));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Mail Test Failed"));
    // Only the end is compared: the script's own reason, from the parenthesis on, after an empty
    // line.
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("\n\nError: (550, unknown user)"))) << shown[1].toStdString();
}
