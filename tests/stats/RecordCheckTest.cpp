// The new-record check: when it runs, what it finds, what it logs and mails.
#include "RecordTestSupport.h"

#include "../mail/MailTestSupport.h"
#include "platform/Defaults.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

namespace {

using RecordData::local;
using RecordData::Spike;

// Runs the check over generated minutes. What it finds is read from `log`, and the time it last
// ran from the manager's lastTimeCheckedRecords.
class RecordCheckTest : public RecordStoreTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since it points the home at the temporary folder before any
        // setting is written.
        RecordStoreTest::SetUp();
        Defaults& d = Defaults::sharedInstance();
        d.setBool(true, QStringLiteral("sendRecordEmail"));
        d.setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
        d.setObject(QString(), QStringLiteral("Email1"));
        d.setObject(QString(), QStringLiteral("Email2"));
        MailManager::reset();
    }
    void TearDown() override
    {
        // Outstanding mail is finished before the base drops the manager, the store and the clock.
        MailManager::sharedInstance().waitForIdle();
        RecordStoreTest::TearDown();
    }
    // Opens the store at `now` with the check due.
    void openDue(const QDateTime& now)
    {
        open(now);
        // Must follow open(), which makes a new manager and with it a new last check time. 10800
        // seconds are three hours, the shortest wait after which a check runs.
        manager->lastTimeCheckedRecords = clock.now() - 10800;
    }
    // The arguments stay 0 throughout, so the records these tests expect come from the stored
    // minutes.
    void check() { manager->checkForNewRecord(0, 0, 0, 0, 0, 0, 0); }
    QStringList linesWith(const QString& word) const
    {
        QStringList out;
        for (const QString& l : log)
            if (l.contains(word))
                out << l;
        return out;
    }
};

// February 2024 (a leap year) and February 2025 so far: the gust of 29
// February 2024 is February's record until one an hour before the check.
// The 1 March 2024 gust is the all-time high and no February's.
std::vector<Spike> februarySpikes()
{
    // Each value tops the 18 that the repeating day reaches. The second gust comes only 90 minutes
    // after the first, so a month end that is one day off would pick 90 instead of 80.
    return {{local(2024, 2, 29, 23, 0), SampleKey::Windgust, 80},
            {local(2024, 3, 1, 0, 30), SampleKey::Windgust, 90},
            {local(2025, 2, 20, 11, 0), SampleKey::Windgust, 85}};
}

// The months between hold no minutes (the store needs their files to reach back).
void writeFebruaries(const QDateTime& end, std::vector<Spike> spikes)
{
    // The gap opens after the 1 March gust, which therefore stays stored, and closes at New Year,
    // so that 2025 has ordinary days for the annual comparison.
    const double gapFrom = double(local(2024, 3, 5).toSecsSinceEpoch());
    const double gapTo = double(local(2025, 1, 1).toSecsSinceEpoch());
    RecordData::write(local(2024, 1, 15), end, spikes, [&](double t) { return t <= gapFrom || t >= gapTo; });
}

TEST_F(RecordCheckTest, SampleThresholdGatesTheCheck)
{
    struct Case
    {
        int realMinutes;
        bool runs;
    };
    // The limit is two days of minutes, 2 * 1440 = 2880, and has to be exceeded.
    for (const Case c : {Case{2880, false}, Case{2881, true}}) {
        SCOPED_TRACE(c.realMinutes);
        const QDateTime now = local(2025, 6, 10, 12, 0);
        // Both ends count, hence the minus one: 2881 minutes begin 2880 minutes before now.
        const QDateTime first = now.addSecs(-60 * (c.realMinutes - 1));
        setNow(now);
        RecordData::write(local(2025, 6, 1), now, {{now.addSecs(-3600), SampleKey::Temperature, 30}},
                          [&](double t) { return t >= double(first.toSecsSinceEpoch()); });
        log.clear();
        openDue(now);
        const double before = manager->lastTimeCheckedRecords;
        check();
        // A check refused for lack of samples leaves the time alone, so it remains due; one that
        // runs moves it to now.
        EXPECT_EQ(manager->lastTimeCheckedRecords, c.runs ? clock.now() : before);
        // Monthly, all-time and annual.
        EXPECT_EQ(linesWith(QStringLiteral("high temperature")).size(), c.runs ? 3 : 0) << log.join('\n').toStdString();
    }
}

