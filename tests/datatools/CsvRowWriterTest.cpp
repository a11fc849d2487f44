#include <gtest/gtest.h>

#include "datatools/CsvRowWriter.h"

#include <cmath>

TEST(CsvRowWriter, QuotesTextFieldsOnlyWhenTheyWouldBreakTheRow)
{
    struct Case
    {
        char separator;
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {',', "Sunny", "Sunny"},
        {',', "Rain, heavy", "\"Rain, heavy\""},
        {',', "say \"hi\"", "\"say \"\"hi\"\"\""},
        {',', "two\nlines", "\"two\nlines\""},
        {',', "cr\rhere", "\"cr\rhere\""},
        {',', "tab\there", "tab\there"},
        {'\t', "tab\there", "\"tab\there\""},
        {'\t', "Rain, heavy", "Rain, heavy"},
    };
    for (const Case& c : cases) {
        CsvRowWriter w(c.separator, QLocale::c());
        w.text(std::string_view(c.text));
        EXPECT_EQ(w.buffer(), c.written) << c.text;
    }
}

TEST(CsvRowWriter, NumbersTakeTheLocaleSeparatorOnlyBetweenTabs)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case
    {
        char separator;
        double value;
        int decimals;
        bool localeAllowed;
        const char* written;
    };
    const Case cases[] = {
        {',', 12.34, 1, true, "12.3"},     // commas between fields: always "."
        {'\t', 12.34, 1, true, "12,3"},
        {'\t', 29.9213, 3, false, "29.921"},  // pressure keeps "." in any mode
        {'\t', 270.4, 0, true, "270"},
        {',', -0.04, 1, true, "-0.0"},     // as "%.1f" writes it
        {',', 2.675, 2, true, "2.67"},     // the double's own value, like "%.2f"
        {',', 1e300, 1, true, nullptr},
        {',', NAN, 1, true, "-"},
    };
    for (const Case& c : cases) {
        CsvRowWriter w(c.separator, german);
        w.number(c.value, c.decimals, c.localeAllowed);
        char expected[400];
        if (!c.written)
            std::snprintf(expected, sizeof expected, "%.1f", c.value);
        EXPECT_EQ(w.buffer(), c.written ? c.written : expected) << c.value;
    }
}
