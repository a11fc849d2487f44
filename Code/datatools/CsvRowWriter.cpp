#include "datatools/CsvRowWriter.h"

#include <charconv>
#include <cmath>

CsvRowWriter::CsvRowWriter(char separator, const QLocale& locale) : m_separator(separator)
{
    if (separator == '\t')
        m_decimal = locale.decimalPoint().toStdString();
    if (m_decimal.empty())
        m_decimal.push_back('.');
    m_buffer.reserve(1 << 16);
}

void CsvRowWriter::number(double value, int decimals, bool localeAllowed)
{
    if (!std::isfinite(value)) {
        m_buffer.push_back('-');
        return;
    }
    char digits[400];  // the largest double in fixed notation with a few decimals
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        m_buffer.push_back('-');
        return;
    }
    const std::string_view written(digits, size_t(r.ptr - digits));
    if (!localeAllowed || m_decimal == "." || decimals <= 0) {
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
