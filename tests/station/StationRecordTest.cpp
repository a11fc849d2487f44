// The station record rebuild: calibration, multipliers, clamps, staleness and
// the communications failure, and the per-channel value services.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>

#include "StationTestSupport.h"
#include "station/CommsFailureMonitor.h"
#include "station/SamplePipeline.h"
#include "station/StationPlugInManager.h"
#include "weather/DataSelector.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Defaults.h"

using namespace StationTest;

namespace {

constexpr double kNow = 1.8e9;

class StationRecord : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString fixturePath;
    QJsonObject fx;
    double now = kNow;
    // The store's rain of today, and a user of inches when set.
    struct Context : RecordingStationContext
    {
        std::optional<double> dailyRainWithCurrent(double) override { return storeRain; }
        std::optional<int> getUnits(int sel) override
        {
            return inches ? std::optional<int>(sel == 7 ? 1 : 0) : std::nullopt;
        }
        double storeRain = 0;
        bool inches = false;
    } ctx;
    QStringList& mails = ctx.mails;
    QStringList& bodies = ctx.bodies;
    QStringList& logs = ctx.log;
    int& halts = ctx.halts;
    int& resumes = ctx.resumes;
    std::unique_ptr<StationPlugInManager> host;

    void SetUp() override
    {
        Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
        Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
        ctx.clock = &now;
        ctx.mailQueued = true;
        Defaults::sharedInstance().setBool(true, QStringLiteral("sendAdminEmail"));
        fixturePath = dir.path() + QStringLiteral("/fixture.json");
    }

    // Starts polling on `types`, lets the first pass happen, then pauses it so
    // the test drives the passes with pollOnce().
    void start(const QList<int>& types, const QList<double>& values = {})
    {
        const QString folder = dir.path() + QStringLiteral("/plugins");
        ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        fx = fixture(types, values);
        fx["timeOfLastUpdate"] = kNow;
        writeJson(fixturePath, fx);
        ASSERT_TRUE(host->connectToStation(QStringLiteral("Scripted Station"), fixturePath, QString()));
        ASSERT_TRUE(host->startThread(QStringLiteral("Scripted Station")));
        QObject* driver = host->driverObject(QStringLiteral("Scripted Station"));
        ASSERT_TRUE(waitFor([&] { return driver->property("updateCount").toInt() >= 1; }));
        ASSERT_TRUE(host->stopUpdateThread(true));
    }

    void setOffset(qint64 channel, double offset)
    {
        QVariantList entries;
        for (const QVariant& e : host->calibration().entries())
            if (e.toMap().value("chanNum").toLongLong() != channel)
                entries.append(e);
        entries.append(QVariantMap{{"chanNum", channel}, {"offset", offset}, {"multiplier", 1.0}});
        host->calibration().setEntries(entries);
    }

    HWWeatherRecord pass()
    {
        writeJson(fixturePath, fx);
        host->pollOnce();
        QCoreApplication::processEvents();
        HWWeatherRecord r = emptyHWWeatherRecord();
        host->getImmediateWeather(&r);
        return r;
    }
};

} // namespace

