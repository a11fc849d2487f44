#include "datatools/CsvRowWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>

CsvRowWriter::CsvRowWriter(char separator, const QLocale& locale) : m_separator(separator)
{
    if (separator == '\t')
        m_decimal = locale.decimalPoint().toStdString();
    if (m_decimal.empty())
        m_decimal.push_back('.');
    m_pointOnly = m_decimal == ".";
    m_buffer.reserve(1 << 16);
}

namespace {

// "%.Nf" of `value` for N from 0 to 4 and a magnitude below 10^11, as printf
// rounds it (to nearest from the exact binary value, ties to even): the
// scaled value's rounding error is at most half a unit in its last place, so
// the rounding direction is certain unless the fraction lies that close to a
// half, which is left to the general conversion (false).
bool quickFixed(double value, int decimals, char* bufferEnd, std::string_view* written)
{
    static const double kScale[5] = {1, 10, 100, 1000, 10000};
    if (decimals < 0 || decimals > 4)
        return false;
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e11))
        return false;
    const double scaled = magnitude * kScale[decimals];
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // Twice the possible error, and at least a tiny amount for scaled values near 0.
    const double doubt = scaled * 0x1p-51 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= doubt)
        return false;
    if (fraction > 0.5)
        whole += 1;
    uint64_t n = uint64_t(whole);
    // Written from the last digit back, ending at `bufferEnd`.
    char* p = bufferEnd;
    for (int d = 0; d < decimals; ++d) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    if (std::signbit(value))
        *--p = '-';
    *written = std::string_view(p, size_t(bufferEnd - p));
    return true;
}

} // namespace

void CsvRowWriter::number(double value, int decimals, bool localeAllowed)
{
    if (!std::isfinite(value)) {
        m_buffer.push_back('-');
        return;
    }
    char digits[400];  // the largest double in fixed notation with a few decimals
    std::string_view written;
    if (!quickFixed(value, decimals, digits + sizeof digits, &written)) {
        const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        if (r.ec != std::errc()) {
            m_buffer.push_back('-');
            return;
        }
        written = std::string_view(digits, size_t(r.ptr - digits));
    }
    if (!localeAllowed || m_pointOnly || decimals <= 0) {
        m_buffer.append(written);
        return;
    }
    const size_t point = written.find('.');
    m_buffer.append(written.substr(0, point));
    if (point != std::string_view::npos) {
        m_buffer.append(m_decimal);
        m_buffer.append(written.substr(point + 1));
    }
}

bool CsvRowWriter::needsQuotes(std::string_view s) const
{
    for (char c : s)
        if (c == m_separator || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

void CsvRowWriter::text(std::string_view s)
{
    if (!needsQuotes(s)) {
        m_buffer.append(s);
        return;
    }
    m_buffer.push_back('"');
    for (char c : s) {
        if (c == '"')
            m_buffer.push_back('"');
        m_buffer.push_back(c);
    }
    m_buffer.push_back('"');
}

void CsvRowWriter::text(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    text(std::string_view(utf8.constData(), size_t(utf8.size())));
}
