/*
 * Checks the unit labels, formatted figures and chart axis ranges that follow from a quantity code
 * and a choice of units. The larger tests are tables of code, choice and expected result run
 * through one loop, so a new case is usually a new row. The choice is passed into each call, while
 * the resolver for synthetic channels is shared state that is set before use and cleared
 * afterwards.
 */
#include "weather/UnitsLabels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// All seven arguments are plain ints, so a swapped pair still compiles. The third sets pressure
// and the fourth wind speed, the two that the tables vary most.
UnitsChoice choice(int t, int d, int p, int w, int wd, int r, int cb)
{
    UnitsChoice u;
    u.t_units_type = t;
    u.d_units_type = d;
    u.p_units_type = p;
    u.w_units_type = w;
    u.winddirection_units_type = wd;
    u.precipitation_units_type = r;
    u.cb_units_type = cb;
    return u;
}

// In the tables below, all zeros give °C, mb, km/h and mm, and all ones give °F, inHg, MPH and in.
const UnitsChoice kMetric = choice(0, 0, 0, 0, 0, 0, 0);
const UnitsChoice kImperial = choice(1, 1, 1, 1, 1, 1, 1);

struct Range
{
    double lower, upper;
};

// Takes the minimum first, while get_sensible_min_max takes the maximum first. The -999 start
// values show up in a failed comparison if a bound is left unwritten.
Range range(double min, double max, int code, UnitsChoice u = kMetric)
{
    double where[2] = {-999, -999};
    UnitsLabels::get_sensible_min_max(max, min, where, code, u);
    return {where[0], where[1]};
}

// Resolver from channel type to unit code for the synthetic channel test: 503 has pressure's code
// 4, and other types get 201, whose label is empty.
int syntheticUnits(int channelType) { return channelType == 503 ? 4 : 201; }

} // namespace