TEST_F(StationRecord, AppliesOffsetsMultipliersAndClamps)
{
    // temperature, humidity, wind speed, average wind, direction, dew point, gust 10 min
    start({1, 12, 5, 6, 7, 2, 17});
    struct Case {
        const char* what;
        int channel;
        double reading;
        double offset;
        double gustMultiplier;
        double (*field)(const HWWeatherRecord&);
        double expected;
    };
    const Case cases[] = {
        {"wind 10 x 1.5", 2, 10, 0, 1.5, [](const HWWeatherRecord& r) { return r.windspeed_in_KMH; }, 15},
        {"wind below 0", 2, -2, 0, 1.0, [](const HWWeatherRecord& r) { return r.windspeed_in_KMH; }, 0},
        {"gust uses the wind offset", 6, 10, 0, 2.0, [](const HWWeatherRecord& r) { return r.windgust_in_KMH_10_mins; }, 20},
        {"humidity 99.7 + 0.6", 1, 99.7, 0.6, 1.0, [](const HWWeatherRecord& r) { return double(r.ext_humidity); }, 99},
        {"humidity 99.7 + 2", 1, 99.7, 2, 1.0, [](const HWWeatherRecord& r) { return double(r.ext_humidity); }, 100},
        {"direction 355 + 10", 4, 355, 10, 1.0, [](const HWWeatherRecord& r) { return r.winddirection_in_degrees; }, 5},
        {"direction -3", 4, -3, 0, 1.0, [](const HWWeatherRecord& r) { return r.winddirection_in_degrees; }, 357},
        {"temperature + 1.5", 0, 10, 1.5, 1.0, [](const HWWeatherRecord& r) { return r.ext_temperature_in_C; }, 11.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->calibration().setEntries({});
        if (c.offset != 0)
            setOffset(c.channel, c.offset);
        Defaults::sharedInstance().setDouble(c.gustMultiplier, QStringLiteral("windSpeedMultiplierGust"));
        fx = fixture({1, 12, 5, 6, 7, 2, 17}, {10, 50, 0, 0, 0, 5, 0});
        fx["timeOfLastUpdate"] = kNow;
        setReading(fx, c.channel, c.reading);
        EXPECT_NEAR(c.field(pass()), c.expected, 1e-9);
    }
}

TEST_F(StationRecord, RecomputesDewPointWhenTheTemperatureIsCalibrated)
{
    start({1, 12, 2}, {20, 50, 3});
    setOffset(0, 1.0);
    const HWWeatherRecord r = pass();
    EXPECT_DOUBLE_EQ(r.ext_temperature_in_C, 21.0);
    EXPECT_NEAR(r.dewpoint_in_C, host->calcDewpointInC(50, 21) + 0.0, 1e-9);
    EXPECT_NEAR(r.dewpoint_in_C, 10.2, 0.2);
}

TEST_F(StationRecord, AReadingWithoutAValueKeepsThePreviousOne)
{
    start({1, 12}, {12.5, 60});
    EXPECT_DOUBLE_EQ(pass().ext_temperature_in_C, 12.5);
    setReading(fx, 0, kNoChannelValue, false);
    setReading(fx, 1, -40, false);   // any other value, however low, is taken with its flag
    const HWWeatherRecord r = pass();
    EXPECT_DOUBLE_EQ(r.ext_temperature_in_C, 12.5);
    EXPECT_TRUE(r.got_ext_temperature);
    EXPECT_EQ(r.ext_humidity, 0);
    EXPECT_FALSE(r.got_ext_hum);
}

TEST_F(StationRecord, DailyRainComesFromTheStoreWithoutADailyRainChannel)
{
    ctx.storeRain = 0.5;   // inches, in the user's units
    ctx.inches = true;
    start({1, 11}, {10, 123.0});
    const HWWeatherRecord r = pass();
    EXPECT_DOUBLE_EQ(r.precipitation_in_mm_24hour, 12.7);
    EXPECT_TRUE(r.got_precipitation_per_24hour);
}

// The live rain of today is the store's count with the station's counter as
// one more minute (the counter fell today: the station says 0.4, the store
// 1.4), not the station's own figure.
TEST_F(StationRecord, TodaysRainIsTheStoresCountWithTheCounterNow)
{
    ctx.storeRain = 1.4;
    start({10, 11}, {0.4, 0.4});
    pass();
    EXPECT_EQ(host->getRealTimeDataConverted(kSelDailyRain), 1.4);
}

TEST_F(StationRecord, CountersComeFromTheCommsChannels)
{
    start({1, 1000, 1001, 1002, 1003}, {10, 40, 3, 2, 7});
    const HWWeatherRecord r = pass();
    EXPECT_EQ(r.good_comms, 40u);
    EXPECT_EQ(r.bad_comms, 5u);
    EXPECT_EQ(r.implausible_data, 7u);
    EXPECT_TRUE(r.got_comms);
}

TEST_F(StationRecord, StaleDataIsAnnouncedWhenDetectedAndNeverShownAsValid)
{
    const QString staleLine = QStringLiteral(
        "StationPlugInManager: ***Data from station is stale (comms failure) - Skyloom will not update data***");
    // temperature, wind speed, wind direction
    start({1, 5, 7}, {10, 20, 90});
    pass();
    host->readSample();
    EXPECT_TRUE(mails.isEmpty());

    // 1199 seconds old is fresh; 1201 is stale.
    now = kNow + 1199;
    EXPECT_TRUE(pass().got_comms);
    now = kNow + 1201;
    HWWeatherRecord caller = emptyHWWeatherRecord();
    caller.ext_temperature_in_C = -99;
    host->pollOnce();
    host->getImmediateWeather(&caller);
    EXPECT_DOUBLE_EQ(caller.ext_temperature_in_C, -99);   // left alone
    EXPECT_TRUE(host->isDataStale());
    EXPECT_FALSE(host->getCommsFlag());
    EXPECT_TRUE(host->getCommsStale());
    // Announced at once, before any sample: the failure window halts sampling.
    ASSERT_EQ(mails, QStringList{QStringLiteral("Skyloom:StationPlugInManager: ***Stale Data Alert***")});
    EXPECT_EQ(bodies[0], QStringLiteral("Data from the station driver has become stale - the data has not changed "
                                        "in over 20 minutes. Please check your station and USB/Serial cables and "
                                        "dongle."));
    QCoreApplication::processEvents();
    EXPECT_EQ(logs.count(staleLine), 1);
    // The controller's copy holds no reading, and no fresh time.
    WeatherSample kept = host->immediateSample();
    EXPECT_FALSE(kept.temperature_C);
    EXPECT_FALSE(kept.windspeed_kmh);
    EXPECT_FALSE(kept.winddirection_degrees);
    EXPECT_EQ(kept.time, 0);
    ASSERT_NE(host->commsFailureMonitor()->window(), nullptr);
    EXPECT_TRUE(host->commsFailureMonitor()->window()->isVisible());
    EXPECT_EQ(halts, 1);
    // One notice per episode, however many passes and samples.
    pass();
    host->readSample();
    EXPECT_EQ(mails.size(), 1);

    // Fresh again: the window closes, the cleared notice goes out, the
    // controller's copy is valid again.
    fx["timeOfLastUpdate"] = kNow + 1201;
    pass();
    EXPECT_FALSE(host->getCommsStale());
    EXPECT_FALSE(host->commsFailureMonitor()->window()->isVisible());
    EXPECT_EQ(resumes, 1);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1], QStringLiteral("Skyloom:StationPlugInManager: ***Stale Data Alert Cleared***"));
    kept = host->immediateSample();
    EXPECT_TRUE(kept.temperature_C);

    // Without administrator mails only the log tells.
    Defaults::sharedInstance().setBool(false, QStringLiteral("sendAdminEmail"));
    now = kNow + 1201 + 1300;
    pass();
    fx["timeOfLastUpdate"] = now;
    pass();
    QCoreApplication::processEvents();
    EXPECT_EQ(mails.size(), 2);
    EXPECT_EQ(logs.count(staleLine), 2);
}

