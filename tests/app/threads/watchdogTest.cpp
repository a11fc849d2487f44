/*
 * Checks the watchdog's count of bad ticks: a tick is good only if both kinds of kick came since
 * the previous one, and the ninth bad tick in a row ends the program when "kicker" is on. Most
 * tests feed kicks and ticks by hand to a watchdog of their own, with a terminator that only
 * counts. The last one launches the controller's watchdog and looks at its timers and port.
 */
#include <gtest/gtest.h>

#include "platform/ThreadMessageId.h"
#include "app/watchdog.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

class TestWatchdog : public watchdog
{
public:
    using watchdog::watchdog;
    // Delivers the message directly on the test's thread, without a port, so the kick has
    // registered before the tick that follows.
    void kick(int msgid) { handlePortMessage(PortMessage{msgid, {}, PortRef()}); }
};

struct WatchdogFixture : ::testing::Test, ControllerFixture
{
    TestWatchdog dog{controller.get()};
    int terminations = 0;

    WatchdogFixture()
    {
        // Replaces the real ending of the program, which would take the test process with it.
        dog.setTerminator([this]() { ++terminations; });
        Defaults::sharedInstance().setObject(QStringLiteral("admin@example.org"), QStringLiteral("Email1"));
    }
    // One 300-second window: which kicks came, then the tick.
    void window(bool kick, bool update)
    {
        if (kick)
            dog.kick(kWatchdogKick);
        if (update)
            dog.kick(kWatchdogKickUpdate);
        dog.watchDogTick();
    }
};

} // namespace

TEST_F(WatchdogFixture, NinthBadTickEndsTheProgramWithKickerOn)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("kicker"));
    Defaults::sharedInstance().setBool(true, QStringLiteral("sendAdminEmail"));
    window(true, true);
    // Only the 30-second kicks: no sample is being stored.
    for (int i = 0; i < 8; ++i)
        window(true, false);
    EXPECT_EQ(dog.tickCount(), 8);
    EXPECT_EQ(terminations, 0);
    // The good window left the count at 0 and eight bad ones raised it to 8, so this is the ninth.
    window(true, false);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(mailSubjects, QStringList{QStringLiteral("Skyloom Admin Alert (Watchdog)")});
    EXPECT_EQ(mailBodies, QStringList{QStringLiteral(
                              "Skyloom watchdog: Skyloom appears to have hung; rebooting as a precautionary measure.")});
}

TEST_F(WatchdogFixture, WithKickerOffTheCountRisesAndAGoodTickResetsIt)
{
    Defaults::sharedInstance().setBool(false, QStringLiteral("kicker"));
    // Alternates between the update kick alone and no kick at all; both must count as bad. Twelve
    // ticks go well past the limit of nine.
    for (int i = 0; i < 12; ++i)
        window(false, i % 2 == 0);
    EXPECT_EQ(dog.tickCount(), 12);
    EXPECT_EQ(terminations, 0);
    window(true, true);
    EXPECT_EQ(dog.tickCount(), 0);
}

TEST_F(WatchdogFixture, ArchiveDownloadCountsAsBothKicks)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("kicker"));
    Defaults::sharedInstance().setBool(false, QStringLiteral("sendAdminEmail"));
    for (int i = 0; i < 20; ++i) {
        // Repeated in every window, because each tick needs fresh kicks.
        dog.downloadKick();
        dog.watchDogTick();
    }
    EXPECT_EQ(dog.tickCount(), 0);
    for (int i = 0; i < 9; ++i)
        window(false, true);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(mailSubjects.isEmpty());
}

TEST_F(WatchdogFixture, KicksReachTheWatchdogThreadThroughItsPort)
{
    controller->launchWatchdog();
    // The kick timer is absent until the launched watchdog has reported in, hence the wait before
    // its interval is read.
    ASSERT_TRUE(waitFor([&]() { return timer(TimeBaseManager::WDKickTimer) != nullptr; }));
    EXPECT_EQ(timer(TimeBaseManager::WDKickTimer)->interval(), 30.0);
    EXPECT_EQ(timer(TimeBaseManager::minuteTimer)->interval(), 60.0);
    EXPECT_TRUE(controller->workerPort(WorkerRole::Watchdog).isOpen());
}
