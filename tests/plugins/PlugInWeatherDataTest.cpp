// The weather data for plug-ins: the current and dated dictionaries from a
// scripted station and a seeded store, statistics queries and the STAT$ tag,
// and when the data can be trusted.
#include <gtest/gtest.h>

#include "plugins/AppPlugInManager.h"
#include "station/StationPlugInManager.h"
#include "platform/Defaults.h"
#include "station/StationTestSupport.h"
#include "store/SkyloomDataManager.h"
#include "store/StoreTestSupport.h"
#include "weather/Units.h"

namespace {

// Expected contents of one dictionary entry: the value as stored, the same value in the user's
// units, and the validity flag. {10, 50, true} stands for 10 °C shown as 50 °F.
struct Entry {
    double value, converted;
    bool valid;
};

// Puts a plug-in host on top of a real station manager, fed by a JSON file, and a real store, fed
// by a seeded month. The readings differ on purpose between the two (humidity 80 from the station,
// 60 in the store), so an expected number also tells which source answered. What the host asks of
// the rest of the program goes to HostContext, which answers from the members of the test.
class PlugInWeatherDataTest : public StoreTest
{
protected:
    QTemporaryDir plugins;
    QString fixturePath;
    QJsonObject fx;
    // Conversions go through the same Units settings that SetUp makes, so channel values come out
    // in °F and inches. New samples are ignored here.
    struct Context : StationHostContext
    {
        double convert(double v, int sel) override { return Units::convert(v, sel); }
        double reverseConvert(double v, int sel) override { return Units::reverseConvert(v, sel); }
        void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
    } stationContext;
    std::unique_ptr<StationPlugInManager> station;
    std::unique_ptr<SkyloomDataManager> store;
    std::unique_ptr<AppPlugInManager> host;
    // Borrowed from `host`; a test that builds a new host has to ask that one for its services
    // again.
    AppPlugInManagerAPI* api = nullptr;

    QString scripted;
    bool firstSample = true;
    QList<QList<qint64>> queries;                              // type, selector, older, newer
    // Has to be set before a call that queries statistics, because calling an empty std::function
    // throws. The dated test leaves it empty, so a statistics query there would make it fail.
    std::function<PlugInWeatherContext::StatsAnswer(qint64 older)> answer;
    QStringList tagQueries;

    // The statistics and the periods: this month from sample 3000, this year
    // from 200000; every query and STAT$ text recorded.
    struct HostContext : AppPlugInHostContext
    {
        explicit HostContext(PlugInWeatherDataTest& t) : t(t) {}
        QString scriptedConditions() override { return t.scripted; }
        bool hasFirstSampleBeenTaken() override { return t.firstSample; }
        std::optional<qint64> monthlyStartIndex() override { return 3000; }
        // Knows one period; for another it returns false and leaves both outputs untouched.
        bool populateQueryTimes(const QString& period, qint64* older, qint64* newer) override
        {
            if (period != "THISYEAR")
                return false;
            *older = 200000;
            *newer = 0;
            return true;
        }
        // Records the query before answering. The answer depends on `older` alone, which is enough
        // to tell the month (3000) from the year (200000).
        std::optional<StatsAnswer> handleQuery(int type, qint64 selector, qint64 older, qint64 newer) override
        {
            t.queries.append({type, selector, older, newer});
            return t.answer(older);
        }
        QString getQueryResult(const QString& query) override
        {
            t.tagQueries << query;
            return QStringLiteral("42.0");
        }
        PlugInWeatherDataTest& t;
    } hostContext{*this};

