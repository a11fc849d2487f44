/*
 * Checks how the store names bearings and turns stored wind into roses, runs by bearing, dominant
 * directions and ten-minute ranges. The name tests call static methods and need no data. The
 * others seed a June 2025 month file, start the fixture's store on it and ask by index; a minute
 * at 6 km/h adds 0.1 km of wind run. Live wind and hourly figures come from a StoreValueSource
 * that the test hands to the store.
 */
#include "ValuesTestSupport.h"

#include "weather/DataSelector.h"
#include "store/WindRunData.h"

#include <cmath>
#include <limits>
#include <map>

namespace {
QStringList split(const QString& rose) { return rose.split(QLatin1Char(',')); }
} // namespace

TEST(CompassNames, BandEdges)
{
    struct Case
    {
        double bearing;
        const char *points16, *points32, *points4;
    };
    // The edges are not evenly spaced: among the 16 names W starts at 256, though bands of 22.5
    // degrees centred on the names would start it at 258.75. With four names a band's lower edge
    // belongs to it: 44.9 is North, 45 East.
    const Case cases[] = {
        {11, "N", "N by E", "North"},     {11.5, "NNE", "N by E", "North"}, {350, "N", "N by W", "North"},
        {349, "NNW", "N by W", "North"},  {256, "W", "WSW", "West"},        {255.9, "WSW", "WSW", "West"},
        {-5, "N", "N by W", "North"},     {44.9, "NE", "NE by N", "North"}, {45, "NE", "NE", "East"},
        {90, "E", "East", "East"},        {135, "SE", "SE", "South"},       {180, "S", "South", "South"},
        {314.9, "NW", "NW by W", "West"}, {315, "NW", "NW", "North"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bearing);
        EXPECT_EQ(SkyloomDataManager::getWindDirectionFromParam(c.bearing), c.points16);
        EXPECT_EQ(SkyloomDataManager::getDirectionAsCompass(c.bearing, 1), c.points32);
        EXPECT_EQ(SkyloomDataManager::getDirectionAsCompassFullyExpanded(c.bearing, 1), c.points32);
        EXPECT_EQ(SkyloomDataManager::getDirectionAsCompass(c.bearing, 2), c.points4);
        EXPECT_EQ(SkyloomDataManager::getDirectionAsCompassMoreEnglish(c.bearing, 1), c.points32);
    }
}

TEST(CompassNames, AreLookedUpInTheStringTable)
{
    // MENorth serves the more English names; getDirectionAsCompass looks up North, which has no
    // entry here and comes back as it is.
    Strings::setTable({{"MENorth", "Nord"}, {"East", "Ost"}, {"NNE", "NNO"}});
    EXPECT_EQ(SkyloomDataManager::getDirectionAsCompassMoreEnglish(0, 2), "Nord");
    EXPECT_EQ(SkyloomDataManager::getDirectionAsCompass(0, 2), "North");
    EXPECT_EQ(SkyloomDataManager::getDirectionAsCompass(90, 0), "Ost");
    EXPECT_EQ(SkyloomDataManager::getWindDirectionFromParam(20), "NNO");
    // The table is shared and this test has no fixture to reset it.
    Strings::setTable({});
}

// Now is 10 June 12:00; today starts at index 720. Index k is the minute k
// minutes before now.
class Wind : public ValuesTest
{
protected:
    static double at(int64_t k) { return local(2025, 6, 10, 12, 0) - 60.0 * double(k); }

    // Lines keyed by index (filled copies carry each line on to the next).
    void seed(const std::map<int64_t, std::string, std::greater<>>& lines, StoreValueSource* values = nullptr)
    {
        // std::greater puts the highest index, the oldest minute, first, so the lines go into the
        // file in time order.
        std::string text;
        for (const auto& [k, fields] : lines)
            text += lineAt(at(k), fields);
        writeMonth(2025, 6, text);
        clock.set(at(0) + 20);
        dm.setHost(nullptr, values);
        dm.init(0);
    }

