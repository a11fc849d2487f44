// The station driver host: loading plug-ins, connecting, the polling thread
// and its pauses, and serialised calls into the driver.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <atomic>
#include <thread>

#include "StationTestSupport.h"
#include "station/StationPlugInArchive.h"
#include "station/StationPlugInManager.h"

using namespace StationTest;

namespace {

// Loads scripted drivers from temporary folders into a real StationPlugInManager and watches it
// through its log, its return values and the counters the driver exposes as properties. A test
// installs the plug-ins first, then calls make(), writes the fixture file, connects and, where
// polling matters, starts the thread. The later tests pause and resume that thread and call the
// driver from several threads at once.
struct Host {
    QTemporaryDir dir;
    RecordingStationContext ctx;
    QStringList& log = ctx.log;
    // Declared after the folder and the context, so it is destroyed before them and can still use
    // both while it shuts down.
    std::unique_ptr<StationPlugInManager> host;
    QString fixturePath;

    // Loading happens here, so plug-in files and their permissions must be final before the call.
    // Events queued meanwhile are run before the test reads the log. Only the fixture's path is
    // set; the test writes the file itself.
    void make(const QStringList& folders)
    {
        host = std::make_unique<StationPlugInManager>(&ctx, folders);
        QCoreApplication::processEvents();
        fixturePath = dir.path() + QStringLiteral("/fixture.json");
    }
    bool logged(const QString& part) const
    {
        for (const QString& l : log)
            if (l.contains(part))
                return true;
        return false;
    }
    // The Scripted Station must be loaded, since the driver object is used without a check. A
    // property the driver doesn't have reads as 0.
    int property(const char* name) const
    {
        return host->driverObject(QStringLiteral("Scripted Station"))->property(name).toInt();
    }
};

} // namespace

TEST(StationHostLoading, LoadsDriversAndRefusesWhatIsNotADriver)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver", "BrokenDriver"}));
    // Comes after installDrivers because opening a file for writing does not create its folder.
    QFile junk(folder + QStringLiteral("/libjunk.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    // Closing flushes the text, so the loader finds the content and not an empty file.
    junk.close();
    h.make({folder});

    // Comparing the whole list shows both things: the two bad files add no name, and they don't
    // keep the good driver from loading.
    EXPECT_EQ(h.host->getNamesOfDrivers(), QStringList{QStringLiteral("Scripted Station")});
    EXPECT_TRUE(h.logged(QStringLiteral("StationPlugInManager: Loaded Scripted Station.")));
    EXPECT_TRUE(h.logged(QStringLiteral("libBrokenDriver.so did not load - it is not a valid Skyloom station driver.")));
    EXPECT_TRUE(h.logged(QStringLiteral("libjunk.so does not have a bundle***")));
    EXPECT_TRUE(h.logged(QStringLiteral("StationPlugInManager: Finished loading station drivers.")));
}

TEST(StationHostLoading, RefusesPlugInsOthersCanWrite)
{
    Host h;
    const QString openFolder = h.dir.path() + QStringLiteral("/open");
    const QString openFile = h.dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(installDrivers(openFolder, {"ScriptedDriver"}));
    ASSERT_TRUE(installDrivers(openFile, {"ScriptedDriverTwin"}));
    // The bits are added to the existing ones so that the folder stays usable by its owner. Write
    // access is tested at both levels: for the group on a folder, and for others on a single file
    // in a folder left as it was.
    QFile::setPermissions(openFolder, QFile::permissions(openFolder) | QFile::WriteGroup | QFile::ReadGroup |
                                          QFile::ExeGroup);
    const QString twin = openFile + QStringLiteral("/libScriptedDriverTwin.so");
    QFile::setPermissions(twin, QFile::permissions(twin) | QFile::WriteOther);
    h.make({openFolder, openFile});

    EXPECT_TRUE(h.host->getNamesOfDrivers().isEmpty());
    EXPECT_TRUE(h.logged(QStringLiteral("drivers in %1 not loaded - it is writable by other users").arg(openFolder)));
    EXPECT_TRUE(h.logged(QStringLiteral("%1 not loaded - it is writable by other users").arg(twin)));
}

TEST(StationHostLoading, TheFirstFolderWinsForEqualNames)
{
    Host h;
    const QString first = h.dir.path() + QStringLiteral("/first");
    const QString second = h.dir.path() + QStringLiteral("/second");
    ASSERT_TRUE(installDrivers(first, {"ScriptedDriverTwin"}));
    ASSERT_TRUE(installDrivers(second, {"ScriptedDriver"}));
    h.make({first, second});

    // Drivers of equal name are not merged: both stay in the list, and only the lookup by name
    // settles on one. The twin sits in the first folder, so variant 2 has to be its answer.
    EXPECT_EQ(h.host->getNamesOfDrivers().size(), 2);
    EXPECT_EQ(h.property("variant"), 2);
    EXPECT_TRUE(h.logged(QStringLiteral("Number of external drivers found in StationPlugins=1")));
}

TEST(StationHostConnection, ConnectsByNameAndReportsTheResult)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
    h.make({folder});
    QJsonObject fx = fixture({1});

    writeJson(h.fixturePath, fx);
    EXPECT_FALSE(h.host->connectToStation(QStringLiteral("No Such Station"), h.fixturePath, QString()));
    EXPECT_TRUE(h.host->connectToStation(QStringLiteral("Scripted Station"), h.fixturePath, QStringLiteral("1.2.3.4")));
    // Not IP-based and not USB-based: the driver gets the comms path.
    EXPECT_EQ(h.host->driverObject(QStringLiteral("Scripted Station"))->property("lastComms").toString(),
              h.fixturePath);
    EXPECT_TRUE(h.logged(QStringLiteral("StationPlugInManager: Connected to Scripted Station... ")));

    // The fixture is written again before the second connect, so the same loaded driver now
    // reports a failed initialisation.
    fx["initialiseResult"] = -1;
    writeJson(h.fixturePath, fx);
    EXPECT_FALSE(h.host->connectToStation(QStringLiteral("Scripted Station"), h.fixturePath, QString()));
    EXPECT_TRUE(h.logged(QStringLiteral("StationPlugInManager: Did not connect to Scripted Station... ")));

    // The optional operations the driver lacks give the host's defaults.
    EXPECT_EQ(h.host->getForecastString(), QStringLiteral("Forecast not supported by hardware"));
    EXPECT_EQ(h.host->getLoggerTimeInMinutes(), 10);
    EXPECT_EQ(h.host->getWDHardwareCode(), 0);
}

