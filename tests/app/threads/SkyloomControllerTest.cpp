#include <gtest/gtest.h>

#include <QList>

#include <thread>

#include "app/QuitStepsAdapter.h"
#include "mail/MailManager.h"
#include "platform/Settings.h"
#include "platform/ThreadMessageId.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

// A controller whose workers are stand-ins that send their hellos.
struct WorkersFixture : ::testing::Test, ControllerFixture
{
    QList<WorkerRole> launched;
    std::atomic<int> live{0};
    QHash<int, int> helloOf;

    void registerStandIn(WorkerRole role, int hello)
    {
        // The role's factory, run at each launch. Registering a role again replaces its factory,
        // which the start-up test relies on for Wunderground. A hello of 0 sends nothing, so such
        // a worker does not move the chain on.
        controller->registerWorker(role, [this, role, hello](SkyloomController&) {
            launched << role;
            return std::make_unique<StandInWorker>(hello, &live);
        });
    }
    // The cast holds only for roles whose factory makes a StandInWorker. A relaunch puts another
    // object in the role, so fetch the pointer again rather than keeping it.
    StandInWorker* standIn(WorkerRole role) const { return static_cast<StandInWorker*>(controller->worker(role)); }
    int launchesOf(WorkerRole role) const { return int(launched.count(role)); }
};

const QList<WorkerRole> kChain = {
    WorkerRole::ImageFetcher1, WorkerRole::ImageFetcher2, WorkerRole::ImageFetcher3, WorkerRole::Wunderground,
    WorkerRole::CWOP, WorkerRole::CustomWebPages, WorkerRole::FTP1, WorkerRole::FTP2,
    WorkerRole::CustomCGI, WorkerRole::Alerts, WorkerRole::SimpleWebPages,
};

} // namespace

TEST_F(WorkersFixture, StartUpChainStartsEachWorkerAfterThePreviousHello)
{
    // The three fetchers share one hello number, so it does not tell which of them sent it; the
    // FTP threads add their index to theirs, giving base, base + 1 and base + 2.
    registerStandIn(WorkerRole::ImageFetcher1, kIFThreadHello);
    registerStandIn(WorkerRole::ImageFetcher2, kIFThreadHello);
    registerStandIn(WorkerRole::ImageFetcher3, kIFThreadHello);
    registerStandIn(WorkerRole::Wunderground, kWundergroundThreadHello);
    registerStandIn(WorkerRole::CWOP, kCWOPThreadHello);
    registerStandIn(WorkerRole::CustomWebPages, kCustomWebThreadHello);
    registerStandIn(WorkerRole::FTP1, kFTPThreadHello);
    registerStandIn(WorkerRole::FTP2, kFTPThreadHello + 1);
    registerStandIn(WorkerRole::FTP3, kFTPThreadHello + 2);
    registerStandIn(WorkerRole::CustomCGI, kCustomCGIThreadHello);
    registerStandIn(WorkerRole::Alerts, kAlertsThreadHello);
    registerStandIn(WorkerRole::SimpleWebPages, kSimpleWebThreadHello);
    bool fetchersReadyAtWunderground = false;
    controller->registerWorker(WorkerRole::Wunderground, [this, &fetchersReadyAtWunderground](SkyloomController& c) {
        launched << WorkerRole::Wunderground;
        // Looked at in the moment of the launch: all three ports must be known by then, so
        // Wunderground has to wait for the third imagery hello and not just the first.
        fetchersReadyAtWunderground = !c.getIFThreadPort(0).isNull() && !c.getIFThreadPort(1).isNull()
            && !c.getIFThreadPort(2).isNull();
        return std::make_unique<StandInWorker>(kWundergroundThreadHello, &live);
    });

    controller->launchWatchdog();
    controller->number_of_ftp_threads = 2;
    controller->launchImageFetchers();
    ASSERT_TRUE(waitFor([&]() { return controller->canSkyloomSpeakNow(); }));

    EXPECT_EQ(launched, kChain);
    EXPECT_EQ(launchesOf(WorkerRole::FTP3), 0);
    EXPECT_TRUE(fetchersReadyAtWunderground);
    EXPECT_TRUE(log.contains(QStringLiteral("Initialisation complete...")));
    // The alerts hello armed the first sample 10 s later.
    const TimeBaseTimer* first = timer(TimeBaseManager::initial_fetch_timer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->interval(), 10.0);
    EXPECT_TRUE(TimeBaseManager::sharedInstance().runState());

    // A fourth imagery hello changes nothing.
    const PortRef third = controller->getIFThreadPort(2);
    MessagePort stray;
    controller->handlePortMessage(PortMessage{kIFThreadHello, {}, stray.ref()});
    EXPECT_EQ(controller->getIFThreadPort(2), third);
    // Indexes outside 0 to 2 answer with a null port, here one above the range and one below it.
    EXPECT_TRUE(controller->getIFThreadPort(3).isNull());
    EXPECT_TRUE(controller->getIFThreadPort(-1).isNull());
    EXPECT_EQ(launchesOf(WorkerRole::Wunderground), 1);
}

