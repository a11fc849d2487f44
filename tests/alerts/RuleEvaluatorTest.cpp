// Conditions, rules and the text tokens, on given values.
#include <gtest/gtest.h>

#include <cmath>

#include "AlertsTestSupport.h"
#include "alerts/RuleEvaluator.h"

using namespace alertstest;
using namespace RuleEvaluator;

namespace {

// Builds one condition as a rule would hold it. compile() takes no arguments, so it has to come
// after both fields are set: whatever it prepares can only come from them. The menu row stays at
// its default because runRule is handed the selector directly; a test that goes through
// testRuleWithDict sets varmenu where the row matters.
AlertClause clause(int op, const QString& operand)
{
    AlertClause c;
    c.varConditionMenu = op;
    c.varConditionVariable = operand;
    c.compile();
    return c;
}

// Taken from RuleTestValues instead of being made here, so the tests keep feeding the evaluator
// its own marker for a missing figure.
constexpr double kNaN = RuleTestValues::kUnknown;

} // namespace

// Selector -1 compares the conditions text and selector 0 compares numbers, so the same operator
// number is valid for one and false for the other.
TEST(RuleEvaluator, ConditionTable)
{
    const ConditionsText showers(QStringLiteral("Light Rain Showers"));
    struct Case
    {
        qint64 selector;
        int op;
        const char* operand;
        double value, change;
        bool expected;
    };
    // Operators 0 and 1 look for a single word, which is why "rain showers" fails although the
    // text contains it; 2 and 3 compare the whole text. Operator 7 takes its operand as the size
    // of the fall: with "2" a change of -2.5 is true and exactly -2 is not. "12abc" counts as 12,
    // so 12.5 is above it and 11.9 is not.
    const Case cases[] = {
        // Text operators: single words, whole text, case ignored.
        {-1, 0, "rain", 0, 0, true},
        {-1, 0, "RAIN", 0, 0, true},
        {-1, 0, "rain showers", 0, 0, false},
        {-1, 1, "snow", 0, 0, true},
        {-1, 1, "rain", 0, 0, false},
        {-1, 2, "light rain showers", 0, 0, true},
        {-1, 2, "light rain", 0, 0, false},
        {-1, 3, "light rain", 0, 0, true},
        // Quantities: strictly above and below, rise and fall over the hour.
        {0, 4, "30", 30.5, 0, true},
        {0, 4, "30", 30, 0, false},
        {0, 5, "2", 1.9, 0, true},
        {0, 4, "12abc", 12.5, 0, true},
        {0, 4, "  12abc", 11.9, 0, false},
        {0, 6, "2", 20, 2.5, true},
        {0, 6, "2", 20, 2, false},
        {0, 7, "2", 20, -2.5, true},
        {0, 7, "2", 20, -2, false},
        // An operand without a number, an operator that does not fit the
        // selector, and invalid values are all false.
        {0, 4, "abc", 99, 0, false},
        {0, 2, "rain", 99, 0, false},
        {-1, 4, "1", 99, 0, false},
        {0, 5, "30", kNaN, kNaN, false},
        {0, 6, "1", 20, kNaN, false},
        {0, 7, "1", kNaN, kNaN, false},
    };
    for (const Case& c : cases) {
        int lines = 0;
        // The streamed message names the row, since a failure in a loop would otherwise report the
        // same source line whichever case broke.
        EXPECT_EQ(runRule(c.selector, clause(c.op, QString::fromUtf8(c.operand)), c.value, c.change, showers,
                          [&](const QString&) { ++lines; }),
                  c.expected)
            << c.selector << " op " << c.op << " '" << c.operand << "' " << c.value << "/" << c.change;
    }
}

