// The rule engine: trigger and clear, counters, the triggered flags in the
// rules file, and passes that meet edits, saves and readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <thread>

#include "AlertsTestSupport.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "TestPaths.h"

using namespace alertstest;

namespace {

// Drives the customAlert engine over made-up readings and compares the notifications and mails it
// sends through Host. start() wires a fresh engine to a rules controller that reads the rules
// file, so calling it again acts as a restart of the program. pass() runs one check and moves the
// fake clock two seconds, which makes 30 passes a minute. The last tests run passes on a second
// thread while the main thread saves and edits the rules.
constexpr int kTemperatureRow = 1;   // channel 0, type 1

class CustomAlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(Paths::dataFolder()).removeRecursively();
        QDir().mkpath(Paths::dataFolder());
        // The fake clock is set before start(), so the engine and the rules see it from their
        // first moment.
        Clock::setCurrent(&clock);
        start();
    }
    void TearDown() override { Clock::setCurrent(nullptr); }

    // A program start: the rules from the file, a fresh engine.
    void start()
    {
        engine = std::make_unique<customAlert>(0, host);
        engine->setLiveData(&live);
        // On a restart the old engine has just been destroyed, so the host is pointed at the new
        // one before the rules are made.
        rulesHost.engine = engine.get();
        rules = std::make_unique<SkyloomRulesController>(rulesHost);
        rules->initWithController();
        engine->setRulesController(rules.get());
    }
    void add(AlertRule r)
    {
        rules->appendRule(r);
        // Saved at once, so the rule is in the file when a test restarts or reads it. A failed
        // assertion here leaves only add(), not the calling test.
        ASSERT_TRUE(rules->saveRulesArray());
    }
    void pass(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            engine->checkRules(live.conditions);
            clock.advance(2);
        }
    }
    int count(const QString& event) const { return int(events.count(event)); }

    // Records the notifications and the mails.
    class Host final : public CustomAlertHost
    {
    public:
        explicit Host(QStringList& events) : m_events(events) {}
        void displayNotification(const QString& title, const QString&) override { m_events << "notify " + title; }
        void mailCustomAlerts(int, const QString&, const QString& name) override { m_events << "mail " + name; }
        void mailCustomAlertsClear(int, const QString&, const QString& name) override
        {
            m_events << "clear mail " + name;
        }

    private:
        QStringList& m_events;
    };

    FakeClock clock{1'800'000'000};
    FakeLive live;
    QStringList events;
    // Keeps a reference to events, which is therefore declared above it.
    Host host{events};
    FakeRulesHost rulesHost{&live};
    std::unique_ptr<customAlert> engine;
    std::unique_ptr<SkyloomRulesController> rules;
};

// A temperature rule that is true at 1.0 and false at 3.0 and 5.0, with mails for both the trigger
// and the clear.
AlertRule frost(qint64 clearMinutes = 120)
{
    AlertRule r = rule(QStringLiteral("Frost"), kTemperatureRow, 5, QStringLiteral("2"));
    r.emailCheckBox = true;
    r.emailClearCheckBox = true;
    r.alertClearMinutes = clearMinutes;
    return r;
}

} // namespace

TEST_F(CustomAlertTest, OneTriggerForATrueSpellAndClearAfterTheClearTime)
{
    LogCapture log;
    add(frost());
    live.set(0, 1.0);
    pass(5);
    EXPECT_EQ(count("notify ***Custom Alert 'Frost' Triggered***"), 1);
    EXPECT_EQ(count("mail Frost"), 1);
    EXPECT_EQ(log.count("***Custom Alert 'Frost' Triggered***"), 1);
    EXPECT_EQ(engine->counters(), QVector<qint64>{0});

    // 120 minutes of false passes from a counter of 0: clears on pass 3601.
    live.set(0, 5.0);
    // 120 minutes × 60 s / 2 s = 3600 passes. The counter has to go beyond that number, so this
    // many false passes do not clear yet.
    pass(3600);
    EXPECT_EQ(count("clear mail Frost"), 0);
    pass(1);
    EXPECT_EQ(count("clear mail Frost"), 1);
    EXPECT_EQ(count("notify ***Custom Alert 'Frost' Cleared***"), 1);
    pass(10);
    EXPECT_EQ(count("clear mail Frost"), 1);
}

