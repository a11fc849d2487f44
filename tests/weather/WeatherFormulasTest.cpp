// Weather formulas against values worked out from their published definitions
// by formula_reference.py (in this folder), run once; numbers copied here.
#include "weather/WeatherAlgorithms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using W = WeatherAlgorithms;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case2
{
    double a, b, expected;
};
struct Case3
{
    double a, b, c, expected;
};
} // namespace

TEST(WeatherFormulas, WindChillNorthAmerican2001)
{
    const Case2 cases[] = {
        {-10, 20, -17.860584}, {0, 30, -6.472952}, {-20, 50, -35.400468},
        {40, 0, 37.98},   // calm and hot: 13.12 + 0.6215 T is below T
        {5, 0, 5},        // calm: the formula is above T, so T
        {10, 5, 9.755116},
        {10, -5, 10},     // a negative wind speed has no power 0.16
    };
    for (const auto& c : cases)
        EXPECT_NEAR(W::calcWindChillInC(c.a, c.b), c.expected, 1e-5) << c.a << " C, " << c.b << " km/h";
}

TEST(WeatherFormulas, HeatIndexRothfuszInFahrenheit)
{
    const Case2 cases[] = {
        {90, 50, 94.596941}, {100, 40, 109.255562}, {85, 80, 96.811998},
        {79.9, 90, 79.9}, // below 80 F the temperature is returned
        {90, 3, 90},      // the regression falls below T: T
        {90, 1, 90},      // taken as 3 %
    };
    for (const auto& c : cases)
        EXPECT_NEAR(W::calcHeatIndex(c.a, c.b), c.expected, 1e-5) << c.a << " F, " << c.b << " %";
}

TEST(WeatherFormulas, DewPointAndHumidityMagnus)
{
    // calcDewpointInC takes the humidity first. Its constants 430.22 and 19.08
    // are 237.7 ln 6.11 and 17.27 + ln 6.11 rounded, hence the tolerance
    // against the exact Magnus-Tetens inverse.
    const Case2 dew[] = {{50, 20, 9.253929}, {90, 0, -1.441413}, {80, -10, -12.783952}, {100, 25, 25.0},
                         {10, 35, -1.179567}};
    for (const auto& c : dew)
        EXPECT_NEAR(W::calcDewpointInC(c.a, c.b), c.expected, 2e-3) << c.a << " %, " << c.b << " C";

    const Case2 rh[] = {{20, 10, 52.567031}, {25, 25, 100.0}, {10, 12, 114.194948}}; // not limited to 100
    for (const auto& c : rh)
        EXPECT_NEAR(W::calcRHInC(c.a, c.b), c.expected, 1e-5) << c.a << " C, dew point " << c.b;
}

TEST(WeatherFormulas, VapourPressureApparentTemperaturesAndHumidex)
{
    EXPECT_NEAR(W::calculateVapourPressure(20, 50), 11.66134, 1e-5);
    EXPECT_NEAR(W::calculateVapourPressure(35, 80), 44.813206, 1e-5);

    const Case3 aus[] = {{30, 10, 50, 31.032937}, {10, 36, 80, 2.236577}, {35, 0, 20, 34.69709}};
    for (const auto& c : aus)
        EXPECT_NEAR(W::calcApparentTemperatureAus(c.a, c.b, c.c), c.expected, 1e-5);
    const Case3 us[] = {{30, 10, 50, 30.923161}, {10, 36, 80, 3.161562}, {35, 0, 20, 35.94066}};
    for (const auto& c : us)
        EXPECT_NEAR(W::calcApparentTemperatureUS(c.a, c.b, c.c), c.expected, 1e-5);

    const Case2 humidex[] = {{30, 70, 40.888363}, {25, 50, 28.217168}, {40, 30, 46.686418}};
    for (const auto& c : humidex) {
        EXPECT_NEAR(W::calcHumidex(c.a, 0, c.b), c.expected, 1e-5);
        EXPECT_DOUBLE_EQ(W::calcHumidex(c.a, 50, c.b), W::calcHumidex(c.a, 0, c.b)); // wind is ignored
    }
}

TEST(WeatherFormulas, CloudBaseInFeet)
{
    EXPECT_DOUBLE_EQ(W::calcCloudBase(70, 61), 2000);
    EXPECT_DOUBLE_EQ(W::calcCloudBase(60, 65), 0); // dew point above the temperature
    EXPECT_NEAR(W::calcCloudBase(80, 50), 6666.666667, 1e-5);
}