TEST(UnitsLabels, ValueLabels)
{
    struct C
    {
        int code;
        UnitsChoice u;
        const char* label;
    };
    // Code 13 follows the wind speed choice: knots give NM's and m/s gives metres. An empty label
    // marks a quantity without units, whereas a code the function does not handle returns the Bad
    // Selector text.
    const C cases[] = {
        {1, kMetric, "°C"},           {1, kImperial, "°F"},
        {2, choice(1, 0, 0, 0, 0, 0, 0), "°C"}, // dew point by its own choice
        {150, kImperial, "°F"},       {4, kMetric, "mb"},
        {4, kImperial, "inHg"},       {4, choice(0, 0, 4, 0, 0, 0, 0), "hPa"},
        {5, kMetric, "km/h"},         {12, kImperial, "MPH"},
        {5, choice(0, 0, 0, 2, 0, 0, 0), "Knots"}, {5, choice(0, 0, 0, 3, 0, 0, 0), "m/s"},
        {13, choice(0, 0, 0, 2, 0, 0, 0), "NM's"}, {13, choice(0, 0, 0, 3, 0, 0, 0), "metres"},
        {13, kImperial, "miles"},     {7, kMetric, "mm"},
        {64, kImperial, "in"},        {16, kMetric, "Metres"},
        {16, kImperial, "Feet"},      {6, kMetric, "°"},
        {21, kImperial, ""},          {9, kImperial, "%"},
        {75, kMetric, "%"},           {99, kImperial, "ppm"},
        {34, kMetric, ""},            {41, kMetric, "cb"},
        {17, kMetric, "W/m^2"},       {18, kMetric, ""},
        {50, kMetric, "hrs"},
        {25, kMetric, "Bad Selector to SkyloomController:getUnitsString:selector"},
        {22, kMetric, "Bad Selector to SkyloomController:getUnitsString:selector"},
        {0, kMetric, "Bad Selector to SkyloomController:getUnitsString:selector"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitsLabels::getUnitsString(c.code, c.u), QString::fromUtf8(c.label)) << "code " << c.code;

    EXPECT_EQ(UnitsLabels::getUnitsStringAbs(8, kMetric), "mm");
    EXPECT_EQ(UnitsLabels::getUnitsStringAbs(63, kImperial), "inches");
    // Code 1 has a label in getUnitsString but not here, and the error text names the function
    // that was called.
    EXPECT_EQ(UnitsLabels::getUnitsStringAbs(1, kMetric), "Bad Selector to SkyloomController:getUnitsStringAbs:selector");
}

// Figures as people write them: the quantity's usual places, no thousands
// separator, a space before the units (none before "%"), the rain rate per
// hour, and a rounded zero without its sign.
TEST(UnitsLabels, FiguresCarryTheirUsualPlacesAndUnits)
{
    const UnitsChoice hPa = choice(0, 0, 4, 0, 0, 0, 0);
    const QLocale us(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    struct C
    {
        int code;
        UnitsChoice u;
        double value;
        bool change;
        const QLocale& locale;
        const char* text;
    };
    // -0.04 rounds to zero at one place and loses its sign, while -0.05 rounds to -0.1 and keeps
    // it. Pressure has one place in hPa and two in inHg, and not-a-number is shown without units.
    const C cases[] = {
        {4, hPa, 1024.006, false, us, "1024.0 hPa"},
        {4, hPa, 9.970, true, us, "10.0 hPa/h"},
        {4, hPa, 1024.006, false, german, "1024,0 hPa"},
        {4, kImperial, 30.2401, false, us, "30.24 inHg"},
        {7, kMetric, 0.0, false, us, "0.0 mm/h"},
        {7, kImperial, 0.123, false, us, "0.12 in/h"},
        {8, kMetric, 1234.56, false, us, "1234.6 mm"},
        {1, kMetric, -0.04, false, us, "0.0 °C"},
        {1, kMetric, -0.05, false, us, "-0.1 °C"},
        {1, kImperial, -0.02, true, us, "0.0 °F/h"},
        {5, kMetric, 12.34, false, us, "12.3 km/h"},
        {9, kMetric, 85.4, false, us, "85%"},
        {16, kMetric, 2780.4, false, us, "2780 Metres"},
        {17, kMetric, 693.4, false, us, "693 W/m^2"},
        {18, kMetric, 3.26, false, us, "3.3"},
        {1, kMetric, std::nan(""), false, us, "N/A"},
    };
    for (const auto& c : cases) {
        const QString text = c.change ? UnitsLabels::changeFigure(c.code, c.value, c.u, c.locale)
                                      : UnitsLabels::figure(c.code, c.value, c.u, c.locale);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << "code " << c.code << " value " << c.value;
    }
}

TEST(UnitsLabels, ChangePerHourAndSpokenLabels)
{
    struct C
    {
        int code;
        UnitsChoice u;
        const char* label;
    };
    // Code 7 is already a rate, so its change is per hour twice, while code 8 is an amount and
    // gets a single /h. Code 35 shows /h alone.
    const C cases[] = {
        {13, kImperial, "Miles/h"},   {13, choice(0, 0, 0, 2, 0, 0, 0), "NM's/h"},
        {7, kMetric, "mm/h/h"},       {7, kImperial, "in/h/h"},
        {14, kMetric, "mm/h"},        {8, kImperial, "in/h"},
        {1, kImperial, "°F/h"},       {90, kMetric, "°C/h"},
        {4, choice(0, 0, 4, 0, 0, 0, 0), "hPa/h"}, {12, choice(0, 0, 0, 3, 0, 0, 0), "m/s/h"},
        {16, kMetric, "Metres/h"},    {6, kMetric, "°/h"},
        {10, kMetric, "%/h"},         {35, kMetric, "/h"},
        {17, kMetric, "W/m^2/h"},     {100, kMetric, "ppm/h"},
        {26, kMetric, "Bad Selector to SkyloomController:getUnitsDeltaString:selector"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitsLabels::getUnitsDeltaString(c.code, c.u), QString::fromUtf8(c.label)) << "code " << c.code;

    // The comparison is exact, so the spelling and the leading space in these labels are part of
    // what is fixed.
    EXPECT_EQ(UnitsLabels::getUnitsStringSpeech(2, kImperial), "degrees faarenheit");
    EXPECT_EQ(UnitsLabels::getUnitsStringSpeech(4, choice(0, 0, 4, 0, 0, 0, 0)), "hecto pascals");
    EXPECT_EQ(UnitsLabels::getUnitsStringSpeech(5, choice(0, 0, 0, 3, 0, 0, 0)), " meters per second");
    EXPECT_EQ(UnitsLabels::getUnitsStringSpeech(12, kMetric),
              "Bad Selector to SkyloomController:getUnitsStringSpeech:selector");
}

TEST(UnitsLabels, SyntheticChannelsTakeTheirChannelsUnits)
{
    EXPECT_EQ(UnitsLabels::getUnitsString(200, kMetric), "");
    UnitsLabels::setSyntheticUnitsResolver(&syntheticUnits);
    // inHg is the label of code 4, and the resolver returns 4 just for 503, so code 200 has to
    // look up that channel type.
    EXPECT_EQ(UnitsLabels::getUnitsString(200, kImperial), "inHg");
    EXPECT_EQ(UnitsLabels::getUnitsString(201, kImperial), ""); // a custom unit
    const Range r = range(1003.4, 1021.7, 200);
    EXPECT_EQ(r.lower, 1000);
    EXPECT_EQ(r.upper, 1030);
    // The resolver would outlive this test, so it is cleared to keep later tests from seeing it.
    UnitsLabels::setSyntheticUnitsResolver(nullptr);
}

TEST(UnitsLabels, AxisRanges)
{
    struct C
    {
        double min, max;
        int code;
        UnitsChoice u;
        double lower, upper;
    };
    const UnitsChoice inHg = choice(0, 0, 1, 0, 0, 0, 0);
    // Bounds usually widen to the next step, so 3.2..17.8 becomes 0..20 for temperature. A maximum
    // already on a step may stay, as 30 does for code 5, or move up, as 2000 does for code 16,
    // which goes to 3000.
    const C cases[] = {
        {3.2, 17.8, 1, kMetric, 0, 20},
        {5, 5, 1, kMetric, 0, 10},           // flat: widened to 4..6 first
        {-0.004, 12, 1, kMetric, -10, 20},   // the range alone does not clamp
        {-3, 4, 11, kMetric, -10, 10},
        {1003.4, 1021.7, 4, kMetric, 1000, 1030},
        {29.61, 30.12, 4, inHg, 29, 31},
        {0, 640, 17, kMetric, 0, 1000},
        {0, 1030, 17, kMetric, 0, 2000},
        {0, 430, 17, kMetric, 0, 500},
        {0, 800, 17, kMetric, 0, 1000},      // 800 becomes 900 first
        {150, 640, 17, kMetric, 0, 700},     // the minimum is not near 0: no jump
        {0, 2000, 16, kMetric, 0, 3000},
        {0, 2500, 16, kMetric, 0, 3000},
        {400, 1200, 99, kMetric, 0, 2000},
        {0, 123, 13, kMetric, 0, 200},
        {12, 350, 6, kMetric, 12, 350},
        {-2, 30, 5, kMetric, 0, 30},         // speeds never go below 0
        {0, 3.4, 7, kMetric, 0, 5},
        {0, 0.2, 7, kMetric, 0, 1},
        {0, 0, 8, kMetric, 0, 1},            // rain is not widened
        {2, 35, 7, kMetric, 0, 40},
        {0, 31, 14, kMetric, 0, 40},
        {0, 0.15, 7, kImperial, 0, 0.2},
        {0, 0.05, 8, kImperial, 0, 0.1},
        {0, 1.7, 62, kImperial, 0, 2},
        {1.2, 3.4, 7, kImperial, 1, 4},
    };
    for (const auto& c : cases) {
        const Range r = range(c.min, c.max, c.code, c.u);
        EXPECT_DOUBLE_EQ(r.lower, c.lower) << "code " << c.code << " " << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(r.upper, c.upper) << "code " << c.code << " " << c.min << ".." << c.max;
    }
}

TEST(UnitsLabels, BoundsFromTheStoreExtremes)
{
    // The limit 0.009 is itself clamped, in both signs; 0.0091 passes unchanged.
    EXPECT_EQ(UnitsLabels::clampTo0(0.009), 0.0);
    EXPECT_EQ(UnitsLabels::clampTo0(-0.009), 0.0);
    EXPECT_EQ(UnitsLabels::clampTo0(0.0091), 0.0091);
    EXPECT_EQ(UnitsLabels::clampTo0(0.0), 0.0);

    double where[2];
    // With the flag set, -0.004 is clamped to 0 before the range is widened, which gives 0..20
    // instead of the -10..20 expected in AxisRanges.
    UnitsLabels::sensibleRange(-0.004, 12, 1, true, kMetric, where);
    EXPECT_EQ(where[0], 0);
    EXPECT_EQ(where[1], 20);
    // The web aggregate's lower bound skips the clamp.
    UnitsLabels::sensibleRange(-0.004, 12, 1, false, kMetric, where);
    EXPECT_EQ(where[0], -10);
    // No store: the fixed extremes pass as they are.
    UnitsLabels::sensibleRange(100000, -10000, 1, true, kMetric, where);
    // The lower bound stays above the upper, so the empty case can still be recognised after the
    // call.
    EXPECT_EQ(where[0], 100000);
    EXPECT_EQ(where[1], -10000);
}