TEST_F(StationRecord, ASampleWithoutAGoodPollSinceTheLastHoldsTheRainRate)
{
    // temperature, rain rate; the driver's highest rate since it was last asked
    start({1, 9}, {10, 2.0});
    fx["highestRainRate"] = 3.5;
    pass();
    EXPECT_DOUBLE_EQ(host->getAndResetHighestRainRate(), 3.5);
    // A failed poll: the driver's time does not move and it saw no rate.
    fx["highestRainRate"] = 0.0;
    pass();
    EXPECT_DOUBLE_EQ(host->getAndResetHighestRainRate(), 2.0);   // held, like every other value
    // A good poll without rain since the last sample answers 0.
    fx["timeOfLastUpdate"] = kNow + 10;
    setReading(fx, 1, 0.0);
    pass();
    EXPECT_DOUBLE_EQ(host->getAndResetHighestRainRate(), 0.0);
}

// The pass's one sample carries its derived values, and the sample the
// readers are handed is the one the host keeps for them.
TEST_F(StationRecord, TheSampleHandedOnIsTheKeptOneWithItsDerivedValues)
{
    // temperature, humidity, dew point, wind speed, average wind
    start({1, 12, 2, 5, 6}, {30, 60, 21, 20, 15});
    ctx.forgetSamples();
    pass();
    ASSERT_TRUE(ctx.lastSample());
    const WeatherSample handed = *ctx.lastSample();
    const WeatherSample kept = host->immediateSample();
    ASSERT_TRUE(kept.temperature_C && kept.rh && kept.dewpoint_C);
    EXPECT_EQ(handed.time, kept.time);
    using S = WeatherSample;
    const struct
    {
        const char* name;
        S::Value S::*field;
    } fields[] = {
        {"temperature", &S::temperature_C},
        {"humidity", &S::rh},
        {"dew point", &S::dewpoint_C},
        {"wind", &S::windspeed_kmh},
        {"average wind", &S::averageWindspeed_kmh},
        {"wind chill", &S::windchill_C},
        {"heat index", &S::heatIndex_C},
        {"cloud base", &S::cloudBase_ft},
        {"apparent temperature", &S::apparentTemperatureAus_C},
        {"humidex", &S::humidex_C},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(kept.*f.field);
        EXPECT_EQ(handed.*f.field, kept.*f.field);
    }
    EXPECT_DOUBLE_EQ(*kept.heatIndex_C, WeatherAlgorithms::calcHeatIndexInC(*kept.temperature_C, *kept.rh));
    EXPECT_GT(*kept.heatIndex_C, *kept.temperature_C);
    EXPECT_DOUBLE_EQ(*kept.cloudBase_ft, WeatherAlgorithms::calcCloudBaseFromC(*kept.temperature_C, *kept.dewpoint_C));
}

