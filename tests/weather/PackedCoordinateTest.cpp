/*
 * Pins the arithmetic of an angle held as one signed integer in hundredths of a minute, 6000 to
 * the degree. A table packs parts and decodes them again; further cases cover decimal degrees,
 * seconds, real-number input and the limits of the range. The sign alone carries the hemisphere,
 * and the decoded parts come out without it.
 */
#include "weather/PackedCoordinate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct PackCase
{
    qint64 degrees, minutes, hundredths;
    bool southOrWest;
    qint64 packed;
    // What the packed value decodes to.
    qint64 shownDegrees, shownMinutes, shownHundredths;
    bool shownSouthOrWest;
};

TEST(PackedCoordinate, PacksAndDecodes)
{
    // 51 degrees 30.25 minutes pack as 51 * 6000 + 30 * 100 + 25 = 309025. 10 degrees 75 minutes
    // pack as 67500, which divides back into 11 * 6000 and 15 * 100.
    const PackCase cases[] = {
        {51, 30, 25, false, 309025, 51, 30, 25, false},
        {51, 30, 25, true, -309025, 51, 30, 25, true},
        // Parts beyond their range are packed as they stand and decode carried.
        {10, 75, 0, false, 67500, 11, 15, 0, false},
        {0, 59, 199, false, 6099, 1, 0, 99, false},
        // Zero has no hemisphere: south decodes as north.
        {0, 0, 0, true, 0, 0, 0, 0, false},
        {180, 0, 0, true, -1080000, 180, 0, 0, true},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.packed);
        const PackedCoordinate p = PackedCoordinate::fromParts(c.degrees, c.minutes, c.hundredths, c.southOrWest);
        EXPECT_EQ(p.value(), c.packed);
        EXPECT_EQ(p.degrees(), c.shownDegrees);
        EXPECT_EQ(p.minutes(), c.shownMinutes);
        EXPECT_EQ(p.hundredths(), c.shownHundredths);
        EXPECT_EQ(p.isSouthOrWest(), c.shownSouthOrWest);
    }
}

TEST(PackedCoordinate, DecimalDegreesAndSeconds)
{
    EXPECT_NEAR(PackedCoordinate(309030).decimalDegrees(), 51.505, 1e-12);
    EXPECT_NEAR(PackedCoordinate(-730).decimalDegrees(), -0.1216667, 1e-7);
    // 25 hundredths of a minute are 15 seconds; 99 are 59.4, shown as 59.
    EXPECT_EQ(PackedCoordinate(309025).seconds(), 15);
    EXPECT_EQ(PackedCoordinate(-99).seconds(), 59);
}

TEST(PackedCoordinate, FromRealTruncatesAndBoundsOutsideValues)
{
    EXPECT_EQ(PackedCoordinate::fromReal(309025.9).value(), 309025);
    EXPECT_EQ(PackedCoordinate::fromReal(-309025.9).value(), -309025);
    EXPECT_EQ(PackedCoordinate::fromReal(std::nan("")).value(), 0);
    EXPECT_EQ(PackedCoordinate::fromReal(std::numeric_limits<double>::infinity()).value(), 0);
    // Only being out of range is fixed here, not which value 1e300 turns into.
    const PackedCoordinate huge = PackedCoordinate::fromReal(1e300);
    EXPECT_FALSE(huge.isInRange());
    // 180 degrees is 180 * 6000 = 1080000, and the limit itself is in range.
    EXPECT_TRUE(PackedCoordinate(-1080000).isInRange());
    EXPECT_FALSE(PackedCoordinate(1080001).isInRange());
    // The smallest integer still decodes without overflow.
    const PackedCoordinate smallest(std::numeric_limits<qint64>::min());
    // Its magnitude, 2^63, does not fit in qint64, so a plain negation would overflow.
    EXPECT_TRUE(smallest.isSouthOrWest());
    EXPECT_GT(smallest.degrees(), 0);
}

} // namespace
