#include <gtest/gtest.h>

#include <QLabel>

#include <thread>

#include "app/PortTargetsAdapter.h"
#include "app/threads/ThreadsTestSupport.h"
#include "platform/ThreadMessageId.h"
#include "prefs/MyPrefsController.h"
#include "remote/uploads/UploadHost.h"
#include "remote/uploads/UploadService.h"
#include "remote/uploads/UploadWorker.h"
#include "remote/uploads/customcgi/CustomCGIThread.h"

namespace {

struct UploadStatesFixture : ::testing::Test, ControllerFixture
{
    std::atomic<int> live{0};

    // The cast is unchecked, so it holds only for roles whose registered factory makes a
    // StandInWorker.
    StandInWorker* standIn(WorkerRole role) const { return static_cast<StandInWorker*>(controller->worker(role)); }
    // Launches a stand-in for `role` and waits for its hello.
    void launchStandIn(WorkerRole role, int hello)
    {
        // The health check's replacement is expected to come from this factory too, which is why
        // replace() can treat the new worker as a StandInWorker.
        controller->registerWorker(role, [this, hello](SkyloomController&) {
            return std::make_unique<StandInWorker>(hello, &live);
        });
        controller->launchWatchdog();
        // Every role other than Wunderground launches CWOP, so only these two roles may be passed.
        if (role == WorkerRole::Wunderground)
            controller->launchWundergroundUpdateThread();
        else
            controller->launchCWOPUpdateThread();
        // A failed assertion leaves this helper only; the calling test carries on.
        ASSERT_TRUE(waitFor([&] { return !controller->workerPort(role).isNull(); }));
    }
    // The health check replaces the silent worker of `role`.
    StandInWorker* replace(WorkerRole role)
    {
        // Kept only for comparison with the new worker; it is not dereferenced afterwards.
        StandInWorker* old = standIn(role);
        // Only the flag of the given role is false, so the other workers look alive and are left
        // alone. The restart count is cleared because one test replaces the same worker several
        // times.
        controller->CWOP_ok = role != WorkerRole::CWOP;
        controller->CWOP_restart_count = 0;
        controller->wunderground_ok = role != WorkerRole::Wunderground;
        controller->custom_alerts_ok = true;
        controller->checkThreads();
        // The role may have no worker during the changeover, so the wait asks for one that exists
        // and differs from the old.
        EXPECT_TRUE(waitFor([&] { return standIn(role) && standIn(role) != old; }));
        return standIn(role);
    }
};

// A service the program does not list, with a worker that only says hello,
// reports and sends its alive messages.
class FurtherWorker final : public UploadWorker
{
public:
    using UploadWorker::UploadWorker;

protected:
    bool runPass() override { return false; }
};

class FurtherService final : public UploadService
{
public:
    UploadServiceId id() const override { return UploadServiceId{42}; }
    QString name() const override { return QStringLiteral("Further"); }
    UploadWorkerConfig config() const override
    {
        UploadWorkerConfig c;
        // The test leaves this key unset, and the worker's report is accordingly expected to be
        // Disabled.
        c.enableKey = QStringLiteral("furtherUploadEnabled");
        c.helloId = kUploadServiceFirst;
        c.aliveId = kUploadServiceFirst + 1;
        // The test advances the timers by exactly this period to obtain one alive message from the
        // replacement.
        c.aliveSeconds = 60;
        return c;
    }
    std::unique_ptr<UploadWorker> makeWorker(UploadHost& host) const override
    {
        return std::make_unique<FurtherWorker>(*this, host);
    }
};

} // namespace

// A service's entry in the list is all the controller needs: it starts
// after custom HTTP in the start-up chain, its report is kept, and the
// health check relaunches it when silent and hears it come back.
TEST_F(UploadStatesFixture, AListedServiceIsLaunchedWatchedAndReported)
{
    // Both settings are needed before the health check finds the silent worker, as the expected
    // log line and mail subject come from the admin alert.
    Defaults::sharedInstance().setBool(true, QStringLiteral("sendAdminEmail"));
    Defaults::sharedInstance().setObject(QStringLiteral("admin@example.org"), QStringLiteral("Email1"));
    // The list outlives the controller.
    static const FurtherService further;
    static const std::vector<const UploadService*> services{&CustomCGIThread::uploadService(), &further};
    // Stands in for the real custom HTTP worker. Its hello is what lets the start-up chain move on
    // to the next service.
    controller->registerWorker(WorkerRole::CustomCGI, [this](SkyloomController&) {
        return std::make_unique<StandInWorker>(kCustomCGIThreadHello, &live);
    });
    controller->registerWorker(WorkerRole::Alerts, nullptr);  // the health check watches the service alone
    controller->useUploadServices(services);
    const WorkerRole role = SkyloomController::uploadRole(further);
    controller->launchWatchdog();
    // The test never launches the further service directly, so the port awaited below can only
    // come from the chain.
    controller->launchCustomCGIThread();

    ASSERT_TRUE(waitFor([&] { return !controller->workerPort(role).isNull(); }));
    ASSERT_TRUE(waitFor([&] { return controller->uploadState(further.id()) == UploadState::Disabled; }));

    // The first check consumes the sign of life from the start. Timers are not advanced before the
    // second check, so no alive message arrives in between and the worker counts as silent.
    controller->checkThreads();  // healthy since start: only cleared
    Worker* first = controller->worker(role);
    log.clear();
    controller->checkThreads();  // silent since
    EXPECT_EQ(log, (QStringList{QStringLiteral("***************************"),
                                QStringLiteral("Further driver appears to have stopped. Restarting it."),
                                QStringLiteral("Admin alert sent to email address 1.")}));
    EXPECT_EQ(mailSubjects, QStringList{QStringLiteral("Skyloom Admin Alert (Further hung)")});
    ASSERT_TRUE(waitFor([&] { return controller->worker(role) != first && !controller->workerPort(role).isNull(); }));

    log.clear();
    // The relaunch alone is not enough for the "restarted" line; it is awaited only after the
    // replacement's 60 s alive period has passed.
    timers.advance(60.0);  // the new worker's alive message
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Further restarted.")); }));
}