TEST_F(WorkersFixture, ImageryPortsFillInArrivalOrder)
{
    controller->launchWatchdog();
    MessagePort a, b, c;
    for (MessagePort* p : {&b, &c, &a})
        controller->handlePortMessage(PortMessage{kIFThreadHello, {}, p->ref()});
    // The hellos came in as b, c, a, and slots 0, 1 and 2 follow that order. handlePortMessage()
    // is called directly, so there is nothing to wait for.
    EXPECT_EQ(controller->getIFThreadPort(0), b.ref());
    EXPECT_EQ(controller->getIFThreadPort(1), c.ref());
    EXPECT_EQ(controller->getIFThreadPort(2), a.ref());
}

TEST_F(WorkersFixture, ChainPassesRolesWithoutWorkers)
{
    registerStandIn(WorkerRole::CWOP, kCWOPThreadHello);
    registerStandIn(WorkerRole::Alerts, kAlertsThreadHello);
    controller->launchWatchdog();
    // The chain enters at the image fetchers, none of which is registered here, and has to find
    // its way past them and the other empty roles to CWOP and then to Alerts.
    controller->launchImageFetchers();
    ASSERT_TRUE(waitFor([&]() { return controller->canSkyloomSpeakNow(); }));
    EXPECT_EQ(launched, (QList<WorkerRole>{WorkerRole::CWOP, WorkerRole::Alerts}));
    EXPECT_TRUE(log.contains(
        QStringLiteral("***Running with no weather station - data will not update but Skyloom will otherwise run "
                       "normally***")));
}

TEST_F(WorkersFixture, SilentCWOPThreadIsRelaunchedThenReported)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("sendAdminEmail"));
    Defaults::sharedInstance().setObject(QStringLiteral("admin@example.org"), QStringLiteral("Email1"));
    registerStandIn(WorkerRole::CWOP, kCWOPThreadHello);
    registerStandIn(WorkerRole::CustomWebPages, kCustomWebThreadHello);
    controller->registerWorker(WorkerRole::Alerts, nullptr);   // the health check watches CWOP alone here
    controller->launchWatchdog();
    controller->launchCWOPUpdateThread();
    ASSERT_TRUE(waitFor([&]() { return launchesOf(WorkerRole::CustomWebPages) == 1; }));

    // One row for each check, 900 seconds apart. The start counts as a sign of life for the first
    // check only, so the count goes 0, 1, 2, 3, 4; the log and the mail begin with the third
    // relaunch, and the fourth has the follow-up wording.
    struct Check
    {
        QStringList logged;
        int restartCount;
    } checks[] = {
        {{}, 0},  // healthy since start: only cleared
        {{}, 1},  // silent: relaunched without a word
        {{}, 2},
        {{QStringLiteral("***************************"),
          QStringLiteral("CWOP driver appears to have stopped. Restarting it."),
          QStringLiteral("Admin alert sent to email address 1.")},
         3},
        {{QStringLiteral("CWOP driver did NOT restart! Trying again."),
          QStringLiteral("Admin alert sent to email address 1.")},
         4},
    };
    int round = 0;
    // What the health check says (the start-up chain, which goes on beside
    // it, may finish meanwhile and say so too).
    auto healthLines = [&] {
        QStringList out;
        for (const QString& line : log)
            if (!line.startsWith(QStringLiteral("Initialisation complete"))
                && !line.startsWith(QStringLiteral("***WARNING*** Was not able to prevent"))
                && !line.startsWith(QStringLiteral("***Running with no weather station")))
                out << line;
        return out;
    };
    for (const Check& check : checks) {
        log.clear();
        timers.advance(900.0);
        EXPECT_EQ(healthLines(), check.logged) << "check " << round;
        EXPECT_EQ(controller->CWOP_restart_count, check.restartCount) << "check " << round;
        // The new thread's hello fills the port but does not bring the count back to 0; the alive
        // message sent further down does. Waiting here makes each round start with the replacement
        // in place.
        ASSERT_TRUE(waitFor([&]() { return !controller->workerPort(WorkerRole::CWOP).isNull(); }));
        ++round;
    }
    EXPECT_EQ(mailSubjects, (QStringList{QStringLiteral("Skyloom Admin Alert (CWOP hung)"),
                                         QStringLiteral("Skyloom Admin Alert (CWOP hung) Follow up.")}));
    // Relaunched threads never continue the start-up chain, and every
    // replaced thread has been quit and joined.
    EXPECT_EQ(launchesOf(WorkerRole::CWOP), 5);
    EXPECT_EQ(launchesOf(WorkerRole::CustomWebPages), 1);
    ASSERT_TRUE(waitFor([&]() { return live == 2; }));

    log.clear();
    standIn(WorkerRole::CWOP)->sendFromOwnThread(kCWOPThreadAlive);
    ASSERT_TRUE(waitFor([&]() { return controller->CWOP_ok; }));
    EXPECT_EQ(healthLines(), (QStringList{QStringLiteral("CWOP restarted."), QStringLiteral("Admin alert sent to email address 1."),
                                QStringLiteral("***************************")}));
    EXPECT_EQ(controller->CWOP_restart_count, 0);
}