TEST_F(CustomAlertTest, ClearMinutesZeroClearsAtTheFirstFalsePass)
{
    add(frost(0));
    live.set(0, 1.0);
    pass();
    live.set(0, 3.0);
    // The limit is 0 passes, so the first false pass already exceeds it.
    pass();
    EXPECT_EQ(count("clear mail Frost"), 1);
}

TEST_F(CustomAlertTest, LongClearTimesDoNotWrapAround)
{
    // 100 million minutes are 3 billion passes: more than 32 bits hold.
    add(frost(100'000'000));
    live.set(0, 1.0);
    pass();
    live.set(0, 3.0);
    // 100,000,000 × 30 = 3,000,000,000 passes. In a signed 32-bit number this would wrap to about
    // -1.29 billion, and the first false pass would clear.
    pass(3);
    EXPECT_EQ(count("clear mail Frost"), 0);
}

TEST_F(CustomAlertTest, TriggeredRuleDoesNotFireAgainAfterARestart)
{
    add(frost());
    live.set(0, 1.0);
    pass();
    ASSERT_EQ(count("mail Frost"), 1);
    // No save of its own: the pass saved the flag.
    start();
    // The new engine remembers nothing of the first mail; only the flag read back from the file
    // keeps the rule quiet while the value is still 1.0.
    ASSERT_TRUE(rules->getRulesArray()[0].alertIsTriggered1);
    pass(3);
    EXPECT_EQ(count("mail Frost"), 1);
}

TEST_F(CustomAlertTest, FlagsReachTheFileAtMostOnceAMinute)
{
    add(frost());
    AlertRule wet = rule(QStringLiteral("Wet"), 0, 0, QStringLiteral("rain"));
    add(wet);
    // Reads the file anew on each call, so it shows what was saved and not what the rules hold in
    // memory. A missing row reads as false.
    auto flagInFile = [](int i) {
        return PropertyList::readFile(SkyloomRulesController::rulesFilePath())
            .toList()
            .value(i)
            .toMap()
            .value("alertIsTriggered1")
            .toBool();
    };
    live.set(0, 1.0);
    pass();
    EXPECT_TRUE(flagInFile(0));
    live.conditions = QStringLiteral("Light rain");
    pass(5);                      // 10 seconds later
    EXPECT_FALSE(flagInFile(1));
    // No rule triggers anew after this; the pass below writes the flag that has been waiting since
    // the last save.
    clock.advance(60);
    pass();
    EXPECT_TRUE(flagInFile(1));
}

TEST_F(CustomAlertTest, OutageNeverFiresARiseRule)
{
    // "Rises more than 5 in an hour" with the value now and an hour ago
    // invalid, then only the hour ago.
    add(rule(QStringLiteral("Jump"), kTemperatureRow, 6, QStringLiteral("5")));
    // With either side unknown there is no rise to compare, so the rule stays false. Only the last
    // readings give one: 20 - 10 = 10, more than 5.
    live.set(0, RuleTestValues::kUnknown, RuleTestValues::kUnknown);
    pass();
    live.set(0, 20.0, RuleTestValues::kUnknown);
    pass();
    EXPECT_TRUE(events.isEmpty());
    live.set(0, 20.0, 10.0);
    pass();
    EXPECT_EQ(count("notify ***Custom Alert 'Jump' Triggered***"), 1);
}

TEST_F(CustomAlertTest, EachQuantityIsReadOncePerPass)
{
    // The rules alternate between two rows, 25 on each, so one pass needs two reads and not 50.
    for (int i = 0; i < 50; ++i)
        rules->appendRule(rule(QStringLiteral("R%1").arg(i), kTemperatureRow + i % 2, 4, QStringLiteral("100")));
    // Set to zero after the rules are added, so that only the pass is counted.
    live.reads = 0;
    pass();
    EXPECT_EQ(live.reads.load(), 2);
}

TEST_F(CustomAlertTest, CountersFollowTheRulesAfterADelete)
{
    add(frost());
    add(rule(QStringLiteral("Warm"), kTemperatureRow, 4, QStringLiteral("0")));
    live.set(0, 1.0);
    pass();
    // The engine is not told of the new number of rules; the next pass has to shrink its counters
    // from two to one by itself.
    ASSERT_TRUE(rules->removeRule(0));   // no setNumberOfRules
    pass();
    EXPECT_EQ(engine->counters().size(), 1);
}

