#include "gauges/CustomGaugeScale.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

using namespace CustomGaugeScale;

namespace {

Settings dial(double min, double max, double side = 300)
{
    Settings s;
    s.width = s.height = side;
    s.minNumber = min;
    s.maxNumber = max;
    const double r = max - min;
    s.tickIncrement = r <= 40 ? 1 : r / 10;
    s.minorTickIncrement = r <= 40 ? 1 : r / 100;
    s.tickInset = 32;
    s.startAngle = -M_PI / 4;
    s.arcLength = 3 * M_PI / 2;
    return s;
}

Settings directionDial(double side)
{
    Settings s;
    s.width = s.height = side;
    s.minNumber = 0;
    s.maxNumber = 360;
    s.tickIncrement = 10;
    s.minorTickIncrement = 1;
    s.tickInset = 32;
    s.startAngle = M_PI / 2;
    s.arcLength = 2 * M_PI;
    s.drawType = 1;
    return s;
}

QStringList texts(const Layout& l)
{
    QStringList out;
    for (const Numeral& n : l.numerals)
        out << n.text;
    return out;
}

} // namespace

struct ScaleCase
{
    const char* name;
    double min, max;
    int ticks;
    QStringList numerals;
};

TEST(CustomGaugeScale, TicksAndNumeralsOfARange)
{
    const ScaleCase cases[] = {
        {"-8..32", -8, 32, 41, {"32", "28", "24", "20", "16", "12", "8", "4", "0", "-4", "-8"}},
        {"range 1", 0, 1, 101, {"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0.0"}},
        {"range 0.1", 1000, 1000.1, 11, {"1000.10", "1000.00"}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout l = layout(dial(c.min, c.max));
        EXPECT_EQ(l.ticks.size(), c.ticks);
        EXPECT_EQ(texts(l), c.numerals);
        EXPECT_TRUE(l.problem.isEmpty());
        // The maximum stands at the lower right, the minimum at the lower left.
        EXPECT_NEAR(l.ticks.first().angle, -M_PI / 4, 1e-9);
        EXPECT_NEAR(l.ticks.last().angle, 5 * M_PI / 4, 1e-9);
    }
}

// A view wider or taller than it is square (the settings panel open below
// the dial) lays its scale out for the dial it shows: the numerals stay on
// the rim, inside the ticks, and apart from each other.
TEST(CustomGaugeScale, TheScaleFollowsTheDialNotTheView)
{
    const Layout square = layout(dial(0, 40, 360));
    for (const auto& [w, h] : {std::pair{700.0, 360.0}, std::pair{360.0, 700.0}}) {
        SCOPED_TRACE(w);
        Settings s = dial(0, 40, 360);
        s.width = w;
        s.height = h;
        const Layout l = layout(s);
        ASSERT_EQ(l.numerals.size(), square.numerals.size());
        ASSERT_FALSE(l.numerals.isEmpty());
        EXPECT_DOUBLE_EQ(l.numerals[0].radius, square.numerals[0].radius);
        EXPECT_DOUBLE_EQ(l.fontSize, square.fontSize);
        EXPECT_GT(l.numerals[0].radius, 0.5 * l.radius);
        EXPECT_LT(l.numerals[0].radius, l.ticks[0].inner);
        // Neighbouring numerals stand more than a numeral's height apart.
        for (int i = 1; i < l.numerals.size(); ++i) {
            const double gap = l.numerals[i].radius * std::fabs(l.numerals[i].angle - l.numerals[i - 1].angle);
            EXPECT_GT(gap, l.fontSize) << i;
        }
    }
}

TEST(CustomGaugeScale, DirectionDialHasNumeralsEvery20DegreesWithNorthOnTop)
{
    const Layout l = layout(directionDial(300));
    const QStringList n = texts(l);
    ASSERT_EQ(n.size(), 18);  // 360 and 0 share the top
    EXPECT_EQ(n.first(), "0");
    EXPECT_EQ(n[1], "340");  // counter-clockwise from the top: the west side
    EXPECT_EQ(n.last(), "20");
    EXPECT_NEAR(l.numerals.first().angle, M_PI / 2, 1e-9);
    // 90 stands on the right (angle 0), 270 on the left.
    for (const Numeral& numeral : l.numerals) {
        if (numeral.text == "80") {
            EXPECT_NEAR(std::cos(numeral.angle), std::cos(10 * M_PI / 180), 1e-9);
        }
        if (numeral.text == "260") {
            EXPECT_LT(std::cos(numeral.angle), -0.9);
        }
    }
    // Below a radius of 90 every 40 degrees.
    EXPECT_EQ(texts(layout(directionDial(160))).size(), 9);
}

TEST(CustomGaugeScale, ValuesBecomeAngles)
{
    double shown = 0;
    EXPECT_DOUBLE_EQ(angleForValue(10, 0, 40, 0, &shown), 67.5);
    EXPECT_DOUBLE_EQ(shown, 10);
    EXPECT_DOUBLE_EQ(angleForValue(55, 0, 40, 0, &shown), -135);
    EXPECT_DOUBLE_EQ(shown, 40);
    EXPECT_DOUBLE_EQ(angleForValue(-3, 0, 40, 0, &shown), 135);
    EXPECT_DOUBLE_EQ(angleForValue(90, 0, 360, 1), 270);
    // An empty range never divides by zero.
    EXPECT_TRUE(std::isfinite(angleForValue(5, 3, 3, 0)));
    EXPECT_DOUBLE_EQ(shortWayEnd(10, 350), -10);   // 350 -> 10 degrees across north
    EXPECT_DOUBLE_EQ(shortWayEnd(350, 10), 370);
    EXPECT_DOUBLE_EQ(shortWayEnd(100, 200), 200);
}

TEST(CustomGaugeScale, ClampTo0)
{
    const std::pair<double, double> cases[] = {{0.009, 0}, {-0.009, 0}, {0.0091, 0.0091}, {0, 0}, {-5, -5}};
    for (auto [in, out] : cases)
        EXPECT_EQ(clampTo0(in), out) << in;
}

TEST(CustomGaugeScale, UnboundedValuesDrawNoTicks)
{
    const double bad[] = {1e300, -1e12, std::nan(""), INFINITY};
    for (double v : bad) {
        Settings s = dial(0, 40);
        s.maxNumber = v;
        const Layout l = layout(s);
        EXPECT_TRUE(l.ticks.isEmpty()) << v;
        EXPECT_FALSE(l.problem.isEmpty()) << v;
    }
    // An inverted or empty range has no ticks and no problem to report.
    EXPECT_TRUE(layout(dial(10, 10)).ticks.isEmpty());
    EXPECT_TRUE(layout(dial(10, 0)).ticks.isEmpty());
}

TEST(CustomGaugeScale, AScaleNeedingTooManyTicksIsThinned)
{
    // A big dial (no size rules) keeps the fine spacing: 5000 steps.
    Settings s = dial(0, 5000, 800);
    s.tickIncrement = 10;
    s.minorTickIncrement = 1;
    const Layout l = layout(s);
    EXPECT_GT(l.requestedPoints, kMaxPoints);
    EXPECT_TRUE(l.thinned);
    EXPECT_FALSE(l.problem.isEmpty());
    EXPECT_LE(2 * (l.ticks.size() - 1), kMaxPoints);
    EXPECT_GT(l.ticks.size(), 100);
    // The thinned scale still spans the whole arc, with numerals at both ends.
    EXPECT_NEAR(l.ticks.first().angle, -M_PI / 4, 1e-9);
    EXPECT_NEAR(l.ticks.last().angle, 5 * M_PI / 4, 1e-9);
    EXPECT_EQ(l.numerals.first().text, "5000");
    EXPECT_EQ(l.numerals.last().text, "0");
}

TEST(CustomGaugeScale, HugeRangeOnASmallDialStaysBounded)
{
    // The size rule that widens the spacing is computed, not counted up.
    Settings s = dial(0, 1e9);
    s.tickIncrement = 1e-3;
    s.minorTickIncrement = 1e-3;
    const Layout l = layout(s);
    EXPECT_LE(l.ticks.size(), kMaxPoints / 2 + 1);
    EXPECT_GE(l.ticks.size(), 2);
}