// A logger that keeps a record every minute or more keeps an archive for the
// store's gap filling; one that answers 0 or less keeps none, and its
// interval is taken as 10 minutes.
TEST(StationHostConnection, TheStoreIsToldWhetherTheStationKeepsAnArchive)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
    h.make({folder});
    // One archive object serves all rows, so it must ask the host afresh after each connect and
    // not remember the first answer.
    StationPlugInArchive archive(*h.host);
    // The interval alone can't tell the cases apart: 0, -1 and 10 all give 10 minutes, but only
    // the last of them means an archive.
    const struct
    {
        int reported;
        bool keeps;
        qint64 interval;
    } cases[] = {{0, false, 10}, {1, true, 1}, {-1, false, 10}, {10, true, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        QJsonObject fx = fixture({1});
        fx["loggerMinutes"] = c.reported;
        writeJson(h.fixturePath, fx);
        ASSERT_TRUE(h.host->connectToStation(QStringLiteral("Scripted Station"), h.fixturePath, QString()));
        EXPECT_EQ(archive.keepsArchive(), c.keeps);
        EXPECT_EQ(archive.getLoggerTimeInMinutes(), c.interval);
    }
}

TEST(StationHostPolling, RefusesADriverWithTooManyChannels)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"CrowdedDriver"}));
    h.make({folder});
    writeJson(h.fixturePath, fixture({1}));
    // Connecting still succeeds; the channel count is only refused when polling is started.
    ASSERT_TRUE(h.host->connectToStation(QStringLiteral("Crowded Station"), h.fixturePath, QString()));
    EXPECT_FALSE(h.host->startThread(QStringLiteral("Crowded Station")));
    // A refused start leaves no channels behind and no thread running.
    EXPECT_EQ(h.host->getNumberOfChannels(), 0);
    EXPECT_FALSE(h.host->isPolling());
    EXPECT_FALSE(h.host->startThread(QStringLiteral("No Such Station")));
    EXPECT_TRUE(h.logged(QStringLiteral("StationPlugInManager: ***FATAL** driver not found when requested to start.")));
}

