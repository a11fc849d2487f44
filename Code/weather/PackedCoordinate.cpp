/*
 * Builds the packed whole number from parts or from a stored real, and takes it apart again
 * through its magnitude, so that the sign affects only the hemisphere.
 */
#include "weather/PackedCoordinate.h"

#include <algorithm>
#include <cmath>

PackedCoordinate PackedCoordinate::fromParts(qint64 degrees, qint64 minutes, qint64 hundredths, bool southOrWest)
{
    const qint64 sum = degrees * kPerDegree + minutes * kPerMinute + hundredths;
    return PackedCoordinate(southOrWest ? -sum : sum);
}

PackedCoordinate PackedCoordinate::fromReal(double value)
{
    if (!std::isfinite(value))
        return PackedCoordinate();
    // Held inside the integer range; such a value is no coordinate anyway.
    const double t = std::trunc(std::clamp(value, -9.2e18, 9.2e18));
    return PackedCoordinate(qint64(t));
}

bool PackedCoordinate::isInRange() const
{
    return magnitude() <= quint64(kLargest);
}

quint64 PackedCoordinate::magnitude() const
{
    // Negating in unsigned arithmetic keeps the smallest integer defined.
    return m_value < 0 ? 0 - quint64(m_value) : quint64(m_value);
}

// For -67500 the magnitude 67500 gives 11 degrees, the remainder 1500 gives 15 minutes, and 0
// hundredths are left.
qint64 PackedCoordinate::degrees() const { return qint64(magnitude() / kPerDegree); }
qint64 PackedCoordinate::minutes() const { return qint64((magnitude() % kPerDegree) / kPerMinute); }
qint64 PackedCoordinate::hundredths() const { return qint64(magnitude() % kPerMinute); }
// 25 hundredths give 15 seconds and 99 give 59 (59.4 cut off), so the result never reaches 60.
qint64 PackedCoordinate::seconds() const { return qint64(double(hundredths()) / 100.0 * 60.0); }
