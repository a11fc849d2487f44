/*
 * Runs the driver's HTTP exchange and its connection against a fake device started inside each
 * test. A test picks the device's behaviour with a reply name, makes a call, then checks both what
 * the caller gets and what the device logged. The first two tests call the exchange directly; the
 * others go through a connection, whose handle is 0 after a successful probe, above 0 while the
 * device port is open and -1 when closed. Comparing the request count before and after a call
 * shows that a refused call sent nothing.
 */
#include <gtest/gtest.h>

#include "QuilletTestSupport.h"
#include "WLLAddress.h"
#include "WLLConnection.h"
#include "WLLDecoder.h"
#include "WLLHttpExchange.h"

#include <QElapsedTimer>

#include <sys/resource.h>

// Expands to two statements in the caller's scope, so the device lives until the test ends and the
// macro cannot be the body of an unbraced if.
#define START_DEVICE(device)                                                   \
    FakeWeatherLinkLive device;                                                \
    START_FAKE_WEATHERLINK(device)

TEST(QuilletNetwork, OnlyACompleteGoodAnswerCounts)
{
    START_DEVICE(device);
    struct Case
    {
        const char* reply;
        bool ok;
    };
    // The reply string is an instruction to the fake device: a fixture name, a fixture name with a
    // prefix, or a bare behaviour word. current_conditions.json passes alone but fails behind
    // "status 503", so the status counts as well as the body.
    const Case cases[] = {
        {"current_conditions.json", true},
        {"no_conditions.json", true},
        {"status 503 current_conditions.json", false},
        {"status 404 current_conditions.json", false},
        {"error_reply.json", false},
        {"truncated.json", false},
        {"truncate current_conditions.json", false},
        {"wrong_types.json", false},
        {"oversize", false},
        {"close", false},
        {"hang", false},
    };
    const WLLAddress address = WLLAddress::parse(device.address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        device.setReply(QString::fromUtf8(c.reply));
        // Only the silent device is given a short wait.
        const bool hang = qstrcmp(c.reply, "hang") == 0;
        // The hang case has to sit out its whole wait, so 1000 ms keeps the test short, while
        // 30000 ms keeps a slow machine from turning another case into a timeout.
        const WLLHttpExchange::Result r = WLLHttpExchange::run(address, hang ? 1000 : 30000);
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        // The error text and the ok flag must agree: empty on success, filled on failure.
        if (r.ok)
            EXPECT_TRUE(r.error.isEmpty());
        else
            EXPECT_FALSE(r.error.isEmpty());
    }
    const QString log = device.requestLog();
    // One log covers the whole loop, so startsWith checks the first request alone, and the closing
    // \n pins the full request line.
    EXPECT_TRUE(log.startsWith(QLatin1String("GET /v1/current_conditions HTTP/1.1\n")));
    EXPECT_TRUE(log.contains(QLatin1String("Content-Type: application/x-www-form-urlencoded;charset=UTF-8")));
}

