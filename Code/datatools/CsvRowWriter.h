#pragma once
#include <QLocale>
#include <QString>

#include <string>
#include <string_view>

// Builds the rows of a CSV export in a growing UTF-8 buffer, which the caller
// drains (writes out and clears) as it likes. Numbers are formatted without
// the C library's locale. Text fields are quoted as RFC 4180 asks when they
// hold the field separator, a double quote or a line break, so that text
// from outside never changes the shape of a row.
//
// Decimal separator: with commas between fields every number uses ".", as
// "12,3" would split a field; with tabs, the numbers that may follow the
// locale use the decimal separator of the locale given.
class CsvRowWriter
{
public:
    CsvRowWriter(char separator, const QLocale& locale);

    char separator() const { return m_separator; }

    // A number with a fixed count of decimals ("%.1f"); `localeAllowed`
    // selects the locale's decimal separator where the mode permits it.
    void number(double value, int decimals, bool localeAllowed);
    // A text field, quoted when needed.
    void text(std::string_view utf8);
    void text(const QString& text);
    // Bytes written as they are.
    void literal(std::string_view bytes) { m_buffer.append(bytes); }
    void literal(char c) { m_buffer.push_back(c); }
    // The field separator; the end of a row (a line feed).
    void endField() { m_buffer.push_back(m_separator); }
    void endRow() { m_buffer.push_back('\n'); }

    // Whether a text needs quotes with this separator.
    bool needsQuotes(std::string_view utf8) const;

    std::string& buffer() { return m_buffer; }
    const std::string& buffer() const { return m_buffer; }
    void clear() { m_buffer.clear(); }

private:
    char m_separator;
    std::string m_decimal;  // the locale's decimal separator (tab mode)
    bool m_pointOnly = true;  // that separator is "."
    std::string m_buffer;
};