TEST_F(WorkersFixture, ReplacedWorkersLateMessagesAreIgnored)
{
    registerStandIn(WorkerRole::Wunderground, kWundergroundThreadHello);
    registerStandIn(WorkerRole::CWOP, kCWOPThreadHello);
    controller->launchWatchdog();
    controller->launchWundergroundUpdateThread();
    ASSERT_TRUE(waitFor([&]() { return launchesOf(WorkerRole::CWOP) == 1; }));
    const PortRef oldPort = controller->workerPort(WorkerRole::Wunderground);

    controller->wunderground_ok = false;
    controller->checkThreads();
    EXPECT_TRUE(controller->wunderground_restarting);
    ASSERT_TRUE(waitFor([&]() { return !controller->workerPort(WorkerRole::Wunderground).isNull(); }));

    // The old object's alive, sent before it was replaced, arrives late.
    controller->getMainThreadPort().send(kWundergroundThreadAlive, {}, oldPort);
    // This pass over the event queue delivers the message; the flags stay as they were because its
    // sender is the old port. The same message from the current worker, further down, is what ends
    // the restart.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->wunderground_ok);
    EXPECT_TRUE(controller->wunderground_restarting);
    EXPECT_EQ(launchesOf(WorkerRole::CWOP), 1);

    standIn(WorkerRole::Wunderground)->sendFromOwnThread(kWundergroundThreadAlive);
    ASSERT_TRUE(waitFor([&]() { return controller->wunderground_ok; }));
    EXPECT_TRUE(log.contains(QStringLiteral("Wunderground restarted.")));
    EXPECT_EQ(launchesOf(WorkerRole::CWOP), 1);
}

TEST_F(WorkersFixture, EveryThreadIsJoinedWhenTheControllerGoes)
{
    // The hello from StatsManager is what launches DailyMovieController; the other two send none,
    // so the chain rests there with three workers alive.
    registerStandIn(WorkerRole::StatsManager, kStatsThreadHello);
    registerStandIn(WorkerRole::DailyMovieController, 0);
    registerStandIn(WorkerRole::Backup, 0);
    controller->launchWatchdog();
    controller->launchBackupThread();
    controller->launchStatsManagerThread();
    ASSERT_TRUE(waitFor([&]() { return launchesOf(WorkerRole::DailyMovieController) == 1; }));
    EXPECT_EQ(live, 3);
    controller.reset();
    // Read without waitFor(): the workers must already be gone when the controller's destructor
    // returns.
    EXPECT_EQ(live, 0);
}