namespace {

// The most memory this process has held so far, in KiB.
long peakMemoryKiB()
{
    // On Linux ru_maxrss is in KiB. It is a high-water mark that does not fall when memory is
    // freed, so the difference of two calls shows only growth beyond the earlier peak.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(QuilletNetwork, AnAnswerThatNeverEndsIsCutOffAtItsLimitWithinTheWait)
{
    START_DEVICE(device);
    const WLLAddress address = WLLAddress::parse(device.address());
    struct Case
    {
        const char* reply;
        const char* error;
    };
    // The error fragment names the limit that must stop the exchange, so a plain timeout would not
    // pass.
    const Case cases[] = {
        {"endless-chunked", "answer larger than"},
        {"endless-headers", "header longer than"},
    };
    constexpr int kWaitMs = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        device.setReply(QString::fromUtf8(c.reply));
        // Taken anew for each case, so growth caused by the first case is not charged to the
        // second.
        const long memoryBefore = peakMemoryKiB();
        QElapsedTimer clock;
        clock.start();
        const WLLHttpExchange::Result r = WLLHttpExchange::run(address, kWaitMs);
        const qint64 elapsed = clock.elapsed();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
        EXPECT_LE(r.body.size(), WLLDecoder::kMaxReplyBytes);
        // The exchange ends at its limit, and never later than its wait
        // (with a margin for a busy machine).
        EXPECT_LT(elapsed, kWaitMs + 1500);
        // Both sides are in KiB, so the allowed growth is 64 MiB.
        EXPECT_LT(peakMemoryKiB() - memoryBefore, 64 * 1024);
    }
}

TEST(QuilletNetwork, ConnectingProbesTheHostOnPort80AndPollsWork)
{
    START_DEVICE(device);
    RecordingHost host;
    WLLConnection connection(host);
    const QString address = device.address() + QStringLiteral(":22222");
    // The address carries port 22222, yet the probe must go to port 80: the Host line checked
    // below ends in :80, while commsPath() still returns the address as given.
    EXPECT_EQ(connection.initialiseComms(address), 0);
    EXPECT_EQ(connection.handle(), 0);
    EXPECT_EQ(connection.commsPath(), address);
    EXPECT_TRUE(device.requestLog().contains(QStringLiteral("Host: %1:80\n").arg(device.address())));

    WLLStation station(host);
    station.prepareToRun();
    station.updateData(connection);
    EXPECT_NEAR(station.getChannelData(0).value, 20.0, 1e-9);
    EXPECT_TRUE(station.getChannelData(0).valid);
    EXPECT_EQ(station.getChannelData(59).value, 1.0);
    EXPECT_EQ(station.getTimeOfLastUpdate(), host.time);

    // No address: nothing is sent and the address a reset would probe stays.
    const int requests = int(device.requestLines().size());
    // An empty address closes a connection that was open: the handle goes from 0 to -1, while the
    // saved path survives for a later reset.
    EXPECT_EQ(connection.initialiseComms(QString()), -1);
    EXPECT_EQ(connection.handle(), -1);
    EXPECT_EQ(connection.savedCommsPath(), address);
    EXPECT_EQ(device.requestLines().size(), requests);
}

TEST(QuilletNetwork, AFailedProbeLeavesTheConnectionClosed)
{
    START_DEVICE(device);
    device.setReply(QStringLiteral("error_reply.json"));
    RecordingHost host;
    WLLConnection connection(host);
    EXPECT_EQ(connection.initialiseComms(device.address()), -1);
    EXPECT_EQ(connection.handle(), -1);
    // The current path is empty after a failed probe, but the saved one is filled, which is what
    // gives the reset below an address to probe.
    EXPECT_TRUE(connection.commsPath().isEmpty());
    EXPECT_EQ(connection.savedCommsPath(), device.address());

    // A reset probes the saved address again and succeeds once the device answers.
    device.setReply(QStringLiteral("current_conditions.json"));
    EXPECT_TRUE(connection.resetSLABS());
    EXPECT_EQ(connection.handle(), 0);

    // Not a host name: refused without any traffic.
    const int requests = int(device.requestLines().size());
    EXPECT_EQ(connection.initialiseComms(QStringLiteral("%1/v1/other").arg(device.address())), -1);
    EXPECT_EQ(device.requestLines().size(), requests);
}

TEST(QuilletNetwork, WakingOpensTheDevicePortOrLeavesTheConnectionClosed)
{
    START_DEVICE(device);
    RecordingHost host;
    WLLConnection connection(host);
    connection.setWaits(30000, 10000, 0);
    ASSERT_EQ(connection.initialiseComms(device.address()), 0);

    // A port the device does not listen on.
    host.strings[QStringLiteral("stationIPAddress1")] = device.address() + QStringLiteral(":1");
    // awake() takes its address from the host's setting, not from the address probed above, so the
    // test steers it by changing that setting.
    connection.awake();
    EXPECT_EQ(connection.handle(), -1);
    EXPECT_TRUE(host.consoleLines.contains(QStringLiteral("Cannot connect to host: %1.").arg(device.address())));

    // The next poll does not fetch.
    WLLStation station(host);
    const int requests = int(device.requestLines().size());
    // A poll that finds the connection closed tries to reopen it instead of fetching. Port 1 is
    // still set, so that fails too and the update time stays 0.
    station.updateData(connection);
    EXPECT_EQ(device.requestLines().size(), requests);
    EXPECT_EQ(station.getTimeOfLastUpdate(), 0.0);

    // The device's own port (22222 when none is given).
    host.strings[QStringLiteral("stationIPAddress1")] = device.address();
    connection.awake();
    // An open device port gives a handle above 0, unlike the 0 left by a successful probe.
    EXPECT_GT(connection.handle(), 0);
    EXPECT_TRUE(connection.comms().portIsOpen());
    connection.sleep();
    EXPECT_EQ(connection.handle(), -1);
    EXPECT_FALSE(connection.comms().portIsOpen());
    // Closing an already closed connection must be harmless and leave the handle at -1.
    connection.sleep();
    EXPECT_EQ(connection.handle(), -1);

    // No address set: closed, nothing attempted.
    host.strings.clear();
    connection.awake();
    EXPECT_EQ(connection.handle(), -1);
}