TEST_F(RecordCheckTest, CheckIsPacedAndSkipsWithoutCache)
{
    setNow(local(2025, 2, 20, 12, 0));
    writeFebruaries(local(2025, 2, 20, 12, 0), februarySpikes());
    open(local(2025, 2, 20, 12, 0));
    // Made now: the first check is three hours away.
    check();
    EXPECT_TRUE(log.isEmpty());
    // One second short of three hours.
    manager->lastTimeCheckedRecords = clock.now() - 10799;
    check();
    EXPECT_TRUE(log.isEmpty());

    // No cache yet: the check leaves at once and runs at a later reading.
    FakeStatsHost logOnly;
    logOnly.log = &log;
    StatsManagerContext noCache;
    noCache.store = store.get();
    noCache.host = &logOnly;
    manager->init(noCache);
    // Set again after init, so that the check is due and only the missing cache can hold it back.
    manager->lastTimeCheckedRecords = clock.now() - 10800;
    check();
    // The time has not moved, so the check is still due at the next reading.
    EXPECT_EQ(manager->lastTimeCheckedRecords, clock.now() - 10800);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RecordCheckTest, NewMonthlyGustIsReportedOnceWithLeapDayWalk)
{
    setNow(local(2025, 2, 20, 12, 0));
    writeFebruaries(local(2025, 2, 20, 12, 0), februarySpikes());
    openDue(local(2025, 2, 20, 12, 0));

    // The walk back ends each February on its own last day: 29 February 2024
    // is seen, 1 March 2024 is not.
    double value = 0;
    QDateTime date;
    // At 12:00 this search stops at 09:00 and misses the 85 of 11:00, leaving 80 as the record to
    // beat. The search below runs up to now and finds the 85.
    manager->findHighestOrLowestMonthlyItemRecordForThisMonthMinus3Hrs(&value, &date, kSelWindGust, true);
    EXPECT_DOUBLE_EQ(value, 80);
    EXPECT_EQ(date, local(2024, 2, 29, 23, 0));
    manager->findHighestOrLowestMonthlyItemRecordForThisMonth(&value, &date, kSelWindGust, true);
    EXPECT_DOUBLE_EQ(value, 85);

    check();
    const QString units = UnitsLabels::getUnitsString(kSelWindspeed);
    // Two lines and no all-time one, because the 90 of 1 March 2024 still stands above 85.
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("Hilltop: new monthly high wind speed record. Previous record 80.0 %1 on Feb 29, "
                                     "2024, now 85.0 %1.")
                          .arg(units));
    // The previous 18.0 is the peak of the repeating day, 2 * (1 + 8). As every day reaches it,
    // the date is cut out of the line itself and put back into the expected text; only its year
    // and offset are checked, below.
    EXPECT_EQ(log[1], QStringLiteral("Hilltop: new high wind speed for the year. Previous 18.0 %1 on "
                                     "%2, now 85.0 %1.")
                          .arg(units, log[1].section(QStringLiteral(" on "), 1).section(QStringLiteral(", now"), 0, 0)));
    EXPECT_TRUE(log[1].contains(QStringLiteral("2025-")) && log[1].contains(QStringLiteral("+0000")));

    // Three hours on, with the minutes in between stored, nothing is new.
    log.clear();
    setNow(local(2025, 2, 20, 15, 0));
    writeFebruaries(local(2025, 2, 20, 15, 0), februarySpikes());
    // Kept across open(), whose new manager would otherwise start its own three hours. From
    // 12:00:30 to 15:00:30 is exactly 10800 seconds, so the check is due, and the 11:00 gust now
    // lies before the three-hour limit and counts as the old record.
    const double lastCheck = manager->lastTimeCheckedRecords;
    open(local(2025, 2, 20, 15, 0));
    manager->lastTimeCheckedRecords = lastCheck;
    check();
    // Shows that the check did run, so the empty log means no record and not a skipped check.
    EXPECT_EQ(manager->lastTimeCheckedRecords, clock.now());
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(RecordCheckTest, AnnualPhaseStartsOnTheSecondDayOfTheYear)
{
    struct Case
    {
        int day;
        bool annual;
    };
    // On 1 January the year has no earlier day to compare with, so only the monthly and all-time
    // records are reported.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.day);
        const QDateTime now = local(2025, 1, c.day, 12, 0);
        setNow(now);
        // Beginning on 1 December puts both cases far above the 2880 minutes the check needs.
        RecordData::write(local(2024, 12, 1), now, {{now.addSecs(-3600), SampleKey::Temperature, 30}});
        log.clear();
        openDue(now);
        check();
        EXPECT_EQ(linesWith(QStringLiteral("new monthly high temperature")).size(), 1);
        EXPECT_EQ(linesWith(QStringLiteral("new high temperature record")).size(), 1);
        EXPECT_EQ(linesWith(QStringLiteral("for the year")).size(), c.annual ? 1 : 0) << log.join('\n').toStdString();
    }
}

