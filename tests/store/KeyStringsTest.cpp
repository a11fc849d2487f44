#include "ValuesTestSupport.h"

#include "weather/DataSelector.h"

#include <cmath>

// Now is 10 June 12:00 and the newest minute is this minute; an hour ago the
// station read a little less of everything.
class KeyStrings : public ValuesTest
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        setting("Location1InUse", "YES");
    }

    void seed(bool withAnHourAgo)
    {
        std::string lines;
        if (withAnHourAgo)
            lines += line(10, 11, 0, hourAgo);
        lines += line(10, 12, 0, "T:12.34 D:6.1 Wc:11.5 H:55 W:15.4 Wg:24.6 Pr:1013.26 Wd:45 Ph:1.2 ");
        writeMonth(2025, 6, lines);
        clock.set(local(2025, 6, 10, 12, 0, 20));
        dm.setHost(nullptr, &values);
        dm.init(0);
        // The station's newest sample: the values shown and the hourly
        // changes' ends now.
        now.time = clock.now();
        now.temperature_C = 12.34;
        now.dewpoint_C = 6.1;
        now.windchill_C = 11.5;
        now.rh = 55;
        now.averageWindspeed_kmh = 15.4;
        now.highestWind_kmh = 24.6;
        now.pressure_mB = 1013.26;
        now.rainRate_mmh = 1.2;
        now.averageWinddirection_degrees = 45;
    }

    QStringList texts()
    {
        dm.generateWebKeyData(now);
        QStringList all;
        for (int i = 0; i < 11; ++i)
            all << dm.getDataAsString(i);
        return all;
    }

    WeatherSample now;  // the station's newest sample
    std::string hourAgo = "T:11 D:5 Wc:10 H:50 W:12 Wg:20 Pr:1013 Wd:45 Ph:0.2 ";
    QString conditions = QStringLiteral("Fair");
    struct Values : StoreValueSource
    {
        explicit Values(KeyStrings& t) : t(t) {}
        QString currentConditions() override { return t.conditions; }
        KeyStrings& t;
    } values{*this};
    SkyloomDataManager dm;
};

TEST_F(KeyStrings, ValueUnitsAndChangeOfTheNewestMinute)
{
    seed(true);
    EXPECT_TRUE(dm.getDataAsString(0).isNull()); // nothing before the first build
    EXPECT_EQ(texts(), (QStringList{"12.3°C (1.3)", "6.1°C (1.1)", "15 km/h (3)", "045 Degrees", "1013.3 mb (0.3)",
                                    "1.2 mm/h (1.0)", "Fair", "10 Jun 2025 12:00 PM", "11.5°C (1.5)", "55% (5.0)",
                                    "25 km/h (5)"}));
    for (int position : {-1, 11, 15, 16, 1000})
        EXPECT_TRUE(dm.getDataAsString(position).isNull()) << position;

    setting("temperatureUnitsMenu", 1);
    setting("windspeedUnitsMenu", 1);
    setting("pressureUnitsMenu", 1);
    setting("precipitationUnitsMenu", 1);
    setting("winddirectionUnitsMenu", 2);
    setting("timeUnitsMenu", 1);
    conditions.clear();
    const QStringList imperial = texts();
    EXPECT_EQ(imperial[0], "54.2°F (2.4)");
    EXPECT_EQ(imperial[2], "10 MPH (2)");
    EXPECT_EQ(imperial[3], "East");
    EXPECT_EQ(imperial[4], "29.92 inHg (0.01)");
    EXPECT_EQ(imperial[5], "0.05 in/h (0.04)");
    EXPECT_EQ(imperial[6], "N/A");
    EXPECT_EQ(imperial[7], "10 Jun 2025 12:00");

    setting("pressureUnitsMenu", 2);
    setting("winddirectionUnitsMenu", 1);
    const QStringList hectopascals = texts();
    EXPECT_EQ(hectopascals[4], "1013.3 hPa (0.3)");
    EXPECT_EQ(hectopascals[3], "NE");
}

TEST_F(KeyStrings, WithoutAValidSampleAnHourAgoTheChangeIsCal)
{
    seed(false);
    Strings::setTable({{"(Cal)", "(Kal)"}});
    const QStringList all = texts();
    EXPECT_EQ(all[0], "12.3°C (Kal)");
    EXPECT_EQ(all[5], "1.2 mm/h (Kal)");
}

