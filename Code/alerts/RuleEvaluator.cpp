/*
 * Decides whether an alert rule holds and writes values into its texts. A condition's stored menu
 * row becomes a selector, which picks text or number comparison in runRule, and fold joins the
 * results. Live and typed-in values share the evaluate template and differ in the function that
 * supplies a reading. Filling a text is a separate path, driven by the kTokens table. Nothing is
 * remembered between calls; a condition that cannot be judged counts as false and is reported
 * through the Diagnostics callback.
 */
#include "alerts/RuleEvaluator.h"

#include "weather/UnitsLabels.h"

#include <cmath>

namespace RuleEvaluator {

// `folded` is declared before `words`, so it is already set when it is split here. "Partly Cloudy"
// gives the words "partly" and "cloudy"; an operand with a space in it can therefore never equal
// one word.
ConditionsText::ConditionsText(const QString& text)
    : folded(text.toCaseFolded()), words(folded.split(QLatin1Char(' ')))
{
}

namespace {

const QString kTextDefault =
    QStringLiteral("Hit default in SkyloomRulesController:runRule in varConditionMenu (0 to 3) processing.");
const QString kNumberDefault = QStringLiteral("Hit default in SkyloomRulesController:runRule in varConditionMenu processing.");

void say(const Diagnostics& diag, const QString& text)
{
    // Calling an empty std::function throws; with this test a caller may pass one to go without
    // diagnostics.
    if (diag)
        diag(text);
}

} // namespace

bool runRule(qint64 selector, const AlertClause& clause, double value, double change,
             const ConditionsText& conditions, const Diagnostics& diag)
{
    const int op = clause.varConditionMenu;
    if (selector == QuantityMenu::kConditionsText) {
        switch (op) {
        // Whole words are compared: "rain" is not found in "rainy day".
        case 0: return conditions.words.contains(clause.operandFolded());
        case 1: return !conditions.words.contains(clause.operandFolded());
        case 2: return conditions.folded == clause.operandFolded();
        case 3: return conditions.folded != clause.operandFolded();
        default: say(diag, kTextDefault); return false;
        }
    }
    // Once this check is passed, the `default` of the last switch can only mean operator 7.
    if (op < 4 || op > 7) {
        say(diag, kNumberDefault);
        return false;
    }
    const std::optional<double> operand = clause.operandNumber();
    if (!operand) {
        say(diag, QStringLiteral("Custom alert condition has no number to compare with (\"%1\"); it counts as false.")
                      .arg(clause.varConditionVariable.left(40)));
        return false;
    }
    // NaN (invalid or unknown) makes every comparison below false.
    switch (op) {
    case 4: return value > *operand;
    case 5: return value < *operand;
    case 6: return change > *operand;
    // The operand is the size of the fall: with 2, a change of -3 gives -3 < -2 and is true, while
    // a change of -1 is false.
    default: return change < -*operand;
    }
}

bool selectorOf(const AlertClause& clause, const QVector<QuantityRow>& rows, qint64* selector,
                const Diagnostics& diag)
{
    // Row 0 is accepted before the size check, so a text condition works even with an empty menu.
    // With 12 rows, 11 is the last one accepted; on failure `*selector` is left untouched.
    if (clause.varmenu == 0) {
        *selector = QuantityMenu::kConditionsText;
        return true;
    }
    if (clause.varmenu < 0 || clause.varmenu >= rows.size()) {
        say(diag, QStringLiteral("Custom alert condition names quantity row %1, which this station does not have; "
                                 "it counts as false.")
                      .arg(clause.varmenu));
        return false;
    }
    *selector = rows[clause.varmenu].selector;
    return true;
}

bool usesCondition(const AlertRule& rule, int n)
{
    // Condition 3 depends on logical2Menu alone. With logical1Menu at 0 it is still evaluated, and
    // can write diagnostics, but fold drops its result.
    return n == 1 || (n == 2 && rule.logical1Menu != 0) || (n == 3 && rule.logical2Menu != 0);
}

bool fold(const AlertRule& rule, bool c1, bool c2, bool c3)
{
    // Joined strictly left to right, without "and" binding tighter: true or false and false is
    // (true || false) && false, so false. Menu value 1 means "and", any other non-zero value "or".
    bool result = c1;
    if (rule.logical1Menu == 0)
        return result;
    result = rule.logical1Menu == 1 ? (result && c2) : (result || c2);
    if (rule.logical2Menu != 0)
        result = rule.logical2Menu == 1 ? (result && c3) : (result || c3);
    return result;
}

namespace {

template <typename ValueOf>
bool evaluate(const AlertRule& rule, const QVector<QuantityRow>& rows, const ConditionsText& conditions,
              const ValueOf& valueOf, const Diagnostics& diag)
{
    // Indexed by condition number, so element 0 stays unused. An entry stays false when its
    // condition is not in use or names no valid row; joined with "or", the rule can still hold.
    bool c[4] = {false, false, false, false};
    for (int n = 1; n <= 3; ++n) {
        if (!usesCondition(rule, n))
            continue;
        const AlertClause& clause = rule.condition(n);
        qint64 selector = 0;
        if (!selectorOf(clause, rows, &selector, diag))
            continue;
        LiveReading r;
        if (selector != QuantityMenu::kConditionsText)
            r = valueOf(n, selector);
        c[n] = runRule(selector, clause, r.value, r.change(), conditions, diag);
    }
    return fold(rule, c[1], c[2], c[3]);
}

} // namespace

bool testRuleLive(const AlertRule& rule, const QVector<QuantityRow>& rows, const ConditionsText& conditions,
                  const std::function<LiveReading(qint64 selector)>& reading, const Diagnostics& diag)
{
    // The condition number is dropped here: two conditions on the same selector ask `reading`
    // twice.
    return evaluate(rule, rows, conditions, [&](int, qint64 selector) { return reading(selector); }, diag);
}

bool testRuleWithDict(const AlertRule& rule, const QVector<QuantityRow>& rows, const RuleTestValues& v,
                      const Diagnostics& diag)
{
    const ConditionsText conditions(v.currentConditionsStr);
    return evaluate(rule, rows, conditions,
                    [&](int n, qint64) {
                        LiveReading r;
                        r.value = n == 1 ? v.currentVar1 : n == 2 ? v.currentVar2 : v.currentVar3;
                        const double change = n == 1 ? v.deltaVar1 : n == 2 ? v.deltaVar2 : v.deltaVar3;
                        // The hour-old value is worked back from the typed change: value 20 and
                        // change 3 give 17. If either is NaN, so is the result.
                        r.hourAgo = r.value - change;
                        return r;
                    },
                    diag);
}

// ---------------------------------------------------------------------------
// Text tokens

namespace {

enum class Unit { None, Value, Rate, Delta, Percent, Degrees };

struct Token
{
    const char* text;
    double RuleTestValues::*field;   // null for the texts
    int decimals;  // for the tokens of no DataSelector
    Unit unit;
    int selector;
};

// Longest first, so that "dT$" is never read as "d" and "T$". A figure of a
// DataSelector takes the places that quantity has everywhere else.
const Token kTokens[] = {
    {"dHI$", &RuleTestValues::deltaHeatIndex, 1, Unit::Delta, 1},
    {"dIT$", &RuleTestValues::deltaInternalTemperature, 1, Unit::Delta, 1},
    {"dIH$", &RuleTestValues::deltaInternalHumidity, 0, Unit::Percent, 0},
    {"dT$", &RuleTestValues::deltaTemperature, 1, Unit::Delta, 1},
    {"dD$", &RuleTestValues::deltaDewpoint, 1, Unit::Delta, 2},
    {"dW$", &RuleTestValues::deltaWindspeed, 1, Unit::Delta, 5},
    {"dP$", &RuleTestValues::deltaPressure, 1, Unit::Delta, 4},
    {"dR$", &RuleTestValues::deltaRainRate, 1, Unit::Delta, 7},
    {"dS$", &RuleTestValues::deltaSolar, 0, Unit::Delta, 17},
    {"dU$", &RuleTestValues::deltaUV, 1, Unit::Delta, 18},
    {"dH$", &RuleTestValues::deltaHumidity, 0, Unit::Percent, 0},
    {"IT$", &RuleTestValues::currentInternalTemperature, 1, Unit::Value, 1},
    {"Wd$", &RuleTestValues::currentWinddirection, 0, Unit::Degrees, 0},
    {"HI$", &RuleTestValues::currentHeatIndex, 1, Unit::Value, 1},
    {"IH$", &RuleTestValues::currentInternalHumidity, 0, Unit::Percent, 0},
    {"N$", nullptr, 0, Unit::None, 0},
    {"t$", nullptr, 0, Unit::None, 0},
    {"L$", nullptr, 0, Unit::None, 0},
    {"C$", nullptr, 0, Unit::None, 0},
    {"T$", &RuleTestValues::currentTemperature, 1, Unit::Value, 1},
    {"D$", &RuleTestValues::currentDewpoint, 1, Unit::Value, 2},
    {"W$", &RuleTestValues::currentWindspeed, 1, Unit::Value, 5},
    {"P$", &RuleTestValues::currentPressure, 1, Unit::Value, 4},
    {"R$", &RuleTestValues::currentRainRate, 1, Unit::Rate, 7},
    {"S$", &RuleTestValues::currentSolar, 0, Unit::Value, 17},
    {"U$", &RuleTestValues::currentUV, 1, Unit::Value, 18},
    {"H$", &RuleTestValues::currentHumidity, 0, Unit::Percent, 0},
};

bool matchesAt(const QString& text, qsizetype at, const char* token)
{
    // The length test comes first, so a text that ends inside a token, such as a final "T", does
    // not match and is not read past its end.
    for (qsizetype i = 0; token[i]; ++i)
        if (at + i >= text.size() || text[at + i] != QLatin1Char(token[i]))
            return false;
    return true;
}

QString replacement(const Token& t, const RuleTestValues& v, const TextContext& c)
{
    if (!t.field) {
        switch (t.text[0]) {
        case 'N': return c.ruleName;
        case 't': return c.when;
        case 'L': return c.location;
        // Reached by C$. A further token without a field needs its own case, or it would yield the
        // conditions text.
        default: return v.currentConditionsStr;
        }
    }
    const double x = v.*t.field;
    // Returned before the units are looked up, so an unknown humidity reads "N/A" without a
    // percent sign. Infinity is treated like NaN.
    if (!std::isfinite(x))
        return QStringLiteral("N/A");
    QString units;
    // Without `c.units` the looked-up units are empty, but the percent sign and " degrees" are
    // still written.
    switch (t.unit) {
    case Unit::Value: units = c.units ? c.units->units(t.selector) : QString(); break;
    case Unit::Rate: units = c.units ? c.units->units(t.selector) + QStringLiteral("/h") : QString(); break;
    case Unit::Delta: units = c.units ? c.units->deltaUnits(t.selector) : QString(); break;
    case Unit::Percent: units = QStringLiteral("%"); break;
    case Unit::Degrees: units = QStringLiteral(" degrees"); break;
    case Unit::None: break;
    }
    const int decimals = t.selector == 0 ? t.decimals
                         : c.units       ? c.units->decimals(t.selector)
                                         : UnitsLabels::usualDecimals(t.selector);
    return UnitsLabels::withUnits(UnitsLabels::numberText(x, decimals, c.locale), units);
}

} // namespace

QString fillText(const QString& text, const RuleTestValues& values, const TextContext& context)
{
    QString out;
    out.reserve(text.size() + 64);
    qsizetype i = 0;
    while (i < text.size()) {
        const Token* found = nullptr;
        const QChar ch = text[i];
        // A quick first-letter test that spares other characters the table search. It must hold
        // the first letter of every entry in kTokens; a token whose letter is absent here would
        // stay in the text as typed.
        if (ch == QLatin1Char('d') || ch == QLatin1Char('I') || ch == QLatin1Char('W') || ch == QLatin1Char('H') ||
            ch == QLatin1Char('N') || ch == QLatin1Char('t') || ch == QLatin1Char('L') || ch == QLatin1Char('C') ||
            ch == QLatin1Char('T') || ch == QLatin1Char('D') || ch == QLatin1Char('P') || ch == QLatin1Char('R') ||
            ch == QLatin1Char('S') || ch == QLatin1Char('U')) {
            for (const Token& t : kTokens)
                if (matchesAt(text, i, t.text)) {
                    found = &t;
                    break;
                }
        }
        // A character that starts no token is copied as it is: in "T: T$" the first T stays and
        // the second is replaced.
        if (!found) {
            out += ch;
            ++i;
            continue;
        }
        out += replacement(*found, values, context);
        // Moves on by the length of the token, not of its replacement: 3 for "dT$".
        i += qsizetype(qstrlen(found->text));
    }
    return out;
}

} // namespace RuleEvaluator