// The result is an optional so that "no number" stays distinct from zero. "nan" and "inf" are
// refused although common number parsers accept them, so an operand cannot become a value that
// breaks or trivially decides a comparison. The expected values are exact in binary, which is why
// plain equality is enough.
TEST(RuleEvaluator, OperandReadsTheLeadingNumberWithoutTheLocale)
{
    EXPECT_EQ(leadingNumber(QStringLiteral("12abc")), 12.0);
    EXPECT_EQ(leadingNumber(QStringLiteral(" +2.5 mm")), 2.5);
    EXPECT_EQ(leadingNumber(QStringLiteral("-3")), -3.0);
    EXPECT_EQ(leadingNumber(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(leadingNumber(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(leadingNumber(QStringLiteral("inf")), std::nullopt);
    EXPECT_EQ(leadingNumber(QStringLiteral("")), std::nullopt);
}

TEST(RuleEvaluator, RulesFoldLeftToRightAndAStaleThirdConditionIsIgnored)
{
    // A condition's varmenu is an index into these rows, and the row's selector picks the value:
    // row 1 leads to selector 0 and so to currentVar1, row 0 to the conditions text.
    const QVector<QuantityRow> rows{{-1, "Current Conditions"}, {0, "Temperature"}};
    AlertRule r = rule(QStringLiteral("R"), 1, 4, QStringLiteral("10"));
    r.condition3 = clause(2, QStringLiteral("storm"));
    // Zero ends the rule after condition 1. Here 5 > 10 is false while condition 3 would be true,
    // so if the leftover OR were still followed the rule would come out true.
    r.logical1Menu = 0;
    r.logical2Menu = 2;   // left from an earlier edit: OR condition 3
    RuleTestValues v;
    v.currentVar1 = 5;
    v.currentConditionsStr = QStringLiteral("storm");
    EXPECT_FALSE(testRuleWithDict(r, rows, v, {}));

    // (c1 AND c2) OR c3, and (c1 OR c2) AND c3.
    r.condition2 = clause(0, QStringLiteral("storm"));
    r.condition2.varmenu = 0;
    // From left to right this is (false AND true) OR true, which is true. Grouped from the right
    // it would be false AND (true OR true), which is false, so the expectation tells the two
    // orders apart.
    r.logical1Menu = 1;
    EXPECT_TRUE(testRuleWithDict(r, rows, v, {}));   // c3 true
    v.currentConditionsStr = QStringLiteral("calm");
    EXPECT_FALSE(testRuleWithDict(r, rows, v, {}));
    // The same check with the operators swapped: 11 > 10 makes condition 1 true, and the other
    // grouping, true OR (false AND false), would give true.
    r.logical1Menu = 2;
    r.logical2Menu = 1;
    v.currentVar1 = 11;
    EXPECT_FALSE(testRuleWithDict(r, rows, v, {}));  // (true OR false) AND false
}

// Operator 6 has to read deltaVar1 and not currentVar1. The current value of 20 is far above the
// operand 2, so comparing the wrong one would make the second expectation fail; a rise of exactly
// 2 is not enough.
TEST(RuleEvaluator, TesterRuleOnChangeOverTheHour)
{
    const QVector<QuantityRow> rows{{-1, "Current Conditions"}, {0, "Temperature"}};
    const AlertRule r = rule(QStringLiteral("Rise"), 1, 6, QStringLiteral("2"));
    RuleTestValues v;
    v.currentVar1 = 20;
    v.deltaVar1 = 2.5;
    EXPECT_TRUE(testRuleWithDict(r, rows, v, {}));
    v.deltaVar1 = 2;
    EXPECT_FALSE(testRuleWithDict(r, rows, v, {}));
}

// Row 7 lies beyond a menu of two rows. The value 1 is below 100, so falling back to the
// temperature row would make the rule true; instead it is false and the callback gets one line.
TEST(RuleEvaluator, ARowTheMenuNoLongerHasIsFalseWithOneLine)
{
    const QVector<QuantityRow> rows{{-1, "Current Conditions"}, {0, "Temperature"}};
    AlertRule r = rule(QStringLiteral("Gone"), 7, 5, QStringLiteral("100"));
    RuleTestValues v;
    v.currentVar1 = 1;
    QStringList lines;
    EXPECT_FALSE(testRuleWithDict(r, rows, v, [&](const QString& t) { lines << t; }));
    EXPECT_EQ(lines.size(), 1);
    // Rows below the menu are refused like those beyond it, so a negative number must never reach
    // the table as an index.
    r.condition1.varmenu = -3;
    EXPECT_FALSE(testRuleWithDict(r, rows, v, {}));
}

namespace {

// Units texts that show which selector asked, and places that differ by
// selector (selector modulo 3).
class TaggedUnits final : public UnitsText
{
public:
    QString units(int s) const override { return QStringLiteral("<u%1>").arg(s); }
    QString deltaUnits(int s) const override { return QStringLiteral("<d%1>").arg(s); }
    int decimals(int s) const override { return s % 3; }
};

TextContext context()
{
    // Static because TextContext keeps only a pointer to the units, and the context is returned by
    // value after this function has ended.
    static const TaggedUnits units;
    TextContext c;
    // The rule name holds a token on purpose: it must come through unchanged, which shows that
    // inserted text is not scanned for tokens again.
    c.ruleName = QStringLiteral("Gale T$");
    c.when = QStringLiteral("12:34:56 01-Mar-26");
    c.location = QStringLiteral("Hilltop");
    c.units = &units;
    c.locale = QLocale::c();
    return c;
}

// Gives each figure its own value, starting at 1.0 and rising by 1.3, so a token wired to the
// wrong field shows up in the golden text. The order of the list fixes the numbers: the fourth
// field, wind speed, is 1.0 + 3 × 1.3 = 4.9. Moving or adding a field changes the expected text.
RuleTestValues numbered()
{
    RuleTestValues v;
    double x = 1.0;
    for (double* f : {&v.currentTemperature, &v.currentDewpoint, &v.currentPressure, &v.currentWindspeed,
                      &v.currentWinddirection, &v.currentHeatIndex, &v.currentInternalTemperature,
                      &v.currentInternalHumidity, &v.currentHumidity, &v.currentRainRate, &v.currentSolar,
                      &v.currentUV, &v.deltaTemperature, &v.deltaDewpoint, &v.deltaPressure, &v.deltaWindspeed,
                      &v.deltaInternalTemperature, &v.deltaInternalHumidity, &v.deltaHeatIndex, &v.deltaHumidity,
                      &v.deltaRainRate, &v.deltaSolar, &v.deltaUV}) {
        *f = x;
        x += 1.3;
    }
    v.currentConditionsStr = QStringLiteral("Windy dT$");
    return v;
}

} // namespace

TEST(RuleEvaluator, GoldenTextWithEveryToken)
{
    const QString text = QStringLiteral(
        "N$|t$|L$|C$|dT$|dD$|dW$|dP$|dHI$|dIT$|dR$|dS$|dU$|dH$|dIH$|IT$|T$|Wd$|D$|W$|P$|HI$|R$|S$|U$|IH$|H$|$T$|5T$x");
    const QString golden = QStringLiteral(
        "Gale T$|12:34:56 01-Mar-26|Hilltop|Windy dT$|16.6 <d1>|17.90 <d2>|20.50 <d5>|19.2 <d4>|24.4 <d1>|21.8 <d1>|"
        "27.0 <d7>|28.30 <d17>|30 <d18>|26%|23%|8.8 <u1>|1.0 <u1>|6 degrees|2.30 <u2>|4.90 <u5>|3.6 <u4>|7.5 <u1>|"
        "12.7 <u7>/h|14.00 <u17>|15 <u18>|10%|11%|$1.0 <u1>|51.0 <u1>x");
    EXPECT_EQ(fillText(text, numbered(), context()), golden);
}

// The program's own labels and places for a metric user with hectopascals,
// in a locale that groups thousands: figures read as people write them.
TEST(RuleEvaluator, FiguresInAMailReadAsPeopleWriteThem)
{
    class Hectopascals final : public UnitsText
    {
    public:
        Hectopascals() { u.p_units_type = 4; }
        QString units(int s) const override { return UnitsLabels::getUnitsString(s, u); }
        QString deltaUnits(int s) const override { return UnitsLabels::getUnitsDeltaString(s, u); }
        int decimals(int s) const override { return UnitsLabels::usualDecimals(s, u); }

    private:
        UnitsChoice u;
    };
    static const Hectopascals units;
    TextContext c = context();
    c.units = &units;
    c.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    RuleTestValues v;
    v.currentPressure = 1024.006;
    v.deltaPressure = 9.970;
    v.currentRainRate = 0.0;
    v.currentTemperature = -0.04;
    v.currentHumidity = 85.4;
    // Rounding must not leave a minus sign on zero, so -0.04 reads 0.0, and 1024.006 is written
    // without the thousands comma that this locale would add. 9.970 rounds up to 10.0.
    EXPECT_EQ(fillText(QStringLiteral("pressure P$ (change dP$), Rain rate R$, T$, H$"), v, c),
              QStringLiteral("pressure 1024.0 hPa (change 10.0 hPa/h), Rain rate 0.0 mm/h, 0.0 °C, 85%"));
}

// An unknown figure takes its units with it: the text is just N/A, not N/A followed by a unit. The
// known dew point beside it is still filled in.
TEST(RuleEvaluator, UnknownValuesReadNA)
{
    RuleTestValues v = numbered();
    v.currentTemperature = kNaN;
    v.deltaPressure = kNaN;
    EXPECT_EQ(fillText(QStringLiteral("T$ dP$ D$"), v, context()), QStringLiteral("N/A N/A 2.30 <u2>"));
}