TEST_F(WorkersFixture, RunStatesReachTheWorkers)
{
    // No hellos, so the chain stays still and each worker is there only because it is launched by
    // name below.
    for (WorkerRole role : {WorkerRole::Wunderground, WorkerRole::CWOP, WorkerRole::CustomCGI, WorkerRole::Alerts,
                            WorkerRole::FTP1})
        registerStandIn(role, 0);
    controller->launchWatchdog();
    controller->launchWundergroundUpdateThread();
    controller->launchCWOPUpdateThread();
    controller->launchCustomCGIThread();
    controller->launchAlertsThread();
    controller->launchFTPThread1();
    int syntheticSaves = 0;
    struct CountedSaves final : QuitStepsAdapter
    {
        int& saves;
        CountedSaves(SkyloomController& c, int& count) : QuitStepsAdapter(c), saves(count) {}
        void syntheticChannelsPerformQuit() override { ++saves; }
    };
    controller->setQuitSteps(std::make_unique<CountedSaves>(*controller, syntheticSaves));
    QStringList opened;
    struct RecordedOpens final : CapturedServices
    {
        QStringList& opened;
        RecordedOpens(SkyloomController& c, ControllerFixture& f, QStringList& list)
            : CapturedServices(c, f), opened(list) {}
        bool openDocument(const QString& path) override
        {
            opened << path;
            return true;
        }
    };
    controller->setServices(std::make_unique<RecordedOpens>(*controller, *this, opened));

    controller->runAll(true);
    // Workers are told in two ways: setRunState() sets runState, as for CWOP, while run() and
    // stop() set running, as for Alerts and FTP1.
    EXPECT_TRUE(standIn(WorkerRole::CWOP)->runState);
    EXPECT_TRUE(standIn(WorkerRole::Alerts)->running);
    EXPECT_TRUE(standIn(WorkerRole::FTP1)->running);
    EXPECT_TRUE(TimeBaseManager::sharedInstance().runState());
    controller->stopAll(true);
    EXPECT_FALSE(standIn(WorkerRole::Wunderground)->runState);
    EXPECT_FALSE(standIn(WorkerRole::CustomCGI)->runState);
    EXPECT_FALSE(standIn(WorkerRole::Alerts)->running);
    EXPECT_FALSE(TimeBaseManager::sharedInstance().runState());
    EXPECT_EQ(syntheticSaves, 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("Skyloom processes have been started."),
                                QStringLiteral("Skyloom processes have been halted.")}));

    Defaults::sharedInstance().setObject(QStringLiteral("/tmp/start.sh"), QStringLiteral("startUpScriptPath"));
    controller->startAllThreads();
    EXPECT_TRUE(standIn(WorkerRole::CWOP)->runState);
    EXPECT_TRUE(standIn(WorkerRole::Alerts)->running);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/start.sh")});
}

// A clock that moves one second each time it is read.
class SteppingClock : public Clock
{
public:
    // Moves itself, so a loop that compares readings against a limit runs out of time after a few
    // reads, with no real waiting. The counter is mutable because now() is const.
    double now() const override { return m_now += 1.0; }

private:
    mutable double m_now = 0;
};

TEST_F(WorkersFixture, StopAllThreadsWaitsAtMostFiveSecondsForAnEvaluation)
{
    registerStandIn(WorkerRole::Alerts, 0);
    controller->launchWatchdog();
    controller->launchAlertsThread();
    StandInWorker* alerts = standIn(WorkerRole::Alerts);
    alerts->running = true;
    // Nothing clears busy in this test, so is_running() keeps answering true and only the time
    // limit can end the wait.
    alerts->busy = true;
    SteppingClock stepping;
    // The fixture's clock stands still unless a test moves it, so the limit would not be reached
    // on it. It is put back before stepping goes out of scope.
    Clock::setCurrent(&stepping);
    controller->stopAllThreads();  // returns once five seconds have passed on the clock
    Clock::setCurrent(&clock);
    EXPECT_FALSE(alerts->running);
}

// Whether location 1 is in use is read by the history graphs at each drawing
// and by the plug-ins' threads: the controller keeps it from the settings'
// changes, whichever thread writes them.
TEST_F(WorkersFixture, LocationOneInUseFollowsItsSetting)
{
    Settings::Location1InUse.set(false);
    EXPECT_FALSE(controller->location1InUse());
    EXPECT_FALSE(controller->isLocationInUse(0));
    EXPECT_EQ(controller->getOldestindex(), 0);
    // The thread is joined and no events are processed before the check, so the new value must
    // have reached the controller by the time set() returns.
    std::thread([] { Settings::Location1InUse.set(true); }).join();
    EXPECT_TRUE(controller->location1InUse());
    EXPECT_TRUE(controller->isLocationInUse(0));
    Settings::Location1InUse.set(false);
    controller.reset();
    Settings::Location1InUse.set(true);  // nothing left to keep it
}

// A custom alerts thread that falls silent may be stuck in a mail send: it is
// relaunched on a fresh mail service, which also carries the admin alert.
TEST_F(WorkersFixture, ASilentAlertsThreadIsRelaunchedOnAFreshMailService)
{
    registerStandIn(WorkerRole::Alerts, kAlertsThreadHello);
    controller->launchWatchdog();
    controller->launchAlertsThread();
    ASSERT_TRUE(waitFor([&]() { return launchesOf(WorkerRole::Alerts) == 1; }));
    // Kept only to compare addresses; after the relaunch the service behind it may be gone.
    const MailManager* before = &MailManager::sharedInstance();
    timers.advance(900.0);  // healthy since start: only cleared
    EXPECT_EQ(&MailManager::sharedInstance(), before);
    timers.advance(900.0);  // silent
    // Unlike CWOP, whose first two relaunches leave no log line, this one is reported at once.
    EXPECT_TRUE(log.contains(QStringLiteral("Custom alerts thread appears to have stopped. Restarting it.")));
    EXPECT_NE(&MailManager::sharedInstance(), before);
    EXPECT_EQ(launchesOf(WorkerRole::Alerts), 2);
}
