#pragma once
// Evaluating rules and filling their texts: pure functions of a rule, the
// quantity menu and values read beforehand. Nothing here reads the weather,
// the settings or the clock, so a whole pass can run under the rules lock in
// microseconds, and the tester can use the same code with typed-in values.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "alerts/AlertLiveData.h"
#include "alerts/AlertRule.h"
#include "alerts/QuantityMenu.h"
#include "alerts/UnitsText.h"

namespace RuleEvaluator {

// Receives the diagnostics lines of an evaluation.
using Diagnostics = std::function<void(const QString& text)>;

// The conditions text split once for the text operators.
struct ConditionsText
{
    explicit ConditionsText(const QString& text = QString());
    QString folded;
    QStringList words;   // split at single spaces
};

// One condition on given values: `selector` -1 is the conditions text, any
// other selector a quantity whose value and change over 60 minutes are given
// (NaN when invalid or unknown). False, with a diagnostics line, for an
// operator that does not fit the selector and for a numeric operator whose
// operand is not a number.
bool runRule(qint64 selector, const AlertClause& clause, double value, double change,
             const ConditionsText& conditions, const Diagnostics& diag);

// The clause selector of a condition's stored row; false, with a diagnostics
// line, when the row is not in the menu as it stands now.
bool selectorOf(const AlertClause& clause, const QVector<QuantityRow>& rows, qint64* selector,
                const Diagnostics& diag);

// Which conditions a rule evaluates: condition 1 always, 2 when
// logical1Menu is not 0, 3 when logical2Menu is not 0.
bool usesCondition(const AlertRule& rule, int n);

// (c1 op1 c2) op2 c3, condition 3 counting only when logical1Menu is not 0.
bool fold(const AlertRule& rule, bool c1, bool c2, bool c3);

// A rule on live readings: `reading(selector)` answers the value of a
// quantity selector (never called for -1).
bool testRuleLive(const AlertRule& rule, const QVector<QuantityRow>& rows, const ConditionsText& conditions,
                  const std::function<LiveReading(qint64 selector)>& reading, const Diagnostics& diag);

// A rule on the tester's values: condition n uses currentVarN and deltaVarN,
// every text condition currentConditionsStr.
bool testRuleWithDict(const AlertRule& rule, const QVector<QuantityRow>& rows, const RuleTestValues& values,
                      const Diagnostics& diag);

// What the text tokens are filled with besides the values.
struct TextContext
{
    QString ruleName;
    QString when;         // the local date and time, "%H:%M:%S %d-%b-%y"
    QString location;     // the location's name
    // Units texts of a DataSelector; null: numbers without units. The
    // caller's, alive for the call.
    const UnitsText* units = nullptr;
    QLocale locale;
};

// Fills the `$` tokens of a rule's text in one pass from left to right: at
// each place the longest token that matches is replaced, and the inserted
// text is never looked at again. A value that is unknown reads "N/A".
QString fillText(const QString& text, const RuleTestValues& values, const TextContext& context);

} // namespace RuleEvaluator
