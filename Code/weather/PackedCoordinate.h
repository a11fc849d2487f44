#pragma once
#include <QtGlobal>

// A latitude or longitude as the settings keep it (`locLatitude`,
// `locLongitude`): one signed whole number
//     sign x (degrees x 6000 + minutes x 100 + hundredths of a minute)
// negative for south latitudes and west longitudes. Dividing by 6000 gives
// decimal degrees. The parts are not checked: 10 degrees 75 minutes packs as
// 67500 and reads back as 11 degrees 15 minutes.
class PackedCoordinate
{
public:
    static constexpr qint64 kPerDegree = 6000;
    static constexpr qint64 kPerMinute = 100;
    // Magnitude of 180 degrees, the largest a coordinate can be.
    static constexpr qint64 kLargest = 180 * kPerDegree;

    constexpr PackedCoordinate() = default;
    constexpr explicit PackedCoordinate(qint64 value) : m_value(value) {}

    // Packs the parts as they stand; `southOrWest` negates the sum.
    static PackedCoordinate fromParts(qint64 degrees, qint64 minutes, qint64 hundredths, bool southOrWest);
    // The whole part of a stored real (0 for a value that is not finite).
    static PackedCoordinate fromReal(double value);
    // Decimal degrees of a packed value read as a real number.
    static constexpr double degreesOf(double packed) { return packed / double(kPerDegree); }

    constexpr qint64 value() const { return m_value; }
    constexpr double decimalDegrees() const { return degreesOf(double(m_value)); }
    // No farther from 0 than 180 degrees.
    bool isInRange() const;

    // The hemisphere and the parts of the magnitude.
    constexpr bool isSouthOrWest() const { return m_value < 0; }
    qint64 degrees() const;
    qint64 minutes() const;
    qint64 hundredths() const;
    // Seconds of arc of the hundredths of a minute, truncated.
    qint64 seconds() const;

private:
    quint64 magnitude() const;

    qint64 m_value = 0;
};