    // Wind from 95 degrees all day at 6 km/h, a reading a minute from the
    // minute before midnight on, but for two minutes of nonsense bearings
    // with a gale.
    void seedSteadyEasterly(StoreValueSource* values = nullptr)
    {
        std::map<int64_t, std::string, std::greater<>> lines;
        for (int64_t k = 721; k >= 0; --k)
            lines[k] = "W:6 Wd:95 ";
        // Each would put 10 km (600 / 60) into some sector if its bearing were wrapped or clamped.
        lines[360] = "W:600 Wd:400 ";
        lines[300] = "W:600 Wd:-5 ";
        seed(lines, values);
    }
    SkyloomDataManager dm;
};

TEST_F(Wind, RoseAndDominantDirectionOfASteadyWind)
{
    seedSteadyEasterly();
    EXPECT_EQ(dm.getDomWindDirectionTodayDegrees(), 90);
    EXPECT_EQ(dm.getDomWindDirectionToday16ShortString(), "E");
    // Today's 721 minutes less the two bad ones give 719 * 0.1 = 71.9 km. Sectors start at 0 and
    // are 45 degrees wide here, so 95 falls in the third.
    EXPECT_EQ(dm.getWindRoseData(8), "0.0,0.0,71.9,0.0,0.0,0.0,0.0,0.0");

    struct Case
    {
        double sectors;
        int numbers;
        int withTheRun;
    };
    // The position is 95 over the sector width, cut down: 45 sectors of 8 degrees give 11. Counts
    // that don't divide 360 evenly give more numbers than asked for: 7 gives 8, and 1.5 gives 2.
    for (const Case& c : {Case{360, 360, 95}, Case{45, 45, 11}, Case{7, 8, 1}, Case{1.5, 2, 0}}) {
        const QStringList parts = split(dm.getWindRoseData(c.sectors));
        ASSERT_EQ(parts.size(), c.numbers) << c.sectors;
        EXPECT_EQ(parts[c.withTheRun], "71.9") << c.sectors;
    }
    EXPECT_EQ(dm.getWindRoseData(1), "71.9,");

    // A range far beyond the stored minutes is cut to them.
    EXPECT_EQ(dm.getWindRoseDataFromTo(8, int64_t(1) << 50, -50), dm.getWindRoseData(8));
    for (double bad : {0.0, 0.5, -1.0, 400.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(dm.getWindRoseData(bad), "Error in wind rose interval (1 to 360 allowed)") << bad;

    setting("windspeedUnitsMenu", 1);
    EXPECT_EQ(dm.getWindRoseData(4), "0.0,44.7,0.0,0.0");
}

TEST_F(Wind, WindRunByBearingAndTheLiveWind)
{
    struct Values : StoreValueSource
    {
        bool liveWind(double& speed, double& bearing) override
        {
            speed = 500;
            bearing = 183.7;
            return true;
        }
    } values;
    seedSteadyEasterly(&values);
    WindRunData data;
    // A mark that shows whether the call writes the field.
    data.live_windrun = -1;
    dm.getWindRunData(data, 720, 0, true);
    EXPECT_NEAR(data.windrun_buckets[95], 71.9, 1e-9);
    EXPECT_EQ(data.windrun_buckets[0], 0);
    EXPECT_NEAR(data.windrun_max, 71.9, 1e-9);
    EXPECT_EQ(data.max_bearing, 95);
    EXPECT_EQ(data.live_bucket, 95);
    EXPECT_EQ(data.live_windrun, -1); // LiveWindVectorCB is off

    setting("LiveWindVectorCB", "1");
    dm.getWindRunData(data, 720, 0, true);
    // The maximum grows to hold the live wind, while max_bearing stays with the stored run.
    EXPECT_EQ(data.windrun_max, 500);
    EXPECT_EQ(data.max_bearing, 95);
    EXPECT_EQ(data.live_bucket, 183);
    EXPECT_EQ(data.live_windrun, 500);
}

TEST_F(Wind, CalmDay)
{
    // Without wind there is no direction, so the stored 95 must not show in the results.
    seed({{720, "W:0 Wd:95 "}, {0, "W:0 Wd:95 "}});
    EXPECT_EQ(dm.getDomWindDirectionTodayDegrees(), 0);
    EXPECT_EQ(dm.getWindRoseData(8), "0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0");
    WindRunData data;
    dm.getWindRunData(data, 720, 0, false);
    EXPECT_EQ(data.windrun_max, 0);
    EXPECT_EQ(data.max_bearing, 0);
}

TEST_F(Wind, EqualRunsKeepTheOlderSector)
{
    // 00:00-05:59 and 06:00-11:59 carry the same run from two directions
    // (a reading a minute from the minute before midnight on).
    auto day = [](const char* morning, const char* later) {
        std::map<int64_t, std::string, std::greater<>> lines;
        // Index 360 is 06:00. The range from 720 to 1 gives both directions 360 minutes, 36 km
        // each; index 0 would put the later one ahead.
        for (int64_t k = 721; k >= 0; --k)
            lines[k] = std::string("W:6 Wd:") + (k > 360 ? morning : later) + " ";
        return lines;
    };
    seed(day("200", "20"));
    EXPECT_EQ(dm.getDomWindDirectionDegrees(720, 1), 200);
    QDir(Paths::locationFolder()).removeRecursively();
    // The same bearings swapped, so that age decides and not the size of the bearing.
    seed(day("20", "200"));
    EXPECT_EQ(dm.getDomWindDirectionDegrees(720, 1), 20);
}

TEST_F(Wind, DirectionRangeOfTheLastTenMinutes)
{
    struct Case
    {
        std::vector<const char*> directions; // indexes 9 down to 0
        int from, to;
    };
    // The ends are the lowest and highest bearing cut down to tens, with no arc across north: 3
    // and 355 give 0 and 350. The 400 takes the low end to 0, where the other nine would give 30.
    const Case cases[] = {
        {{"20", "355", "3", "10", "20", "355", "3", "10", "20", "355"}, 0, 350},
        {{"400", "35", "38", "41", "47", "44", "38", "35", "36", "39"}, 0, 40},
        {{"125", "131", "128", "126", "129", "133", "139", "127", "126", "130"}, 120, 130},
    };
    for (const Case& c : cases) {
        QDir(Paths::locationFolder()).removeRecursively();
        std::map<int64_t, std::string, std::greater<>> lines;
        for (int64_t k = 9; k >= 0; --k)
            lines[k] = std::string("Wd:") + c.directions[size_t(9 - k)] + " ";
        seed(lines);
        EXPECT_EQ(dm.BearingRangeFrom10(), c.from) << c.directions[0];
        EXPECT_EQ(dm.BearingRangeTo10(), c.to) << c.directions[0];
    }
}

TEST_F(Wind, DominantDirectionOfWholeHours)
{
    // Speeds add up in bands of ten degrees: 200 and 209.9 make 30 + 25 = 55 and beat 95.5 and 95
    // with 10 + 20 = 30. The hour of -10000 adds to neither.
    const std::map<int64_t, std::pair<double, double>> hours{
        {300, {10, 95.5}}, {240, {30, 200}}, {180, {-10000, -10000}}, {120, {25, 209.9}}, {60, {20, 95}},
        {0, {0, 300}}};
    struct Values : StoreValueSource
    {
        explicit Values(const std::map<int64_t, std::pair<double, double>>& hours) : hours(hours) {}
        bool hourlyWindStats(int64_t index, double& speed, double& direction) override
        {
            asked.push_back(index);
            std::tie(speed, direction) = hours.at(index);
            return true;
        }
        const std::map<int64_t, std::pair<double, double>>& hours;
        std::vector<int64_t> asked;
    } values(hours);
    const std::vector<int64_t>& asked = values.asked;
    seedSteadyEasterly(&values);
    EXPECT_EQ(dm.getDomWindDirectionDegreesHrs(300, 0), 200);
    EXPECT_EQ(asked, (std::vector<int64_t>{300, 240, 180, 120, 60, 0}));

    // Without a value source there are no hourly figures, and the stored easterly doesn't stand in
    // for them.
    dm.setHost(nullptr, nullptr);
    EXPECT_EQ(dm.getDomWindDirectionDegreesHrs(300, 0), 0);
}
