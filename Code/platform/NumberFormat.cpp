/*
 * Turns numbers and dates into text and back without consulting the user's locale. Numbers are
 * printed by fmt and parsed by from_chars, after a shared step that trims the text and refuses
 * non-ASCII characters. Dates are copied field by field into a tm and printed with a C locale
 * object of their own, so the process's locale setting is left alone.
 */
#include "platform/NumberFormat.h"

#include <fmt/format.h>

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <charconv>
#include <clocale>
#include <cmath>
#include <ctime>
#include <locale.h>
#include <vector>

namespace NumberFormat {

namespace {

// The number's characters without the blanks around it and without a leading
// '+'; empty when the text holds anything but ASCII.
QByteArray numberText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QByteArray bytes;
    bytes.reserve(trimmed.size());
    for (QChar ch : trimmed) {
        if (ch.unicode() > 0x7f)
            return {};
        bytes.append(char(ch.unicode()));
    }
    // from_chars accepts no leading plus, so it is dropped here. A second sign is refused, or
    // "+-5" would be read as -5.
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        if (bytes.startsWith('-') || bytes.startsWith('+'))
            return {};
    }
    return bytes;
}

locale_t cLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

QString formatFixed(double value, int decimals)
{
    decimals = decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
    // A small negative value rounds to zero, and zero has no sign.
    return QString::fromStdString(fmt::format("{:.{}f}", withoutNegativeZero(value, decimals), decimals));
}

double withoutNegativeZero(double value, int decimals)
{
    // The sign bit catches -0.0, which does not compare as less than zero.
    if (!(value < 0) && !std::signbit(value))
        return value;
    if (!std::isfinite(value))
        return value;
    // The same clamp as in formatFixed, so the digits judged here are the digits shown.
    decimals = decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
    // The shown digits decide: the value is zero when they all are.
    const std::string digits = fmt::format("{:.{}f}", -value, decimals);
    // With one place, -0.04 gives "0.0" and becomes 0.0, while -0.06 gives "0.1" and stays as it
    // is.
    return digits.find_first_of("123456789") == std::string::npos ? 0.0 : value;
}

QString formatInteger(qint64 value)
{
    return QString::fromStdString(fmt::format("{}", value));
}

std::optional<double> parseDouble(QStringView text)
{
    const QByteArray b = numberText(text);
    if (b.isEmpty())
        return std::nullopt;
    double out = 0.0;
    const char* end = b.constData() + b.size();
    const auto r = std::from_chars(b.constData(), end, out, std::chars_format::general);
    // The parse must reach the end of the text, so "12abc" is refused. A value out of range, such
    // as "1e999", arrives as an error code.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(out))
        return std::nullopt;
    return out;
}

std::optional<qint64> parseInteger(QStringView text)
{
    const QByteArray b = numberText(text);
    if (b.isEmpty())
        return std::nullopt;
    long long out = 0;
    const char* end = b.constData() + b.size();
    const auto r = std::from_chars(b.constData(), end, out);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return qint64(out);
}

QString strftimeC(const QString& pattern, const QDateTime& when)
{
    if (pattern.isEmpty() || !when.isValid())
        return QString();
    const QDate d = when.date();
    const QTime t = when.time();
    const QByteArray zone = when.timeZoneAbbreviation().toUtf8();
    std::tm tm {};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    // Qt numbers Monday 1 to Sunday 7, tm numbers Sunday 0 to Saturday 6, so only Sunday changes:
    // 7 becomes 0.
    tm.tm_wday = d.dayOfWeek() % 7;
    tm.tm_yday = d.dayOfYear() - 1;
    tm.tm_isdst = when.isDaylightTime() ? 1 : 0;
    tm.tm_gmtoff = when.offsetFromUtc();
    // The tm only borrows this pointer, so zone has to outlive the formatting loop.
    tm.tm_zone = zone.constData();

    // A leading blank keeps the result from being empty, which strftime also
    // uses to say that the buffer was too small.
    const QByteArray format = " " + pattern.toUtf8();
    std::vector<char> buffer(format.size() * 4 + 64);
    for (;;) {
        const size_t n = strftime_l(buffer.data(), buffer.size(), format.constData(), &tm, cLocale());
        // n counts the added blank, so the text starts at byte 1 and is n - 1 bytes long.
        if (n > 0)
            return QString::fromUtf8(buffer.data() + 1, qsizetype(n) - 1);
        if (buffer.size() > (1u << 20))
            return QString();
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace NumberFormat
