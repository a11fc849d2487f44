// The alerts thread's timers and messages, with hand-fired timers.
#include <gtest/gtest.h>

#include "AlertsTestSupport.h"
#include "alerts/AlertsThread.h"
#include "app/threads/ThreadsTestSupport.h"
#include "platform/MessagePort.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"

using namespace alertstest;

namespace {

// Runs an AlertsThread on a real worker thread while a fake clock and hand-fired timers decide how
// much time has passed. start() builds the worker with a Host that answers the two switches and
// counts the passes, then waits for the hello message. A test then calls run(), waits for canRun()
// and advances the timers, and compares the counters with the passes due by that moment.
class AlertsThreadTest : public ::testing::Test
{
protected:
    // The station and location switches, counting the passes.
    class Host final : public AlertsHost
    {
    public:
        explicit Host(AlertsThreadTest& test) : t(test) {}
        bool haveStation() override { return t.station.load(); }
        bool locationInUse() override { return t.inUse.load(); }
        void checkRules(const QString&) override { ++t.rulePasses; }
        void rainBucket(const WeatherSample&) override { ++t.bucketPasses; }

    private:
        AlertsThreadTest& t;
    };

    void SetUp() override
    {
        // The clock and the timer factory are global, so they are installed before start() makes
        // the thread.
        Clock::setCurrent(&clock);
        Timers::setFactory(timers.factory());
    }
    void TearDown() override
    {
        // The thread goes first, while the timer factory and the clock are still installed.
        thread.reset();
        Timers::setFactory(nullptr);
        Clock::setCurrent(nullptr);
    }
    void start()
    {
        auto worker = std::make_unique<AlertsThread>(std::make_unique<Host>(*this));
        // A borrowed pointer: ownership moves into the WorkerThread on the next line, so alerts is
        // valid only until thread.reset().
        alerts = worker.get();
        thread = std::make_unique<WorkerThread>(std::move(worker), QStringLiteral("alerts"));
        thread->start(port.ref());
        ASSERT_TRUE(waitFor([&] { return messages.contains(kAlertsThreadHello); }));
    }
    bool logged(const QString& line) { return waitFor([&] { return log.count(line) > 0; }); }

    FakeClock clock{1'700'000'000};
    ManualTimers timers{clock};
    LogCapture log;
    QList<int> messages;
    MessagePort port{[this](const PortMessage& m) { messages << m.msgid; }};
    std::unique_ptr<WorkerThread> thread;
    AlertsThread* alerts = nullptr;
    // Atomic, because the test changes the switches while the alerts thread may be reading them
    // through Host.
    std::atomic<bool> station{true}, inUse{true};
    int rulePasses = 0, bucketPasses = 0;
};

const QString kNowRunning = QStringLiteral("Custom alerts now running.");
const QString kResetting = QStringLiteral("Custom alerts resetting as result of edit");

} // namespace

TEST_F(AlertsThreadTest, WaitsUntilRunThenPassesEveryTwoSeconds)
{
    start();
    timers.advance(118);
    EXPECT_TRUE(waitFor([&] { return messages.contains(kAlertsThreadAlive); }));
    // This brings the time to 118 + 2 + 10 + 10 = 140 s, still without a pass because run() has
    // not been called.
    timers.advance(2 + 10 + 10);   // the first check at 120 s, then 10 s re-checks
    EXPECT_EQ(rulePasses, 0);

    alerts->run();
    ASSERT_TRUE(waitFor([&] { return alerts->canRun(); }));
    // Counted from run(), 29 seconds bring nothing and the 30th brings the first pass.
    timers.advance(29);
    EXPECT_EQ(rulePasses, 0);
    timers.advance(1);
    EXPECT_EQ(rulePasses, 1);
    EXPECT_EQ(log.count(kNowRunning), 1);
    // Passes are two seconds apart, so four seconds add two: 1 + 2 = 3, each with its rain bucket
    // pass.
    timers.advance(4);
    EXPECT_EQ(rulePasses, 3);
    EXPECT_EQ(bucketPasses, 3);

    alerts->stop();
    timers.advance(2);   // this pass only re-arms the 10-second check
    timers.advance(20);
    EXPECT_EQ(rulePasses, 3);
}

TEST_F(AlertsThreadTest, LockOutHoldsChecksForAMinute)
{
    start();
    alerts->run();
    ASSERT_TRUE(waitFor([&] { return alerts->canRun(); }));
    timers.advance(30);
    ASSERT_EQ(rulePasses, 1);
    alerts->lockOutForSomeTime();
    // The log line shows that the lock-out has been taken up; moving the time before that could
    // let an ordinary pass through.
    ASSERT_TRUE(logged(kResetting));
    timers.advance(59);
    EXPECT_EQ(rulePasses, 1);
    timers.advance(1);
    EXPECT_EQ(rulePasses, 2);
    EXPECT_EQ(log.count(kNowRunning), 2);
}

TEST_F(AlertsThreadTest, OnlyTheRainBucketWithoutTheLocationAndNothingWithoutAStation)
{
    inUse = false;
    start();
    alerts->run();
    ASSERT_TRUE(waitFor([&] { return alerts->canRun(); }));
    // Passes fall at 30, 32 and 34 s, so the bucket is checked three times and the rules not once.
    timers.advance(34);
    EXPECT_EQ(rulePasses, 0);
    EXPECT_EQ(bucketPasses, 3);

    station = false;
    timers.advance(2);
    timers.advance(100);   // idle: nothing re-armed
    EXPECT_EQ(bucketPasses, 3);
    EXPECT_EQ(timers.activeCount(), 1);   // the alive timer
}