    // The order matters: units first, then the seeded month and the clock, then the store that
    // reads them, then the station, and last the host, which is given plain pointers to both.
    void SetUp() override
    {
        StoreTest::SetUp();
        Defaults& d = Defaults::sharedInstance();
        d.registerDefaults({});
        d.reload();
        d.setDouble(1.0, "windSpeedMultiplier");
        d.setDouble(1.0, "windSpeedMultiplierGust");
        d.setInteger(1, "temperatureUnitsMenu");      // Fahrenheit
        d.setInteger(1, "precipitationUnitsMenu");    // inches
        // Comes after the menu settings so that the conversions follow them.
        Units::set_units();

        // 3 June 2025: real minutes at 10:00 and 10:05, filled between (2.54 mm of
        // rain today); 09:00 empty.
        writeMonth(2025, 6,
                   line(3, 10, 0, "T:20.00 D:10.00 Pr:1000.00 P:50.80 H:60 T1:4.00 C:\"Sunny\" ")
                       + line(3, 10, 5, "T:21.00 Pr:1001.00 P:53.34 "));
        // Twenty seconds into the last seeded minute, so 10:05 is the newest minute and counts as
        // index 0 in queries.
        clock.set(local(2025, 6, 3, 10, 5, 20));
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);

        const QString folder = plugins.path() + "/drivers";
        ASSERT_TRUE(StationTest::installDrivers(folder, {"ScriptedDriver"}));
        station = std::make_unique<StationPlugInManager>(&stationContext, QStringList{folder});
        fixturePath = plugins.path() + "/station.json";
        // outside temperature, dew point (not valid), pressure, total rain, humidity, extra temperature 1
        fx = StationTest::fixture({1, 2, 4, 11, 12, 25}, {10, 5, 1013.25, 25.4, 80, 3});
        // Index 1 is the second reading of the list, the dew point. It keeps the number 5 but is
        // flagged not valid, so a test can tell whether that number leaks through.
        StationTest::setReading(fx, 1, 5, false);
        fx["timeOfLastUpdate"] = clock.now();
        // Written before connecting, as the station is given this path as its port.
        StationTest::writeJson(fixturePath, fx);
        ASSERT_TRUE(station->connectToStation("Scripted Station", fixturePath, QString()));
        ASSERT_TRUE(station->startThread("Scripted Station"));
        // No calibration entries, so the fixture's numbers can be compared as they stand.
        station->calibration().setEntries({});
        // The channels read the newest sample, made by the first pass.
        ASSERT_TRUE(StationTest::waitFor([&] { return station->immediateSample().pressure_mB.has_value(); }));

        host = std::make_unique<AppPlugInManager>(hostContext, station.get(), store.get());
        api = host->programServices();
    }

    // Takes things down in the reverse order of SetUp, the host before the station and store it
    // points to. Defaults and Units are shared by the whole process, so they are reset for the
    // tests that follow.
    void TearDown() override
    {
        host.reset();
        station.reset();
        store.reset();
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        Units::set_units();
        StoreTest::TearDown();
    }

    // Presence is asserted first because a missing key would read as 0, 0 and false, the same as
    // an entry without a reading. The assertion leaves this helper, not the calling test.
    static void expectEntry(const QVariantMap& data, const QString& key, Entry e)
    {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(data.contains(key));
        const QVariantMap m = data.value(key).toMap();
        EXPECT_NEAR(m.value("value").toDouble(), e.value, 1e-4);
        EXPECT_NEAR(m.value("converted_value").toDouble(), e.converted, 1e-4);
        EXPECT_EQ(m.value("valid").toBool(), e.valid);
    }
};

} // namespace