// An older rules file's "today's rain below 1" on a WeatherLink Live, whose
// own daily-rain channel is 7 and whose new menu row 8 is the wind direction
// (channel 10): the rule follows the rain, never the wind.
TEST_F(CustomAlertTest, AnOlderDailyRainRuleWatchesTheStationsDailyRain)
{
    QFile::remove(SkyloomRulesController::rulesFilePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SKYLOOM_TEST_FIXTURES "/alerts/older-rules-dry-day.plist"),
                            SkyloomRulesController::olderRulesFilePath()));
    // The position in the list is the channel: channel 7 gets type 10 and channel 10 gets type 7.
    // The types are set before start(), where the older file is taken over.
    live.setTypes({1, 12, 14, 13, 2, 4, 9, 10, 11, 5, 7, 8, 3, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    start();
    ASSERT_EQ(rules->getRulesArrayCount(), 1);
    // Rain of 4.2 is not below 1 but a wind direction of 0 is, so a rule that watched the wind
    // would fire here. The second pair of readings turns this round.
    live.set(7, 4.2);  // a wet day, the wind from the north
    live.set(10, 0);
    pass(3);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    live.set(7, 0);  // a dry day, the wind from the south
    live.set(10, 180);
    pass();
    EXPECT_EQ(count("notify ***Custom Alert 'Dry day' Triggered***"), 1);
}

TEST_F(CustomAlertTest, AnEditDuringTheReadsDropsThePass)
{
    add(frost());
    live.set(0, 1.0);
    bool edited = false;
    // Adds a rule from inside the pass, at its first read, and only once so that the next pass can
    // finish. The readings were being gathered for the old rules, so that first pass may not
    // trigger anything.
    live.onRead = [&](qint64) {
        if (!edited) {
            edited = true;
            rules->appendRule(rule(QStringLiteral("New"), 0, 0, QStringLiteral("x")));
        }
    };
    pass();
    EXPECT_TRUE(events.isEmpty());
    pass();
    EXPECT_EQ(count("mail Frost"), 1);
}

TEST_F(CustomAlertTest, MainThreadSaveDoesNotWaitForSlowReads)
{
    add(frost());
    std::atomic<bool> reading{false};
    // reading is true only while the one-second read sleeps, which tells the main thread that it
    // is still inside the pass.
    live.onRead = [&](qint64) {
        reading = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        reading = false;
    };
    std::thread alerts([&] { engine->checkRules(QString()); });
    while (!reading)
        std::this_thread::yield();
    QElapsedTimer t;
    t.start();
    // EXPECT rather than ASSERT while the thread runs: returning early would destroy a joinable
    // std::thread, which ends the program.
    EXPECT_TRUE(rules->saveRulesArrayNoCountChange());
    rules->appendRule(frost());
    EXPECT_EQ(rules->getRulesArrayCount(), 2);
    const qint64 ms = t.elapsed();
    // Everything above finished while the pass was still inside its read.
    EXPECT_TRUE(reading.load()) << ms << " ms";
    alerts.join();
    std::printf("main-thread save and edit during a 1 s read: %lld ms\n", static_cast<long long>(ms));
}

TEST_F(CustomAlertTest, PassesSavesAndReadersRunTogether)
{
    // Clear times alternate between 0 and 1 minute, so half the rules can clear at the first false
    // pass.
    for (int i = 0; i < 20; ++i)
        rules->appendRule(frost(i % 2));
    std::atomic<bool> stop{false};
    std::thread alerts([&] {
        double v = 0;
        while (!stop) {
            live.set(0, v);
            // The value runs 0, 1, 2, 3, 4 and back to 0, so the rules turn true and false again
            // and again and their flags keep changing.
            v = v > 3 ? 0 : v + 1;
            engine->checkRules(QString());
        }
    });
    std::thread reader([&] {
        while (!stop)
            for (const AlertRule& r : rules->getRulesArray())
                (void)r.alertIsTriggered1;
    });
    // None of these three calls adds or removes a rule, so the count must still be 20 after all
    // the overlapping work.
    for (int i = 0; i < 30; ++i) {
        rules->saveRulesArray();
        rules->replaceRule(0, frost());
        rules->clearAllAlerts();
    }
    // Both loops end only on this flag, so it is set before the joins.
    stop = true;
    alerts.join();
    reader.join();
    EXPECT_EQ(rules->getRulesArrayCount(), 20);
}