// A worker that replaces a silent one while the weather processes run opens
// its gate at once; while they are paused it waits, like the first one.
TEST_F(UploadStatesFixture, ReplacementWorkerInheritsTheGate)
{
    // The casts give both elements the type pair<WorkerRole, int>, since a braced list in a
    // range-based for needs a single element type.
    for (const auto& [role, hello] : {std::pair{WorkerRole::Wunderground, int(kWundergroundThreadHello)},
                                      std::pair{WorkerRole::CWOP, int(kCWOPThreadHello)}}) {
        launchStandIn(role, hello);
        // In the second round the weather processes are already running from the first, yet a
        // newly launched CWOP worker is still expected to have its gate shut. Only a replacement
        // inherits the open gate.
        EXPECT_FALSE(standIn(role)->runState);
        controller->startAllThreads();  // the first stored sample
        EXPECT_TRUE(standIn(role)->runState);
        EXPECT_TRUE(replace(role)->runState);

        controller->stopAll(false);
        EXPECT_FALSE(replace(role)->runState);
        // Opens the gate of the worker that was put in place during the pause; the replacement
        // after it must then start with an open gate again.
        controller->runAll(false);
        EXPECT_TRUE(standIn(role)->runState);
        EXPECT_TRUE(replace(role)->runState);
    }
}

TEST_F(UploadStatesFixture, ReportsAreKeptAndPassedToThePreferences)
{
    EXPECT_EQ(controller->myWundergroundState.load(), 0);
    EXPECT_EQ(controller->CWOPBadPackets(), 0u);  // no CWOP worker
    EXPECT_EQ(controller->wundergroundSentPackets(), 0u);

    QList<QVariantList> shown;
    struct ShownReports final : PortTargetsAdapter
    {
        QList<QVariantList>& shown;
        ShownReports(SkyloomController& c, QList<QVariantList>& noted) : PortTargetsAdapter(c), shown(noted) {}
        void updatePrefsWithWundergroundState(qint64 state, quint64 sent, quint64 acked, quint64 bytes, double time,
                                              double av) override
        {
            shown << QVariantList{state, sent, acked, bytes, time, av};
        }
    };
    controller->setPortTargets(std::make_unique<ShownReports>(*controller, shown));
    UploadReport r;
    r.service = UploadServiceId::Wunderground;
    r.state = 720;
    r.packetsSent = 3;
    r.packetsAcked = 2;
    r.bytesSent = 900;
    r.timeSent = 1.5e9;
    r.averageTime = 0.25;
    // The thread is joined before anything is checked, so the state must have been stored by the
    // time report() returns.
    std::thread([&] { controller->uploadHost().report(r); }).join();
    r.service = UploadServiceId::CWOP;
    r.state = 801;
    controller->uploadHost().report(r);

    EXPECT_EQ(controller->myWundergroundState.load(), 720);
    EXPECT_EQ(controller->myCWOPState.load(), 801);
    EXPECT_TRUE(shown.isEmpty());  // queued onto the main thread
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    // The CWOP report sent in between does not use this adapter method, so the first entry holds
    // the Wunderground values.
    EXPECT_EQ(shown.at(0), (QVariantList{qint64(720), quint64(3), quint64(2), quint64(900), 1.5e9, 0.25}));
}

TEST_F(UploadStatesFixture, EachServicesReportReachesThePreferencesWindowsStatus)
{
    controller->startUpSteps().launchPrefs();
    MyPrefsController* prefs = controller->prefsController();
    ASSERT_NE(prefs, nullptr);
    auto text = [prefs](const char* name) {
        const QLabel* label = prefs->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label yields a text that matches no expectation, so the test fails with a
        // readable message instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<no label>");
    };
    UploadReport r;
    r.state = 720;
    r.packetsSent = 3;
    r.packetsAcked = 2;
    r.bytesSent = 900;
    r.url = QStringLiteral("https://example.invalid/up?x=1");
    for (UploadServiceId service : {UploadServiceId::Wunderground, UploadServiceId::CWOP, UploadServiceId::CustomCGI}) {
        r.service = service;
        // The lambda captures r by reference, so the join must come before the next round changes
        // the service.
        std::thread([&] { controller->uploadHost().report(r); }).join();
    }
    // The custom HTTP report is sent last, and its URL appearing is taken as the sign that the two
    // earlier reports have arrived as well.
    ASSERT_TRUE(waitFor([&] { return text("custom_cgi_URLSent") == r.url; }));
    EXPECT_EQ(text("wundergroundGoodTx"), QStringLiteral("3"));
    EXPECT_EQ(text("CWOPGoodTx"), QStringLiteral("3"));
    EXPECT_EQ(text("CWOPAcksTx"), QStringLiteral("2"));
    EXPECT_EQ(text("custom_cgiGoodTx"), QStringLiteral("3"));
}
