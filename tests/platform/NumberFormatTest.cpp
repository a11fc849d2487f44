/*
 * Fixes the exact text that numbers and dates turn into, and which texts are accepted as numbers.
 * Each test walks a table of inputs and expected results, and a failing row prints its input.
 * Parsing gives an empty optional on bad input, so a valid zero stays distinct from a failure.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <climits>
#include <cmath>

#include "platform/NumberFormat.h"

TEST(NumberFormat, FormatsWithoutTheLocale)
{
    // Rounding works on the stored binary value: 2.5 is an exact tie and goes to the even 2, while
    // -0.05 is stored slightly further from zero and becomes -0.1. A negative count of decimals
    // acts as 0, and a result that rounds to zero loses its minus sign.
    const struct { double value; int decimals; const char* text; } table[] = {
        {3.14159, 2, "3.14"}, {-0.05, 1, "-0.1"}, {2.5, 0, "2"}, {1234567.891, 1, "1234567.9"},
        {10.0, 0, "10"}, {0.0, 3, "0.000"}, {-7.25, 2, "-7.25"}, {1.0, -3, "1"}, {NAN, 1, "nan"},
        {-0.04, 1, "0.0"}, {-0.0, 1, "0.0"},
    };
    for (const auto& row : table)
        EXPECT_EQ(NumberFormat::formatFixed(row.value, row.decimals), row.text) << row.value;
    EXPECT_EQ(NumberFormat::formatInteger(-42), "-42");
    // The magnitude of LLONG_MIN does not fit in a long long, so negating it before formatting
    // would overflow.
    EXPECT_EQ(NumberFormat::formatInteger(LLONG_MIN), "-9223372036854775808");
}

TEST(NumberFormat, ParsesTheWholeTextOrNothing)
{
    const struct { const char* text; std::optional<double> value; } reals[] = {
        {"2.5", 2.5}, {" -0.25 ", -0.25}, {"+1e3", 1000.0}, {".5", 0.5}, {"12", 12.0},
        {"2,5", std::nullopt}, {"1.5x", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"abc", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"+-1", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& row : reals)
        EXPECT_EQ(NumberFormat::parseDouble(QString::fromUtf8(row.text)), row.value) << row.text;

    const struct { const char* text; std::optional<qint64> value; } integers[] = {
        {"42", 42}, {" -7", -7}, {"+7 ", 7}, {"4.0", std::nullopt}, {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& row : integers)
        EXPECT_EQ(NumberFormat::parseInteger(QString::fromUtf8(row.text)), row.value) << row.text;
}

TEST(NumberFormat, StrftimePatternsUseTheCLocale)
{
    const QDateTime when(QDate(2026, 1, 5), QTime(7, 8, 9), QTimeZone::utc());
    const struct { const char* pattern; const char* text; } table[] = {
        {"%H:%M:%S %d-%b-%y", "07:08:09 05-Jan-26"},
        {"%A %B %p %j", "Monday January AM 005"},
        {"%Y-%m-%dT%H:%M:%S%z %Z", "2026-01-05T07:08:09+0000 UTC"},
        {"100%% at %I", "100% at 07"},
        {"", ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(NumberFormat::strftimeC(QString::fromUtf8(row.pattern), when), row.text) << row.pattern;

    // The date's own offset is kept: a summer time in London.
    const QDateTime summer(QDate(2026, 7, 1), QTime(23, 30), QTimeZone("Europe/London"));
    // The same instant in UTC is 22:30, so a conversion on the way would change both the hour and
    // the offset.
    EXPECT_EQ(NumberFormat::strftimeC("%d %b %H:%M %z", summer), "01 Jul 23:30 +0100");
}