TEST_F(RecordCheckTest, RecordsAreMailedAndOnlyTheFirstAnnualOne)
{
    mailtest::SmtpSink sink;
    ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
    mailtest::setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
    // No second address: its sends fail (and are logged), the first's go out.
    d.setObject(QStringLiteral("Sent from the hill."), QStringLiteral("UserText"));

    std::vector<Spike> spikes = februarySpikes();
    // Both values lie outside the repeating day, which ends at 9 for temperature and 1012 for
    // pressure. Together with the gust they give three candidates for each phase.
    spikes.push_back({local(2025, 2, 20, 10, 50), SampleKey::Temperature, 30});
    spikes.push_back({local(2025, 2, 20, 10, 55), SampleKey::Pressure, 1050});
    setNow(local(2025, 2, 20, 12, 0));
    writeFebruaries(local(2025, 2, 20, 12, 0), spikes);
    openDue(local(2025, 2, 20, 12, 0));
    check();
    // The order is monthly, all-time, annual. The gust is missing from the all-time lines because
    // of the 90 in March 2024, and the annual phase stops after temperature although pressure and
    // gust are new for the year as well.
    const QStringList expected{
        QStringLiteral("new monthly high temperature"), QStringLiteral("new monthly high pressure"),
        QStringLiteral("new monthly high wind speed"),  QStringLiteral("new high temperature record"),
        QStringLiteral("new high pressure record"),     QStringLiteral("new high temperature for the year")};
    ASSERT_EQ(log.size(), expected.size()) << log.join('\n').toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(log[i].contains(expected[i])) << log[i].toStdString();

    MailManager::sharedInstance().waitForIdle();
    QList<QByteArray> mails = sink.messages();
    ASSERT_EQ(mails.size(), expected.size());
    int annual = 0;
    for (QByteArray& m : mails) {
        // With plain newlines the checks below can look for a blank line, which separates the
        // headers from the body.
        m.replace("\r\n", "\n");
        annual += m.contains("\nSubject: Skyloom - New Annual Weather Record Set!");
        EXPECT_TRUE(m.contains("X-Envelope-To: one@example.test")) << m.constData();
        EXPECT_TRUE(m.contains("\n\nSent from the hill.")) << m.constData();
    }
    EXPECT_EQ(annual, 1);
    // 9.0 is the peak of the repeating day, 5 + 4.
    EXPECT_TRUE(mails[0].contains("Hilltop: new monthly high temperature record. Previous record 9.0"))
        << mails[0].constData();

    // With record mails off a record leaves no trace.
    d.setBool(false, QStringLiteral("sendRecordEmail"));
    // The same records are due again here: openDue() makes a new manager over the same files, so
    // only the setting can keep the log empty.
    log.clear();
    openDue(local(2025, 2, 20, 12, 0));
    check();
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