// A minute an hour ago without a pressure (the file's Pr:0.0000) gives the
// pressure no change rather than the whole pressure; the others keep theirs.
TEST_F(KeyStrings, WithoutAPressureAnHourAgoThePressureChangeIsCal)
{
    hourAgo = "T:11 D:5 Wc:10 H:50 W:12 Wg:20 Pr:0.0000 Wd:45 Ph:0.2 ";
    seed(true);
    const QStringList all = texts();
    EXPECT_EQ(all[4], "1013.3 mb (Cal)");
    EXPECT_EQ(all[0], "12.3°C (1.3)");
}

TEST_F(KeyStrings, NumbersFollowTheUsersLocale)
{
    seed(true);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList all = texts();
    EXPECT_EQ(all[0], "12,3°C (1,3)");
    EXPECT_EQ(all[4], "1013,3 mb (0,3)");
}

TEST_F(KeyStrings, KeptWhileTheLocationIsNotInUse)
{
    seed(true);
    const QStringList before = texts();
    now.temperature_C = 30;
    setting("Location1InUse", "NO");
    EXPECT_EQ(texts(), before);
}

// Before the first sample, or with no station, there is no present: every
// value reads "N/A", none the store's void minute (32 °F, 0, South, 180).
TEST_F(KeyStrings, WithoutASampleEveryValueIsNotAvailable)
{
    seed(true);
    setting("temperatureUnitsMenu", 1);
    setting("winddirectionUnitsMenu", 2);
    const WeatherSample full = now;
    now = WeatherSample{};
    conditions.clear();
    const QStringList all = texts();
    for (int position : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10})
        EXPECT_EQ(all[position], "N/A") << position;
    EXPECT_EQ(dm.getCurrentWindDirectionAsStringInDegrees(now), "N/A");
    // One quantity missing leaves the others.
    now = full;
    now.pressure_mB.reset();
    const QStringList noPressure = texts();
    EXPECT_EQ(noPressure[4], "N/A");
    EXPECT_EQ(noPressure[0], "54.2°F (2.4)");
}

// A logger's month file read at start-up (a line every 5 minutes, none from
// 11:10 to 11:30) has copies in the minutes between its lines. The copy at
// the hour's start stands for the reading it copies between two lines five
// minutes apart: the hour's change is given; in the 20 minutes without a
// line it stands for none.
TEST_F(KeyStrings, ALoggersCopyBetweenNearLinesStartsTheHoursChange)
{
    const struct
    {
        int nowMinute;  // now is 12:mm:20, the hour's start 11:mm:20
        std::optional<double> change;
    } cases[] = {{2, 1.0}, {4, 1.0}, {12, std::nullopt}, {16, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nowMinute);
        std::string lines;
        for (int m = 10 * 60; m < 12 * 60 + c.nowMinute; m += 5)
            if (m <= 11 * 60 + 10 || m >= 11 * 60 + 30)
                lines += line(10, m / 60, m % 60, m == 11 * 60 ? "T:8.00 " : "T:5.00 ");
        lines += line(10, 12, c.nowMinute, "T:9.00 ");
        writeMonth(2025, 6, lines);
        clock.set(local(2025, 6, 10, 12, c.nowMinute, 20));
        SkyloomDataManager store;
        store.setHost(nullptr, &values);
        store.init(0);
        const std::optional<double> change = store.changeOverPeriod(SampleKey::Temperature, 9.0, ChangePeriod::OneHour);
        ASSERT_EQ(change.has_value(), c.change.has_value());
        if (!c.change)
            continue;
        EXPECT_NEAR(*change, *c.change, 1e-9);
        now.time = clock.now();
        now.temperature_C = 9.0;
        store.generateWebKeyData(now);
        EXPECT_EQ(store.getDataAsString(0), "9.0°C (1.0)");
    }
}

// In the hour repeated when the clocks go back, the stored minute at the
// present's wall-clock time is the first pass's; the texts are the station's
// reading now.
TEST_F(KeyStrings, TheRepeatedHourShowsTheStationsValues)
{
    TestEnvironment::setTimeZone("Europe/Berlin");
    // 25 October 2026: 03:00 CEST becomes 02:00 CET. 02:01 of the first pass
    // (CEST) is stored with a warmer, lower reading.
    writeMonth(2026, 10, line(25, 2, 1, "T:2.30 D:1.00 Wc:2.30 H:90 W:0.00 Wg:0.00 Pr:1012.3000 Wd:180 "));
    const double firstPass = local(2026, 10, 25, 2, 1, 20);
    clock.set(firstPass + 3600);  // 02:01 CET
    dm.setHost(nullptr, &values);
    dm.init(0);
    now.time = clock.now();
    now.temperature_C = -3.0;
    now.pressure_mB = 1024.0;
    const QStringList all = texts();
    EXPECT_TRUE(all[0].startsWith("-3.0°C")) << all[0].toStdString();
    EXPECT_TRUE(all[4].startsWith("1024.0 mb")) << all[4].toStdString();
}