TEST(WeatherFormulas, MissingOrZeroHumidityNeverGivesNaN)
{
    for (double rh : {0.0, -5.0, kNaN}) {
        for (double t : {-20.0, 0.0, 25.0}) {
            SCOPED_TRACE(testing::Message() << "humidity " << rh << ", temperature " << t);
            const double dew = W::calcDewpointInC(rh, t);
            EXPECT_FALSE(std::isnan(dew));
            EXPECT_LT(dew, t);
            EXPECT_FALSE(std::isnan(W::calculateVapourPressure(t, rh)));
            EXPECT_FALSE(std::isnan(W::calcApparentTemperatureAus(t, 10, rh)));
            EXPECT_FALSE(std::isnan(W::calcApparentTemperatureUS(t, 10, rh)));
            EXPECT_FALSE(std::isnan(W::calcHumidex(t, 10, rh)));
            EXPECT_FALSE(std::isnan(W::calcHeatIndex(t * 9 / 5 + 32 + 60, rh)));
            // A missing humidity makes no conditions text rather than one of a stand-in.
            EXPECT_EQ(QString(W::currentConditionsKey(0, rh, t, 0)).isEmpty(), std::isnan(rh));
        }
    }
    // Dry air tends to the formula's limit; a tiny humidity comes close to it.
    EXPECT_DOUBLE_EQ(W::calcDewpointInC(0, 20), -237.7);
    EXPECT_GT(W::calcDewpointInC(1e-9, 20), -237.7);
    EXPECT_LT(W::calcDewpointInC(1e-9, 20), W::calcDewpointInC(1, 20));
    // A missing humidity is taken as dry air, the same as 0 %.
    EXPECT_DOUBLE_EQ(W::calcApparentTemperatureAus(30, 10, kNaN), W::calcApparentTemperatureAus(30, 10, 0));
    EXPECT_DOUBLE_EQ(W::calcHeatIndex(110, kNaN), W::calcHeatIndex(110, 3));
    EXPECT_TRUE(W::isBrightSunshine(1000, kNaN));
    EXPECT_FALSE(W::isBrightSunshine(69, kNaN));
}

TEST(WeatherFormulas, AngularDifferenceAndQuadrants)
{
    const Case2 cases[] = {
        {350, 10, 20}, {10, 350, -20}, {0, 180, -180}, {100, 300, -160}, {200, 10, 170},
        {350, 360, 370}, // 360 is quadrant 0 with its value unchanged
        {45, 80, 35},    {80, 100, 20}, {270, 100, -170}, {90, 270, -180},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(W::GetAngularDiff(c.a, c.b), c.expected) << c.a << " to " << c.b;
    EXPECT_EQ(W::GetQuad(0), 0);
    EXPECT_EQ(W::GetQuad(90), 1);
    EXPECT_EQ(W::GetQuad(269), 2);
    EXPECT_EQ(W::GetQuad(359), 3);
    EXPECT_EQ(W::GetQuad(360), 0);
    EXPECT_EQ(W::GetQuad(-1), 0);
    // Directions that are not numbers or far out of range do not reach an
    // undefined integer conversion.
    EXPECT_TRUE(std::isnan(W::GetAngularDiff(kNaN, 10)));
    EXPECT_DOUBLE_EQ(W::GetAngularDiff(1e300, 1e300), 0);
}

TEST(WeatherFormulas, BrightSunshineAndConditionsText)
{
    EXPECT_TRUE(W::isBrightSunshine(175, 50));
    EXPECT_FALSE(W::isBrightSunshine(174.9, 50));
    EXPECT_TRUE(W::isBrightSunshine(70, 0));

    struct C
    {
        double rain, rh, t, solar;
        const char* text;
    };
    // Humidities chosen from the dew-point formula to put the cloud base in each band.
    const C cases[] = {
        {0, 20, 25, 0, "Clear"},
        {0, 60, 20, 0, "Light Clouds"},       // base about 2900 ft
        {0, 95, 15, 0, "Heavy Clouds"},       // base about 280 ft
        {0, 95, 15, 121, "Sunny"},
        {2.5, 80, 20, 121, "Rain"},
        {0.1, 20, 25, 0, "Clear"},            // 0.1 mm/h exactly is not rain
        {0.11, 20, 25, 0, "Light Rain"},
        {6.5, 20, 25, 0, "Heavy Rain"},
        {12.5, 20, 25, 0, "Torrential Rain"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(W::currentConditionsKey(c.rain, c.rh, c.t, c.solar), c.text) << c.rain << " " << c.rh << " " << c.t;

    // Band edges, from a dew point that gives the base exactly.
    auto keyForBase = [](double baseFeet) {
        // t and td in F give the base; back to C and a humidity for the call.
        const double tF = 77.0, tdF = tF - baseFeet * 4.5 / 1000.0;
        const double t = (tF - 32) * 5 / 9, td = (tdF - 32) * 5 / 9;
        return QString(W::currentConditionsKey(0, W::calcRHInC(t, td), t, 0));
    };
    EXPECT_EQ(keyForBase(4600), "Clear");
    EXPECT_EQ(keyForBase(4300), "Scattered Clouds");
    EXPECT_EQ(keyForBase(1800), "Cloudy");
    EXPECT_EQ(keyForBase(900), "Overcast");
    EXPECT_EQ(W::getCurrentConditionsString(2.5, 80, 20, 121), "Rain");
}
