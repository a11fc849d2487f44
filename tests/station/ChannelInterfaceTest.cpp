// The channel interface's code tables and conversions, and the archive
// download window's texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "StationTestSupport.h"
#include "station/ChannelInterface.h"
#include "station/HistoricalProgressWindow.h"
#include "station/StationPlugInManager.h"
#include "platform/Defaults.h"

using namespace StationTest;

namespace {

// Runs ChannelInterface on a real host whose scripted station gives six channels with known
// readings, so texts and changes can be checked against fixed numbers. Two stub contexts stand in
// for the rest of the program: ctx converts units for the host, and labels supplies unit names,
// compass texts and the values of an hour ago. Both read the fixture's fields at the time of the
// call, so a test can switch units after SetUp. The download window's test at the end needs none
// of this and uses its static functions and a window of its own.
class ChannelInterfaceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    int pressureUnits = 0;
    int directionUnits = 0;
    bool fahrenheit = true;
    // User units: Fahrenheit for every temperature conversion class, and
    // inches of mercury when pressureUnits is 1.
    struct Context : StationHostContext
    {
        explicit Context(ChannelInterfaceTest& t) : t(t) {}
        void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
        double convert(double v, int sel) override
        {
            // Selection 1 is the temperature class: a reading of 10 becomes 10 x 1.8 + 32 = 50.
            if (sel == 1 && t.fahrenheit) return v * 1.8 + 32;
            if (sel == 4 && t.pressureUnits == 1) return v * 0.0295300;
            return v;
        }
        double reverseConvert(double v, int sel) override
        {
            if (sel == 1 && t.fahrenheit) return (v - 32) / 1.8;
            if (sel == 4 && t.pressureUnits == 1) return v / 0.0295300;
            return v;
        }
        std::optional<int> getUnits(int sel) override
        {
            return sel == 4 ? t.pressureUnits : sel == 6 ? t.directionUnits : 0;
        }
        // Type 503 is given the pressure class (4) and the other synthetic types the temperature
        // class (1).
        int syntheticUnitsType(ChannelType type) override { return type == 503 ? 4 : 1; }
        ChannelInterfaceTest& t;
    } ctx{*this};
    // Units labels that follow pressureUnits, every direction "E", a gust of
    // 5 an hour ago and the wind from directionThen.
    struct Labels : ChannelInterfaceContext
    {
        explicit Labels(ChannelInterfaceTest& t) : t(t) {}
        QString getUnitsString(int sel) override
        {
            return sel == 4 ? (t.pressureUnits == 1 ? QStringLiteral("inHg") : QStringLiteral("mb")) : QStringLiteral("u");
        }
        std::optional<QString> directionAsCompass(double, int) override { return QStringLiteral("E"); }
        // Selection 12 is the gust: 20 now less 5 an hour ago is 15. Other selections report that
        // no change is known.
        double hourChangeConverted(int sel) override { return sel == 12 ? 15.0 : kNoChange; }
        std::optional<double> windDirectionHourAgo() override { return t.directionThen; }
        ChannelInterfaceTest& t;
    } labels{*this};
    // Declared after labels, which is harmless: labels keeps just a reference to the fixture and
    // reads this field when a change is asked for.
    std::optional<double> directionThen;
    std::unique_ptr<StationPlugInManager> host;
    std::unique_ptr<ChannelInterface> api;

    void SetUp() override
    {
        Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
        Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
        const QString folder = dir.path() + QStringLiteral("/plugins");
        ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        const QString fx = dir.path() + QStringLiteral("/fixture.json");
        // The gust has no validity of its own: it needs the anemometer's wind
        // speed. The inside temperature is one the station marks invalid.
        QJsonObject json = fixture({1, 4, 7, 18, 5, 14}, {10, 1013.25, 100, 20, 12, 0});
        setReading(json, 5, 0, false);
        writeJson(fx, json);
        ASSERT_TRUE(host->connectToStation(QStringLiteral("Scripted Station"), fx, QString()));
        ASSERT_TRUE(host->startThread(QStringLiteral("Scripted Station")));
        // Without calibration entries the readings reach the tests exactly as the fixture gives
        // them.
        host->calibration().setEntries({});
        // The channels hold the newest sample's values from the first pass on.
        ASSERT_TRUE(waitFor([&] { return host->immediateSample().pressure_mB.has_value(); }));
        api = std::make_unique<ChannelInterface>(host.get(), &labels);
    }
};

} // namespace

