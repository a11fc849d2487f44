/*
 * Loads the built plug-in library at run time and drives it through the StationDriver interface
 * alone, with a recording fake as its host. One long test follows the driver from start to sleep:
 * questions before the first poll, connecting to a fake device, a good, a bad and a low-battery
 * answer, then the settings window. The driver keeps its state from step to step, and the fake
 * host gathers logs and mails across all of them, so the order of the steps matters.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTimeZone>
#include <QWidget>

#include "QuilletTestSupport.h"
#include "StationDriver.h"

namespace {

// The station driver host as a driver sees it, recording what it is asked.
class FakeStationHost : public StationPlugInManagerAPI
{
public:
    void logString(const QString& text) override { logs.append(text); }
    bool sendAdminEmail(const QString& body, const QString& subject) override
    {
        // Subject and body are joined into one string, so a startsWith check on a mail covers the
        // subject and the separator.
        mails.append(subject + QStringLiteral(": ") + body);
        return true;
    }
    // Takes 1 degree off for every 5 % below saturation: 20 C at 50 % gives 20 - 50 / 5 = 10, the
    // value expected on channel 4 below.
    double calcDewpointInC(double humidity, double t) override { return t - (100.0 - humidity) / 5.0; }
    double calcWindChillInC(double t, double) override { return t; }
    // Returns the signed shortest turn, above -180 and up to 180: from 350 to 10 the raw -340
    // becomes +20.
    double GetAngularDiff(double current, double wanted) override
    {
        double d = wanted - current;
        while (d > 180.0)
            d -= 360.0;
        while (d <= -180.0)
            d += 360.0;
        return d;
    }
    bool stopUpdateThread(bool) override
    {
        ++stops;
        return true;
    }
    void startUpdateThread() override { ++starts; }
    double getLastKnownRawRainInMM() override { return 0.0; }
    QDateTime getLastKnownGoodDataDate() override { return QDateTime(); }
    double getStationAltitudeInMetres() override { return 0.0; }
    void showHistoricalProgress(double) override {}
    void showHistoricalProgressNum(const QVariant&) override {}
    void updateHistoricalProgress(double) override {}
    void updateHistoricalProgressNum(const QVariant&) override {}
    void closeHistoricalProgress() override {}
    void performCriticalAlertWithQuit(const QString&, const QString&) override {}
    void stopWeatherSampling() override {}
    void startWeatherSampling() override {}
    SkyloomDataManager* get_SLdatamanager() override { return nullptr; }
    SyntheticChannelManager* getSyntheticChannelManager() override { return nullptr; }

    QStringList logs;
    QStringList mails;
    int stops = 0;
    int starts = 0;
};

// Fills the error text only when loading fails. A null result with an empty text means the library
// loaded but its root object is not a StationDriver.
StationDriver* loadQuillet(QString* error)
{
    // Static, so a second call finds the library loaded and instance() hands back the same root
    // object with its state.
    static QPluginLoader loader;
    if (!loader.isLoaded()) {
        loader.setFileName(QStringLiteral(SKYLOOM_BUILD_DIR "/StationPlugins/libQuillet.so"));
        if (!loader.load()) {
            *error = loader.errorString();
            return nullptr;
        }
    }
    // The root object belongs to the plug-in loader, so callers must not delete it.
    return qobject_cast<StationDriver*>(loader.instance());
}

} // namespace

TEST(QuilletPlugin, LoadsAndPollsTheDeviceThroughTheDriverInterface)
{
    QString error;
    StationDriver* driver = loadQuillet(&error);
    ASSERT_NE(driver, nullptr) << error.toStdString();

    FakeStationHost host;
    // The driver logs and mails through this host in every later step, so it is set before
    // anything else is asked.
    driver->initWithSkyloom(&host);
    EXPECT_EQ(driver->getName(), "Davis WeatherLinkLive");
    EXPECT_EQ(driver->interfaceVersion(), 1u);
    EXPECT_TRUE(driver->isIPBased());
    EXPECT_FALSE(driver->isUSBBased());
    EXPECT_EQ(driver->getUpdateRateInSeconds(), 10.1);
    EXPECT_EQ(driver->getNumberOfChannels(), 63u);
    EXPECT_EQ(driver->getChannelType(38), 45);
    // An index outside the table returns -1 and logs a line. takeLast() removes that line, so
    // later log checks do not see it again.
    EXPECT_EQ(driver->getChannelType(-1), -1);
    EXPECT_EQ(host.logs.takeLast(), "Vantage driver - Get channel type hit default!");
    EXPECT_EQ(driver->getTimeOfLastUpdate(), 0.0);
    EXPECT_EQ(driver->getForecastString(), "Mostly clear and cooler.");
    EXPECT_EQ(driver->getShortForecastString(), "N/A");
    EXPECT_EQ(driver->getRainStormStartDate(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(driver->getLoggerTimeInMinutes(), 0);
    // Both history calls must return false, since this driver offers no stored records to read
    // back.
    HistoricalRecord record{};
    EXPECT_FALSE(driver->getHistoricalFromHW(QDateTime::currentDateTimeUtc(), &record));
    EXPECT_FALSE(driver->getOldestHistoricalFromHW(&record));

    // The channel names file is made on first start.
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/SkyloomData/VantageChannelNames1.plist"));
    // Valid indexes run from 0 to 62, so 62 is the last name and 63 the first index that gives an
    // empty one and a log line.
    EXPECT_EQ(driver->getChannelName(0), "Ext. temperature");
    EXPECT_EQ(driver->getChannelName(62), "Sensor Errors");
    EXPECT_EQ(driver->getChannelName(63), "");
    EXPECT_EQ(host.logs.takeLast(), "WLIP driver - Get channel name hit default!");

    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    EXPECT_TRUE(driver->testForStation(device.address()));
    // Fatal on failure, because the polls below need an open connection.
    ASSERT_EQ(driver->initialiseComms(device.address()), 0);
    driver->prepareToRun();
    EXPECT_EQ(host.logs.takeLast(), "Running.");
    driver->updateData();

    EXPECT_GT(driver->getTimeOfLastUpdate(), 0.0);
    const ChannelReading temp = driver->getChannelData(0);
    EXPECT_NEAR(temp.value, 20.0, 1e-9);
    EXPECT_TRUE(temp.valid);
    EXPECT_NEAR(driver->getChannelData(4).value, 10.0, 1e-9);   // the host's dew point of 20 C, 50 %
    EXPECT_NEAR(driver->getChannelData(5).value, 1013.2, 0.1);
    EXPECT_NEAR(driver->getChannelData(24).value, 21.83, 0.01);
    EXPECT_FALSE(driver->getChannelData(25).valid);
    EXPECT_EQ(driver->getChannelData(59).value, 1.0);
    const ChannelReading outside = driver->getChannelData(63);
    EXPECT_EQ(outside.value, kNoChannelValue);
    EXPECT_FALSE(outside.valid);
    EXPECT_NEAR(driver->getRainStormValue(), 12.7, 1e-5);
    // 1765584000 is 20435 whole days of 86400 seconds, so the storm starts at midnight UTC and
    // replaces the 2001 placeholder seen before the first poll.
    EXPECT_EQ(driver->getRainStormStartDate(), QDateTime::fromSecsSinceEpoch(1765584000, QTimeZone::utc()));
    EXPECT_NEAR(driver->getAndResetHighestRainRate(), 2.54, 1e-6);
    // Reading the highest rate also clears it, so a second read without a poll in between gives 0.
    EXPECT_EQ(driver->getAndResetHighestRainRate(), 0.0);

    // A bad answer leaves everything as it was.
    const double lastUpdate = driver->getTimeOfLastUpdate();
    device.setReply(QStringLiteral("status 500 error_reply.json"));
    driver->updateData();
    EXPECT_EQ(driver->getTimeOfLastUpdate(), lastUpdate);
    EXPECT_NEAR(driver->getChannelData(0).value, 20.0, 1e-9);

    // A transmitter battery failure is mailed (power mails are on by default).
    device.setReply(QStringLiteral("battery_low.json"));
    driver->updateData();
    // Exactly one mail also shows that neither the good poll nor the bad answer sent any, and
    // guards the index below.
    ASSERT_EQ(host.mails.size(), 1);
    EXPECT_TRUE(host.mails[0].startsWith("Skyloom Admin Alert (Station Power): "));

    // The settings window pauses polling while it opens.
    driver->showPrefs();
    // showPrefs() returns no window, so it is looked up by object name among the visible top-level
    // widgets.
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("HWSetupWindowWeatherLinkLive") && w->isVisible())
            window = w;
    ASSERT_NE(window, nullptr);
    // Both counts are already 1 while the window is still open, so polling resumes once the window
    // is up, not when it closes.
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.starts, 1);
    window->close();

    // The second call meets a driver that is already asleep and must be harmless.
    driver->sleep();
    driver->sleep();
}
