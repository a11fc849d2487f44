#include <gtest/gtest.h>

#include "datatools/CsvRowWriter.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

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

// Every number is written as "%.Nf" writes it: halves of the last decimal
// that the double holds exactly go to the even digit, values just beside a
// half go their own way, and unit conversions of stored floats are rounded
// from the double's own value.
TEST(CsvRowWriter, NumbersAreWrittenAsPrintfWritesThem)
{
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.625, 2.675, 1.005, 99999.99995,
                                  1e10 + 0.5, 4503599627370495.5, 1e15, 123456789012.5, 0.04999999999999999};
    std::mt19937_64 random(61);
    for (int i = 0; i < 20000; ++i) {
        const float stored = float(int(random() % 2000000) - 1000000) / 100.0f;
        values.push_back(stored);
        values.push_back(double(stored) * 9 / 5 + 32);     // °C to °F
        values.push_back(double(stored) * 0.0295299830714); // mB to inHg
        values.push_back(double(int64_t(random() % 200000) - 100000) / 16.0);  // exact halves and quarters
        values.push_back(std::ldexp(double(random() % (uint64_t(1) << 52)), -int(random() % 60)));
    }
    for (int decimals = 0; decimals <= 4; ++decimals) {
        for (const double v : values) {
            CsvRowWriter w(',', QLocale::c());
            w.number(v, decimals, true);
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            ASSERT_EQ(w.buffer(), expected) << v << " with " << decimals << " decimals";
        }
    }
}
