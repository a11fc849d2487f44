// The driver interface on its own: a driver that provides only the required
// operations gets the host's defaults for the optional ones.
#include <gtest/gtest.h>

#include "StationDriver.h"

namespace {

// Implements the required driver operations with inert answers and leaves the optional ones to the
// base class. The test then calls those optional operations and compares each answer with the
// default, so an optional operation made pure virtual would already stop this class from
// compiling.
class MinimalDriver : public StationDriver
{
public:
    void initWithSkyloom(StationPlugInManagerAPI*) override {}
    QString getName() override { return QStringLiteral("Minimal"); }
    quint64 interfaceVersion() override { return 1; }
    bool testForStation(const QString&) override { return false; }
    qint64 initialiseComms(const QString&) override { return 0; }
    double getUpdateRateInSeconds() override { return 10.0; }
    quint64 getNumberOfChannels() override { return 0; }
    ChannelType getChannelType(qint64) override { return kChannelNone; }
    void prepareToRun() override {}
    void updateData() override {}
    double getTimeOfLastUpdate() override { return 0.0; }
    ChannelReading getChannelData(qint64) override { return {kNoChannelValue, 0, false}; }
    QString getChannelName(qint64) override { return {}; }
    double getAndResetHighestRainRate() override { return 0.0; }
    bool getHistoricalFromHW(const QDateTime&, HistoricalRecord*) override { return false; }
    bool getOldestHistoricalFromHW(HistoricalRecord*) override { return false; }
    void showPrefs() override {}
    void sleep() override {}
    void awake() override {}
};

} // namespace

TEST(StationDriverInterface, OptionalOperationsHaveTheHostDefaults)
{
    MinimalDriver driver;
    // Calls go through the base type, the way a caller that knows only the interface makes them.
    StationDriver& d = driver;
    EXPECT_FALSE(d.isIPBased());
    EXPECT_FALSE(d.isUSBBased());
    EXPECT_EQ(d.getLoggerTimeInMinutes(), 10);
    EXPECT_EQ(d.getForecastString(), QStringLiteral("Forecast not supported by hardware"));
    // Unlike the long forecast, the short one has no explanatory text by default.
    EXPECT_TRUE(d.getShortForecastString().isEmpty());
    EXPECT_EQ(d.getRainStormValue(), 0.0);
    // No storm is told by an invalid date, so callers must test isValid() before using it.
    EXPECT_FALSE(d.getRainStormStartDate().isValid());
    // Returns nothing to compare; the line only needs the default to exist and to come back.
    d.quit();
}
