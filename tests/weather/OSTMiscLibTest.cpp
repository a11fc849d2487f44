/*
 * Checks that a rounding function takes exact halves toward zero and other values to the nearest
 * whole number, with fixed results for not-a-number and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "weather/OSTMiscLib.h"

TEST(OSTMiscLib, GVroundfTakesHalvesTowardZero)
{
    const struct { double in, out; } table[] = {
        {0.5, 0.0},   {1.5, 1.0},   {-0.5, 0.0},  {-1.5, -1.0}, {17.8, 18.0}, {-0.7, -1.0},
        {2.5, 2.0},   {-2.5, -2.0}, {2.51, 3.0},  {-2.51, -3.0}, {0.0, 0.0},   {3.0, 3.0},
        {-4.2, -4.0}, {0.49, 0.0},  {1e19, 1e19}, {-1e19, -1e19},
    };
    for (const auto& row : table)
        EXPECT_EQ(OSTMiscLib::GVroundf(row.in), row.out) << row.in;
    // Equality treats -0.0 and 0.0 as the same, so the sign bit needs its own check.
    EXPECT_FALSE(std::signbit(OSTMiscLib::GVroundf(-0.5)));
    EXPECT_EQ(OSTMiscLib::GVroundf(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(OSTMiscLib::GVroundf(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}