TEST_F(ValuesTest, ChangeText)
{
    struct Case
    {
        double change;
        int selector;
        bool scrolled;
        int pressureMenu;
        const char* text;
    };
    const Case cases[] = {
        {10000000, kSelTemperature, true, 0, " "},  {0.3, kSelPressure, true, 1, " "},
        {10000000, kSelTemperature, false, 0, "(Cal)"}, {1000000.5, kSelHumidity, false, 0, "(Cal)"},
        {0.26, kSelPressure, false, 1, "(0.26)"},  {0.26, kSelPressure, false, 0, "(0.3)"},
        {0.26, kSelPressure, false, 2, "(0.3)"},   {3.4, kSelWindspeed, false, 0, "(3)"},
        {3.4, kSelWindGust, false, 0, "(3)"},      {3.4, kSelAverageWindspeed, false, 0, "(3)"},
        {-0.44, kSelTemperature, false, 0, "(-0.4)"}, {0.44, kSelHumidity, false, 0, "(0.4)"},
        // A change that rounds to nothing has no sign.
        {-0.2, kSelWindspeed, false, 0, "(0)"},    {-0.04, kSelTemperature, false, 0, "(0.0)"},
    };
    for (const Case& c : cases) {
        setting("pressureUnitsMenu", c.pressureMenu);
        EXPECT_EQ(SkyloomDataManager::fill_delta_str(c.change, c.selector, c.scrolled), c.text)
            << c.change << " " << c.selector;
    }
}

TEST_F(ValuesTest, BarometricTrend)
{
    struct Case
    {
        double change;
        int trend;
        const char* text;
    };
    const Case cases[] = {
        {-2.5, -2, "Falling Rapidly"}, {-2, -2, "Falling Rapidly"}, {-1.99, -1, "Falling Slowly"},
        {-0.7, -1, "Falling Slowly"},  {-0.69, 0, "Steady"},        {0.7, 0, "Steady"},
        {0.71, 1, "Rising Slowly"},    {2, 1, "Rising Slowly"},     {2.01, 2, "Rising Rapidly"},
        {std::nan(""), 0, "N/A"},  // no reading at one end
    };
    SkyloomDataManager dm;
    EXPECT_EQ(dm.getBarometericTrendNumeric(), 0); // no pressure change known
    EXPECT_EQ(dm.getBarometericTrendString(), "N/A");
    struct Values : StoreValueSource
    {
        double pressureDelta3Unconverted() override { return change; }
        double change = 0;
    } values;
    double& change = values.change;
    dm.setHost(nullptr, &values);
    for (const Case& c : cases) {
        change = c.change;
        EXPECT_EQ(dm.getBarometericTrendNumeric(), c.trend) << c.change;
        EXPECT_EQ(dm.getBarometericTrendString(), c.text) << c.change;
    }
}

TEST_F(ValuesTest, CurrentWindDirectionTexts)
{
    SkyloomDataManager dm;
    WeatherSample now;
    EXPECT_EQ(dm.getCurrentWindDirectionAsStringInDegrees(now), "N/A");
    now.averageWinddirection_degrees = 45;
    EXPECT_EQ(dm.getCurrentWindDirectionAsStringInDegrees(now), "045");
    now.averageWinddirection_degrees = 5.4;
    EXPECT_EQ(dm.getCurrentWindDirectionAsStringInDegrees(now), "005");
    struct Values : StoreValueSource
    {
        std::optional<double> averageWindDirection() override { return average; }
        std::optional<double> average = 5.4;
    } values;
    std::optional<double>& average = values.average;
    dm.setHost(nullptr, &values);
    EXPECT_EQ(dm.getWindDirection16ShortString(), "N");
    average = 270;
    EXPECT_EQ(dm.getWindDirection16ShortString(), "W");
    average = std::nullopt;  // no direction in the period: not the last one stored
    EXPECT_EQ(dm.getWindDirection16ShortString(), "N/A");
}