TEST_F(PlugInWeatherDataTest, CurrentDataHoldsEveryKeyWithChannelsAndTotals)
{
    answer = [](qint64 older) {
        PlugInWeatherContext::StatsAnswer a;
        a.value = older == 3000 ? 2.0 : 1000000.0;   // this month: 2 inches; this year: no data
        // Set for both periods, so the year's total has to be turned down for its number, not for
        // its flag.
        a.valid = true;
        return a;
    };
    const QVariantMap data = api->getCurrentWeatherData();

    // Pins the whole set of keys; adding or dropping one means changing this count.
    EXPECT_EQ(data.size(), 58);
    for (const char* key : {"windspeed", "winddirection", "aux_temperature8", "aux_rh8", "leaf_wetness4",
                            "soil_moisture4", "leaf_temperature4", "soil_temperature4", "CO2_4", "et_yearly"})
        EXPECT_TRUE(data.contains(key)) << key;
    EXPECT_FALSE(data.contains("windspeed_gust"));

    expectEntry(data, "external_temperature", {10, 50, true});
    expectEntry(data, "dewpoint", {0, 32, false});  // not the driver's number: no reading
    expectEntry(data, "pressure", {1013.25, 1013.25, true});
    expectEntry(data, "raw_rain", {25.4, 1, true});
    // Comes from the store, not from the station's counter of 25.4: 53.34 - 50.80 = 2.54 mm, or
    // 0.1 inch.
    expectEntry(data, "rain_daily", {2.54, 0.1, true});
    expectEntry(data, "external_rh", {80, 80, true});
    expectEntry(data, "aux_temperature1", {3, 37.4, true});
    // The station has no such channel, so both numbers stay 0. The dew point above does have a
    // channel, and its 0 °C is still converted to 32 °F.
    expectEntry(data, "aux_temperature2", {0, 0, false});
    expectEntry(data, "solar_radiation", {0, 0, false});
    expectEntry(data, "internal_temperature", {0, 0, false});

    // The statistics answer in the user's units, so the 2 inches are turned back into 2 x 25.4 =
    // 50.8 mm for the plain value.
    expectEntry(data, "rain_monthly", {50.8, 2, true});
    expectEntry(data, "rain_yearly", {0, 0, false});
    // Checked before the next call for current data, which would add its own queries to the list.
    EXPECT_EQ(queries, (QList<QList<qint64>>{{4, 7, 3000, 0}, {4, 7, 200000, 0}}));

    // A total the statistics service does not vouch for is not passed on as one.
    answer = [](qint64) { return PlugInWeatherContext::StatsAnswer{-10000, 0, false}; };
    expectEntry(api->getCurrentWeatherData(), "rain_monthly", {0, 0, false});

    // No conditions text: an empty entry; a scripted one is passed on.
    EXPECT_TRUE(data.value("current_conditions").toMap().isEmpty());
    scripted = "Fog";
    const QVariantMap fog = api->getCurrentWeatherData().value("current_conditions").toMap();
    EXPECT_EQ(fog.value("value").toString(), "Fog");
    EXPECT_EQ(fog.value("converted_value").toString(), "Fog");
    EXPECT_TRUE(fog.value("valid").toBool());
}

// A day whose minutes hold no reading of the rain counter has no rain of
// its own: today's rain is filed as no reading, not as 0.
TEST_F(PlugInWeatherDataTest, TodaysRainWithoutACounterReadingIsNone)
{
    // The host goes before the store it points to. The month is then rewritten without the rain
    // counter, and a new store and host are built over it; the station from SetUp stays in use.
    host.reset();
    store.reset();
    writeMonth(2025, 6, line(3, 10, 0, "T:20.00 ") + line(3, 10, 5, "T:21.00 "));
    store = std::make_unique<SkyloomDataManager>();
    store->init(0);
    host = std::make_unique<AppPlugInManager>(hostContext, station.get(), store.get());
    answer = [](qint64) { return PlugInWeatherContext::StatsAnswer{-10000, 0, false}; };
    expectEntry(host->programServices()->getCurrentWeatherData(), "rain_daily", {0, 0, false});
}