TEST(StationHostPolling, AStopDoesNotWaitOutThePeriodAndPausesAreCounted)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
    h.make({folder});
    QJsonObject fx = fixture({1, 12});
    fx["updateRate"] = 3600.0;   // one pass, then an hour's sleep
    writeJson(h.fixturePath, fx);
    ASSERT_TRUE(h.host->connectToStation(QStringLiteral("Scripted Station"), h.fixturePath, QString()));
    ASSERT_TRUE(h.host->startThread(QStringLiteral("Scripted Station")));
    // Two channels come from the fixture, and the host appends seven calculated ones, which makes
    // 9.
    EXPECT_EQ(h.host->getNumberOfChannels(), 9);
    ASSERT_TRUE(waitFor([&] { return h.property("updateCount") >= 1; }));
    EXPECT_EQ(h.property("prepareCount"), 1);

    // The thread is asleep for an hour: a waiting stop still succeeds.
    EXPECT_TRUE(h.host->stopUpdateThread(true));
    // Stops nest. The second one finds the thread already paused and only raises the count to 2,
    // so a single start leaves polling paused.
    EXPECT_TRUE(h.host->stopUpdateThread(true));
    EXPECT_EQ(h.host->stopCount(), 2);
    h.host->startUpdateThread();
    EXPECT_EQ(h.host->stopCount(), 1);
    h.host->pollOnce();   // allowed while paused
    // Read while the count is still 1, so no pass of the thread can slip in between this value and
    // the comparison below.
    const int passes = h.property("updateCount");
    h.host->startUpdateThread();
    // Were the count to drop to -1, the next stop would only bring it back to 0 and pause nothing.
    h.host->startUpdateThread();   // a start without a stop leaves the count at 0
    EXPECT_EQ(h.host->stopCount(), 0);
    // Resumed: the next pass waits for the rest of the hour, so only the
    // count tells; a pass asked for comes at once, and destroying the host
    // must not wait the hour either.
    EXPECT_EQ(h.property("updateCount"), passes);
    h.host->pollSoon();
    EXPECT_TRUE(waitFor([&] { return h.property("updateCount") > passes; }));
    h.host.reset();
}

TEST(StationHostPolling, CallsIntoTheDriverNeverOverlap)
{
    Host h;
    const QString folder = h.dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
    h.make({folder});
    QJsonObject fx = fixture({1, 12, 5});
    // A period of 1 ms against 3 ms spent in each update keeps the driver busy most of the time,
    // which makes an overlap likely if calls were not serialised.
    fx["updateRate"] = 0.001;
    fx["updateDelayMs"] = 3;
    // Gives the driver an archive record to hand out, so the historical calls below can succeed.
    fx["historical"] = QJsonObject{{"ext_temperature_in_C", 10.0}};
    writeJson(h.fixturePath, fx);
    ASSERT_TRUE(h.host->connectToStation(QStringLiteral("Scripted Station"), h.fixturePath, QString()));
    ASSERT_TRUE(h.host->startThread(QStringLiteral("Scripted Station")));

    std::atomic<bool> done{false};
    // Together with the polling thread and the test's own loop, this makes three threads calling
    // into the host.
    std::thread reader([&] {
        while (!done) {
            (void)h.host->getCurrentChannelData(0);
            (void)h.host->getChannelName(1);
            (void)h.host->getForecastString();
            (void)h.host->getLoggerTimeInMinutes();
        }
    });
    ASSERT_TRUE(waitFor([&] { return h.property("updateCount") >= 1; }));
    HistoricalRecord rec;
    for (int i = 0; i < 40; ++i) {
        // Mostly lands while a pass is inside updateData.
        QThread::msleep(2);
        // A call that meets a running pass has to wait for its turn and still succeed, not give
        // up.
        EXPECT_TRUE(h.host->getHistoricalFromHW(QDateTime::currentDateTimeUtc(), &rec));
        (void)h.host->getAndResetHighestRainRate();
    }
    EXPECT_TRUE(h.host->getOldestHistoricalFromHW(&rec));
    // Polling must carry on after the archive calls, not just survive them.
    ASSERT_TRUE(waitFor([&] { return h.property("updateCount") >= 20; }));
    // The flag goes before the join, because the reader loops until it sees it.
    done = true;
    reader.join();
    // The driver keeps this high mark itself. Exactly 1 also proves that calls were counted at
    // all.
    EXPECT_EQ(h.property("maxConcurrentCalls"), 1);
    // Whatever pauses the archive calls may have taken are all given back.
    EXPECT_EQ(h.host->stopCount(), 0);
}

