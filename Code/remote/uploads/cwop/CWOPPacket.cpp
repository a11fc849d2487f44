/*
 * Turns a weather sample and the station's settings into one line of APRS text, and builds the
 * login line that goes ahead of it. Nothing is kept between calls. build() appends the fields in a
 * fixed order; each number is first converted to its unit, then made whole by cut() or
 * convertToNearest(), then padded and bounded by field() or signedField(). An absent reading
 * either gives dots, is left out, or marks the report as missing, depending on the quantity.
 */
#include "remote/uploads/cwop/CWOPPacket.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/Strings.h"
#include "weather/PackedCoordinate.h"

namespace CWOPPacket {

namespace {

constexpr double kKmhToMph = 0.6214;
constexpr double kMmPerInch = 25.4;
// Indexed by a digit count, so the highest usable index is 6; field() clamps its width to 1 to 6
// for that reason.
constexpr qint64 kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

void append(fmt::memory_buffer& out, const QByteArray& text)
{
    out.append(std::string_view(text.constData(), size_t(text.size())));
}

void append(fmt::memory_buffer& out, const char* text) { out.append(std::string_view(text)); }

// A field that may hold a negative value (the temperature): the minus sign
// takes the place of the first digit.
QByteArray signedField(qint64 value, int digits)
{
    if (value >= 0)
        return field(value, digits);
    // With three digits the lowest value is -(100 - 1) = -99, since the sign uses up one place. So
    // -5 becomes "-05" and -120 is held at "-99".
    const qint64 smallest = -(kPowersOfTen[digits - 1] - 1);
    const qint64 held = std::max(value, smallest);
    return QByteArray::fromStdString(fmt::format("-{:0{}}", -held, digits - 1));
}

// The degree width is the only difference in layout between the two axes: two digits for latitude,
// three for longitude. The sign of the coordinate shows only in the closing letter.
QByteArray coordinateText(double packed, int degreeDigits, char positive, char negative)
{
    const PackedCoordinate c = PackedCoordinate::fromReal(packed);
    QByteArray text = field(c.degrees(), degreeDigits);
    text += field(c.minutes(), 2);
    text += '.';
    text += field(c.hundredths(), 2);
    text += c.isSouthOrWest() ? negative : positive;
    return text;
}

} // namespace

bool isValidStationID(const QString& id)
{
    if (id.isEmpty() || id.size() > 9)
        return false;
    // Compares UTF-16 units with ASCII ranges, so letters and digits of other scripts fail. That
    // makes the toLatin1() conversions of an accepted ID lossless.
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
    });
}

