/*
 * Runs the controller's sleep and wake handling against a fake logind on a private D-Bus. The
 * controller takes an inhibitor lock from the fake, the fake signals PrepareForSleep, and the
 * controller halts its work and lets the lock go; the wake signal makes it take a new lock and
 * restart after a delay. The fake has to be registered before startPowerEvents is called. Time
 * comes from the fixture's clock and timers, so naps of minutes take no real time.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>

#include <poll.h>
#include <unistd.h>

#include "app/QuitStepsAdapter.h"
#include "platform/PowerEvents.h"
#include "app/threads/ThreadsTestSupport.h"
#include "support/PrivateBus.h"

namespace {

// Stands in for systemd-logind: grants inhibitor locks and sends
// PrepareForSleep when told.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(QDBusConnection bus) : m_bus(bus)
    {
        // The object is exported before the name is claimed, so a client that sees the name can
        // already call Inhibit.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLogind() override
    {
        for (int fd : m_lockEnds)
            ::close(fd);
    }

    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        m_bus.send(signal);
    }
    // Locks of `what` that the client still holds.
    int heldLocks(const QString& what) const
    {
        int held = 0;
        for (int i = 0; i < m_lockEnds.size(); ++i) {
            if (m_whats.at(i) != what)
                continue;
            // Nothing is ever written to the pipe. While a write end is open, poll with no timeout
            // returns 0; once the last one closes, it reports a hang-up and returns 1, which means
            // the lock was released.
            pollfd p{m_lockEnds.at(i), POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++held;
        }
        return held;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        Q_UNUSED(who);
        Q_UNUSED(why);
        Q_UNUSED(mode);
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        // The fake keeps the read end and the caller gets the write end. The fake's own write
        // descriptor must be closed too, or the pipe would look held after the client let go.
        m_lockEnds << ends[0];
        m_whats << what;
        QDBusUnixFileDescriptor lock(ends[1]);  // duplicates it
        ::close(ends[1]);
        return lock;
    }

private:
    QDBusConnection m_bus;
    // Runs parallel to m_whats: the same index gives a lock's read end and what it inhibits.
    // Entries stay after release, and the destructor closes the descriptors.
    QList<int> m_lockEnds;
    QStringList m_whats;
};

// The bus outlives the controller: an object listening to it (PowerEvents)
// goes while the connection is still the bus's, never while Qt's D-Bus
// thread deletes the connection its last copy held.
struct BusFirst
{
    PrivateBus bus;
};

// Base classes are destroyed in reverse order, so listing BusFirst before ControllerFixture is
// what keeps the bus alive until the controller is gone.
struct SleepFixture : ::testing::Test, BusFirst, ControllerFixture
{
    int driverSleeps = 0, driverWakes = 0;

    // Counts the driver host's sleeps and wakes; the other steps stay real.
    struct CountedDriverHost final : QuitStepsAdapter
    {
        SleepFixture& f;
        CountedDriverHost(SkyloomController& c, SleepFixture& fixture) : QuitStepsAdapter(c), f(fixture) {}
        void driverHostSleep() override { ++f.driverSleeps; }
        void driverHostAwake() override { ++f.driverWakes; }
    };

    SleepFixture() { controller->setQuitSteps(std::make_unique<CountedDriverHost>(*controller, *this)); }
};

} // namespace

TEST_F(SleepFixture, SleepAndWakeFromLogind)
{
    ASSERT_TRUE(bus.isUp());
    FakeLogind logind(bus.connect(QStringLiteral("fake-logind")));
    ASSERT_TRUE(controller->startPowerEvents(bus.connect(QStringLiteral("skyloom"))));
    ASSERT_TRUE(waitFor([&]() { return controller->powerEvents()->holdsSleepInhibitor(); }));
    // Set to running first, so that the false seen during the sleep and the true after it are real
    // changes.
    TimeBaseManager::sharedInstance().setRunState(true);

    struct Nap
    {
        double seconds;
        QString logged;
    } naps[] = {
        {59.0, QStringLiteral("Skyloom was asleep for 59 seconds and missed no updates.")},
        {450.0, QStringLiteral("Skyloom was asleep for 7 minutes and missed 7 updates. Re-initializing.")},
    };
    for (const Nap& nap : naps) {
        log.clear();
        logind.prepareForSleep(true);
        ASSERT_TRUE(waitFor([&]() { return controller->sleep_time != 0; }));
        EXPECT_EQ(log, (QStringList{"***WARNING*** This computer is going to sleep, Skyloom will not issue any email alerts.",
                                    "Skyloom processes have been halted."}));
        EXPECT_FALSE(TimeBaseManager::sharedInstance().runState());
        // The delay lock is let go once the program is ready for the sleep.
        EXPECT_TRUE(waitFor([&]() { return logind.heldLocks(QStringLiteral("sleep")) == 0; }));

        // Moves the wall clock on by the length of the nap before the wake signal, since the
        // logged duration depends on it.
        timers.setWallClock(clock.now() + nap.seconds);
        log.clear();
        logind.prepareForSleep(false);
        ASSERT_TRUE(waitFor([&]() { return controller->powerEvents()->holdsSleepInhibitor(); }));
        EXPECT_TRUE(log.isEmpty());  // ten seconds for the network and the station first
        timers.advance(10.0);
        EXPECT_EQ(log, (QStringList{nap.logged, "Skyloom processes have been started."}));
        EXPECT_TRUE(TimeBaseManager::sharedInstance().runState());
        EXPECT_EQ(controller->sleep_time, 0.0);
        const TimeBaseTimer* next = timer(TimeBaseManager::get_weather_timer);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->interval(), 10.0);
    }
    EXPECT_EQ(driverSleeps, 2);
    EXPECT_EQ(driverWakes, 2);
    // The first lock and the one taken after the first wake were both released before a sleep, so
    // just the lock from the last wake remains.
    EXPECT_EQ(logind.heldLocks(QStringLiteral("sleep")), 1);
}

TEST_F(SleepFixture, WakeWithoutSleepOnlyTellsTheDriverHost)
{
    controller->do_awake();
    // Runs well past the ten-second restart delay, so a restart scheduled by mistake would show up
    // in the log.
    timers.advance(20.0);
    EXPECT_EQ(driverWakes, 1);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SleepFixture, WithoutLogindThereIsNoSleepHandling)
{
    ASSERT_TRUE(bus.isUp());
    EXPECT_FALSE(controller->startPowerEvents(bus.connect(QStringLiteral("skyloom"))));
    // The PowerEvents object exists even after a failed start, so callers need isActive to tell
    // whether sleep is being watched.
    EXPECT_FALSE(controller->powerEvents()->isActive());
}

#include "PowerEventsTest.moc"