TEST_F(PlugInWeatherDataTest, DatedDataFromTheStoredMinute)
{
    struct Case {
        const char* name;
        double when;
        bool valid;
        const char* conditions;
    };
    // 10:02 lies between two real minutes and is expected to carry the values of 10:00 unchanged:
    // 20 °C and 50.8 mm, where a straight line between the two would give 20.4 °C.
    const Case cases[] = {
        {"real", local(2025, 6, 3, 10, 0), true, "Sunny"},
        {"filled", local(2025, 6, 3, 10, 2), true, "Sunny"},
        {"empty", local(2025, 6, 3, 9, 0), false, "N/A"},
        {"not held", local(2020, 1, 1, 12, 0), false, "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap data = api->getWeatherDataAtDate(date(c.when));
        // The always-present keys, the station's extra temperature, the conditions.
        EXPECT_EQ(data.size(), 14);
        // Left out altogether rather than filed as not valid, unlike in the current data. The
        // second extra temperature is missing because the station has only the first.
        for (const char* key : {"windspeed", "winddirection", "rain_daily", "solar_radiation", "aux_temperature2"})
            EXPECT_FALSE(data.contains(key)) << key;
        const QVariantMap conditions = data.value("current_conditions").toMap();
        EXPECT_EQ(conditions.value("value").toString(), c.conditions);
        // The text counts as valid even when it is "N/A".
        EXPECT_TRUE(conditions.value("valid").toBool());
        // The minutes hold no gust: no reading, whatever the minute.
        expectEntry(data, "windspeed_gust", {0, 0, false});
        // For minutes without data the readings themselves are not compared, just the size, the
        // gust and the conditions.
        if (c.valid) {
            expectEntry(data, "external_temperature", {20, 68, true});
            expectEntry(data, "dewpoint", {10, 50, true});
            // In the user's units, although the station has no rain rate channel.
            expectEntry(data, "raw_rain", {50.8, 2, true});
            expectEntry(data, "external_rh", {60, 60, true});
            // 4 is the stored minute's reading; the live channel has 3, so this also shows that
            // the station's present value is not mixed in.
            expectEntry(data, "aux_temperature1", {4, 39.2, true});
        }
    }
}

TEST_F(PlugInWeatherDataTest, StatisticsByDatesAndByTag)
{
    answer = [](qint64) { return PlugInWeatherContext::StatsAnswer{12.5, local(2025, 6, 3, 9, 30), true}; };
    PlugInStatsQuery q;
    q.queryType = 1;
    q.selector = 1;
    q.from = date(local(2025, 6, 3, 9, 5));
    q.to = date(local(2025, 6, 3, 10, 5));
    const PlugInStatsReply reply = api->processQuery(q);
    // Dates become minutes counted back from the newest one: 10:05 is 0 and 9:05 is 60.
    EXPECT_EQ(queries, (QList<QList<qint64>>{{1, 1, 60, 0}}));
    EXPECT_EQ(reply.value, 12.5);
    EXPECT_EQ(reply.when, date(local(2025, 6, 3, 9, 30)));
    EXPECT_TRUE(reply.valid);

    struct Case {
        const char* text;
        const char* result;
        const char* query;   // what the tag evaluator was asked; nullptr: not asked
    };
    // A tag needs its closing $, but may be empty. With two tags the first alone is evaluated, and
    // its result replaces the whole text, words around it included.
    const Case cases[] = {
        {"no tag here", "Syntax error", nullptr},
        {"STAT$MAX,TEMP,TODAY", "Syntax error", nullptr},
        {"x STAT$$ y", "42.0", ""},
        {"STAT$MAX,TEMP,TODAY$ and STAT$MIN,TEMP,TODAY$", "42.0", "MAX,TEMP,TODAY"},
    };
    for (const Case& c : cases) {
        tagQueries.clear();
        EXPECT_EQ(api->processStatStringQuery(c.text), c.result) << c.text;
        // A list holding one empty string differs from an empty list, so "asked with nothing" and
        // "not asked" are told apart.
        EXPECT_EQ(tagQueries, c.query ? QStringList{c.query} : QStringList()) << c.text;
    }
}

TEST_F(PlugInWeatherDataTest, DataAreValidOnceSampledAndWhileFresh)
{
    firstSample = false;
    EXPECT_FALSE(api->isDataValid());
    firstSample = true;
    EXPECT_TRUE(api->isDataValid());

    // While the progress of a history download is showing, the data do not count as valid, even
    // though a first sample exists. Closing it is enough to make them valid again.
    station->showHistoricalProgress(10);
    EXPECT_FALSE(api->isDataValid());
    station->closeHistoricalProgress();
    EXPECT_TRUE(api->isDataValid());
}

TEST_F(PlugInWeatherDataTest, BarometricTrendComesFromTheStore)
{
    // Supplies just the pressure change; -1.0 has to come back as the number -1 and as its
    // wording.
    struct Values : StoreValueSource
    {
        double pressureDelta3Unconverted() override { return -1.0; }
    } values;
    store->setHost(nullptr, &values);
    EXPECT_EQ(api->getBarometricTrendNumeric(), -1);
    EXPECT_EQ(api->getBarometricTrendAsLocalisedString(), "Falling Slowly");
}