TEST_F(StationRecord, ADriverThatNeverReportedIsNotStale)
{
    start({1}, {10});
    fx["timeOfLastUpdate"] = 0;
    now = kNow + 1e6;
    EXPECT_TRUE(pass().got_comms);
    EXPECT_FALSE(host->isDataStale());
}

TEST_F(StationRecord, ChannelValuesAreCalibratedAndCorrected)
{
    QList<double> values(63, 0.0);
    values[1] = 102;      // outside humidity
    values[38] = 300;     // soil moisture 1
    values[18] = 350;     // gust direction 1 minute
    values[13] = 10;      // 10-minute average wind
    start(quilletTypes(), values);
    setOffset(10, 20);    // the wind direction channel
    Defaults::sharedInstance().setDouble(1.2, QStringLiteral("windSpeedMultiplier"));
    QJsonArray readings = fx["readings"].toArray();
    QJsonObject dew = readings[4].toObject();
    dew["valid"] = false;
    readings[4] = dew;
    fx["readings"] = readings;
    pass();

    EXPECT_EQ(host->getNumberOfChannels(), 70);
    EXPECT_EQ(host->getChannelType(63), kChannelCloudBase);
    EXPECT_EQ(host->getChannelType(64), kChannelHeatIndex);
    EXPECT_EQ(host->getChannelType(69), kChannelSynthetic5);
    EXPECT_EQ(host->getChannelType(70), 0);
    EXPECT_EQ(host->getCurrentChannelData(70), 0.0);
    EXPECT_FALSE(host->getCurrentChannelStatus(70));
    EXPECT_EQ(host->getChannelName(70), QStringLiteral("Unknown channel name"));
    EXPECT_EQ(host->getChannelName(63), QStringLiteral("Calculated Cloud Base"));
    EXPECT_EQ(host->getChannelName(0), QStringLiteral("Channel 0"));

    EXPECT_EQ(host->getCurrentChannelData(1), 100.0);
    EXPECT_EQ(host->getCurrentChannelData(38), 255.0);
    EXPECT_NEAR(host->getCurrentChannelData(18), 10.0, 1e-9);
    EXPECT_NEAR(host->getCurrentChannelData(13), 12.0, 1e-9);
    EXPECT_NEAR(host->getCurrentChannelDataConverted(13, 22).value_or(-1), 12.0, 1e-9);
    // No cloud base without a valid dew point; converted, an invalid channel
    // has no value rather than 0.
    EXPECT_EQ(host->getCurrentChannelData(63), 0.0);
    EXPECT_FALSE(host->getCurrentChannelStatus(63));
    EXPECT_EQ(host->getCurrentChannelDataConverted(63, 16), std::nullopt);
    EXPECT_EQ(host->getCurrentChannelDataConverted(4, 2), std::nullopt);
    EXPECT_EQ(host->getCurrentChannelData(-1), 0.0);
    EXPECT_EQ(host->findChannelOfType(500), -1);
    EXPECT_EQ(host->findChannelOfType(4), 5);
    EXPECT_FALSE(host->channelExists(2));   // present but not valid
    EXPECT_TRUE(host->channelExists(1));
}