bool isValidPasscode(const QString& passcode)
{
    // The sign is not counted as a digit: "-1" has one digit and passes, while "-" alone has none
    // and fails.
    const qsizetype sign = passcode.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = passcode.size() - sign;
    if (digits < 1 || digits > 5)
        return false;
    return std::all_of(passcode.begin() + sign, passcode.end(),
                       [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
}

QByteArray loginLine(const QString& stationID, const QString& passcode)
{
    // A bad part gives an empty line instead of a partial login; the sender treats an empty line
    // as a failed step.
    if (!isValidStationID(stationID) || !isValidPasscode(passcode))
        return {};
    return "user " + stationID.toLatin1() + " pass " + passcode.toLatin1() + " vers Skyloom\r\n";
}

QByteArray field(qint64 value, int digits)
{
    digits = std::clamp(digits, 1, 6);
    const qint64 held = std::clamp(value, qint64(0), kPowersOfTen[digits] - 1);
    return QByteArray::fromStdString(fmt::format("{:0{}}", held, digits));
}

qint64 cut(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The nudge follows the value's sign, so it always points away from zero. The clamp comes
    // before the cast because converting a double outside the range of qint64 is undefined.
    const double nudged = value + std::copysign(1e-6, value);
    return qint64(std::trunc(std::clamp(nudged, -1e12, 1e12)));
}

qint64 convertToNearest(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::round(std::clamp(value, -1e12, 1e12)));
}

QByteArray latitudeText(double packed) { return coordinateText(packed, 2, 'N', 'S'); }
QByteArray longitudeText(double packed) { return coordinateText(packed, 3, 'E', 'W'); }

Report build(const Input& in, const WeatherSample& r)
{
    Report report;
    fmt::memory_buffer out;
    append(out, in.stationID.toLatin1());
    append(out, ">APRS,TCPIP*:@");

    // A time that is not finite falls back to 0, the start of 1970, as casting it would be
    // undefined.
    const std::time_t seconds = std::isfinite(in.nowUtc) ? std::time_t(std::floor(in.nowUtc)) : 0;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    fmt::format_to(std::back_inserter(out), "{:02}{:02}{:02}z", utc.tm_mday, utc.tm_hour, utc.tm_min);

    append(out, latitudeText(in.latitude));
    append(out, "/");
    append(out, longitudeText(in.longitude));

    if (in.omit.wind) {
        // The dots keep the direction, speed and gust fields at their full width, so what follows
        // stays in its place.
        append(out, "_.../...g...");
        report.omissionLogLines << Strings::get(QStringLiteral("*** Skipping wind data. (User omitted) ***"));
    } else {
        if (r.winddirection_degrees) {
            append(out, "_");
            append(out, field(cut(*r.winddirection_degrees), 3));
        } else {
            // Building goes on after a missing value, so the text then lacks a field; a caller
            // must look at `missing` before sending it.
            report.missing = true;
        }
        if (r.averageWindspeed_kmh && r.gust10m_kmh) {
            append(out, "/");
            append(out, field(cut(*r.averageWindspeed_kmh * kKmhToMph), 3));
            append(out, "g");
            append(out, field(cut(*r.gust10m_kmh * kKmhToMph), 3));
        } else {
            report.missing = true;
        }
    }

    if (in.omit.temperature) {
        append(out, "t...");
        report.omissionLogLines << Strings::get(QStringLiteral("*** Skipping temperature data. (User omitted) ***"));
    } else if (r.temperature_C) {
        append(out, "t");
        // Rounded, not cut: -20.6 C is -5.08 F, which becomes -5 and then "-05".
        append(out, signedField(convertToNearest(*r.temperature_C * 9.0 / 5.0 + 32.0), 3));
    } else {
        report.missing = true;
    }

    if (in.omit.rain) {
        report.omissionLogLines << Strings::get(QStringLiteral("***Skipping rain data. (User omitted)***"));
    } else {
        // An absent rain rate drops its field without marking the report as missing, unlike wind,
        // temperature, humidity and pressure.
        if (r.rainRate_mmh) {
            append(out, "r");
            append(out, field(cut(*r.rainRate_mmh / kMmPerInch * 100.0), 3));
        }
        // Rain the store holds no reading of is the field of dots.
        if (in.rain24hInches) {
            append(out, "p");
            append(out, field(cut(*in.rain24hInches * 100.0), 3));
        } else {
            append(out, "p...");
        }
        if (r.dailyRain_mm) {
            append(out, "P");
            append(out, field(cut(*r.dailyRain_mm / kMmPerInch * 100.0), 3));
        } else {
            append(out, "P...");
        }
    }

    if (in.omit.humidity) {
        report.omissionLogLines << Strings::get(QStringLiteral("***Skipping humidity data (User Omitted)***"));
    } else if (r.rh) {
        // APRS writes 100 % as 00; 0 % is no reading a decoder accepts.
        qint64 h = cut(*r.rh);
        // The low end is tested first, because the 0 assigned for 100 % must not be turned into 1
        // afterwards. A reading of 0.4 is cut to 0 and sent as "h01"; 100 is sent as "h00".
        if (h <= 0)
            h = 1;
        else if (h > 99)
            h = 0;
        append(out, "h");
        append(out, field(h, 2));
    } else {
        report.missing = true;
    }

    if (in.omit.pressure) {
        report.omissionLogLines << Strings::get(QStringLiteral("***Skipping pressure data (User Omitted)***"));
    } else if (r.pressure_mB) {
        append(out, "b");
        // Tenths of a millibar in five digits: 1013.2 gives "10132" and 998.7 gives "09987".
        append(out, field(cut(*r.pressure_mB * 10.0), 5));
    } else {
        report.missing = true;
    }

    if (r.solar_WM2) {
        const qint64 w = std::max<qint64>(cut(*r.solar_WM2), 0);
        // The letter's case carries the thousand: 850 is "L850" and 1050 is "l050". From 1999
        // upward the field stays at "l999".
        append(out, w < 1000 ? "L" : "l");
        append(out, field(w < 1000 ? w : w - 1000, 3));
    }

    fmt::format_to(std::back_inserter(out), "SkyloomV{}B{}H{}\r\n", 330, 255, in.hardwareCode);
    report.text = QByteArray(out.data(), qsizetype(out.size()));
    return report;
}

} // namespace CWOPPacket