TEST_F(ChannelInterfaceTest, FamiliesOfChannelTypes)
{
    struct Case { ChannelType a, b; bool same; };
    // A type does not count as a relative of itself: {1, 1} and {4, 4} are false, while 1 with 2
    // is true. A synthetic type can belong to a driver type's family, as 503 does to 4.
    const Case cases[] = {{1, 1, false}, {1, 2, true}, {4, 4, false}, {15, 5, false}, {17, 5, true},
                          {7, 8, true},  {9, 11, false}, {503, 4, true}, {504, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(api->channelType(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(ChannelInterfaceTest, UnknownTypesMapToTheLastRow)
{
    // Codes without a row of their own still get an answer from each table: data selection 1, base
    // type 0 and statistics type -1.
    for (ChannelType t : {0, 66, 499, 1000}) {
        EXPECT_EQ(ChannelInterface::convertFromChannelTypeToDataSel(t), 1);
        EXPECT_EQ(api->convertChannelTypeToBaseType(t), 0);
        EXPECT_EQ(ChannelInterface::convertFromChannelTypeToStatsType(t), -1);
    }
    EXPECT_EQ(ChannelInterface::convertFromChannelTypeToDataSel(27), 82);
    EXPECT_EQ(ChannelInterface::convertFromChannelTypeToStatsType(54), 40);
    // A channel number of -1 gives this marker, which is not the -10000 that the host's series use
    // for a missing value.
    EXPECT_EQ(api->getUnconvertedChannelDataXMinutesAgo(-1, 10), -10000000.0);
}

TEST_F(ChannelInterfaceTest, ConversionsFollowTheTemperatureClassAndRoundTrip)
{
    EXPECT_DOUBLE_EQ(api->convertToUserUnits(2, 10), 50);   // dew point uses the temperature units
    // pressureUnits is still 0 here, so the pressure types pass through unchanged and the
    // temperature types test the arithmetic.
    for (ChannelType t : {1, 2, 3, 4, 5, 6, 9, 14, 25, 49, 53, 57, 59, 62, 501, 503, 505}) {
        const double x = 12.34;
        EXPECT_NEAR(api->convertFromUserUnits(t, api->convertToUserUnits(t, x)), x, 1e-9) << t;
    }
}

TEST_F(ChannelInterfaceTest, ChannelsAsTextAndTheirChangeOverAnHour)
{
    // -1 means no channel has the type. The six fixture types take channels 0 to 5, so the first
    // synthetic one, type 500, is channel 6.
    EXPECT_EQ(api->getFirstChannelOfType(25), -1);
    EXPECT_EQ(api->getFirstChannelOfType(500), 6);
    pressureUnits = 1;
    // 1013.25 x 0.02953 = 29.9213, shown with three decimals in inches of mercury.
    EXPECT_EQ(api->getChannelConvertedValueAsLocalisedString(1, true), QStringLiteral("29.921 inHg"));
    directionUnits = 1;
    // The compass text stands alone: the unit label "u" is not added, although units are asked
    // for.
    EXPECT_EQ(api->getChannelConvertedValueAsLocalisedString(2, true), QStringLiteral("E"));
    // value_or(-1) turns a missing change into an ordinary failed comparison.
    EXPECT_DOUBLE_EQ(api->getChannelDelta(3).value_or(-1), 15.0);  // 15-minute gust: the store's change
    // A direction's change: degrees less degrees, no wrap at 360; none
    // without a reading an hour ago.
    EXPECT_EQ(api->getChannelDelta(2), std::nullopt);
    // The fixture's direction is 100, so the change is 100 - 350 = -250, not the 110 of the
    // shorter way round.
    directionThen = 350;
    EXPECT_EQ(api->getChannelDelta(2), -250.0);
    EXPECT_EQ(api->getChannelType(-1), -1);
}

// A reading the station marks invalid is no value: its text is "N/A" (not
// 0 converted, "32.0"), and it has no change over the hour.
TEST_F(ChannelInterfaceTest, AnInvalidReadingHasNoTextAndNoChange)
{
    // Makes sure channel 5 is the invalid inside temperature, so the checks below cannot pass on
    // another channel.
    ASSERT_EQ(api->getChannelType(5), 14);
    EXPECT_FALSE(api->getChannelStatus(5));
    EXPECT_EQ(api->getChannelConvertedValueAsLocalisedString(5, true), QStringLiteral("N/A"));
    EXPECT_EQ(api->getChannelConvertedValueAsLocalisedString(5, false), QStringLiteral("N/A"));
    EXPECT_EQ(api->getChannelDelta(5), std::nullopt);
    // A valid temperature on the same station still gets its text: 10 becomes 50.0, with the label
    // joined on without a space.
    EXPECT_EQ(api->getChannelConvertedValueAsLocalisedString(0, true), QStringLiteral("50.0u"));
}

TEST(HistoricalProgress, BarMaximumAndTexts)
{
    // An empty download still gets a maximum of 1, because a Qt progress bar whose minimum and
    // maximum are both 0 shows a busy indicator instead of progress.
    EXPECT_EQ(HistoricalProgressWindow::maximumFor(0), 1);
    EXPECT_EQ(HistoricalProgressWindow::maximumFor(513), 513);
    EXPECT_EQ(HistoricalProgressWindow::maximumFor(514), 515);

    // x of m records are done after the elapsed seconds, and the time left is r = elapsed x (m -
    // x) / x.
    struct Case { double x, m, elapsed; const char* text; };
    // The first record gives no text, and up to the tenth there is no estimate yet. Then 11 x 989
    // / 11 = 989 s, or 16.5 minutes, is shown as 17. Short times go to fixed steps, and the 2 s
    // left at 50 of 52 still reads 5 seconds.
    const Case cases[] = {
        {1, 100, 1, ""},
        {2, 100, 1, "Calculating time remaining..."},
        {10, 100, 1, "Calculating time remaining..."},
        {11, 1000, 11, "Download time remaining: about 17 minutes."},   // r = 989 s
        {50, 100, 50, "Download time remaining: about a minute."},     // r = 50 s
        {50, 70, 50, "Download time remaining: about 30 seconds."},    // r = 20 s
        {50, 60, 50, "Download time remaining: about 10 seconds."},    // r = 10 s
        {50, 52, 50, "Download time remaining: about 5 seconds."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoricalProgressWindow::timeRemainingText(c.x, c.m, c.elapsed), QString::fromUtf8(c.text))
            << c.x << "/" << c.m;
    // A count past the total gives the finishing text instead of more than 100%.
    EXPECT_EQ(HistoricalProgressWindow::progressText(101, 100), QStringLiteral("Finishing historical download..."));
    EXPECT_EQ(HistoricalProgressWindow::progressText(50, 100),
              QStringLiteral("Please wait while Skyloom downloads historical weather data - 50 of 100 (50% complete)."));

    HistoricalProgressWindow w;
    w.showHistoricalProgress(9, false);
    EXPECT_TRUE(w.isHistoricalDLInProgress());
    EXPECT_TRUE(w.isVisible());
    // An update with nothing downloaded must leave the time text empty, since there is no rate to
    // work from.
    w.updateHistoricalProgress(0, false);
    EXPECT_TRUE(w.timeText().isEmpty());
    w.closeHistoricalProgress();
    EXPECT_FALSE(w.isHistoricalDLInProgress());
}