TEST_F(StationRecord, ArchiveRecordsAreCorrectedLikeLiveData)
{
    start({1, 12, 7, 5, 6}, {10, 50, 0, 0, 0});
    setOffset(0, 1.0);   // temperature
    setOffset(1, 5.0);   // humidity
    setOffset(2, 10.0);  // direction
    Defaults::sharedInstance().setDouble(2.0, QStringLiteral("windSpeedMultiplierGust"));
    fx["historical"] = QJsonObject{{"ext_temperature_in_C", 10.0}, {"ext_humidity", 97},
                                   {"winddirection_in_degrees", 355.0}, {"windspeed_in_KMH", 4.0},
                                   {"windgust_in_KMH_10_mins", 6.0}, {"Sm1", 250.0}};
    writeJson(fixturePath, fx);
    host->pollOnce();
    HistoricalRecord r;
    std::memset(&r, 0x55, sizeof r);   // the host clears whatever the caller had
    ASSERT_TRUE(host->getHistoricalFromHW(QDateTime::currentDateTimeUtc(), &r));
    EXPECT_DOUBLE_EQ(r.ext_temperature_in_C, 11.0);
    EXPECT_EQ(r.ext_humidity, 100);
    EXPECT_DOUBLE_EQ(r.winddirection_in_degrees, 5.0);
    EXPECT_DOUBLE_EQ(r.windspeed_in_KMH, 8.0);
    EXPECT_DOUBLE_EQ(r.windgust_in_KMH_10_mins, 12.0);
    EXPECT_NEAR(r.dewpoint_in_C, host->calcDewpointInC(100, 11), 1e-9);
    EXPECT_DOUBLE_EQ(r.int_temperature_in_C, 0.0);
    EXPECT_FALSE(r.got_int_temperature);
    EXPECT_EQ(host->stopCount(), 1);   // the test's own pause, nothing more
}

TEST(StoredMinuteAsSample, OnlyPositiveExtras)
{
    MinuteSample s;
    std::memset(&s, 0, sizeof s);
    s.temperature_C = 12.5f;
    s.rh = 87.9f;
    s.aux_temperature_C[0] = -3.0f;
    s.aux_temperature_C[1] = 4.0f;
    s.validation = SampleValidation::Filled;
    const WeatherSample r = SamplePipeline::fromMinute(s, false, false);
    EXPECT_EQ(r.temperature_C, 12.5);
    EXPECT_EQ(r.rh, 87);
    EXPECT_FALSE(r.extraTemperature_C[0]);  // -3 is not copied
    EXPECT_EQ(r.extraTemperature_C[1], 4.0);
    EXPECT_FALSE(r.solar_WM2);
    EXPECT_FALSE(r.dailyRain_mm);
}
