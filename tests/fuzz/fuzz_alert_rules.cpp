// The custom alert rules file: the bytes as the rules reader parses them,
// then every rule read is evaluated on the tester's values and its texts
// filled, as a pass and the rule tester would.
#include "alerts/RuleEvaluator.h"
#include "alerts/SkyloomRulesController.h"
#include "station/ChannelInterface.h"

#include <cstdint>

// The quantity menu asks the channel interface for a row's units only in the
// rule editor, which this target never opens.
int ChannelInterface::convertFromChannelTypeToDataSel(ChannelType) { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVector<AlertRule>> rules = SkyloomRulesController::parseRules(bytes);
    if (!rules)
        return 0;
    const QVector<QuantityRow> menu{{-1, QStringLiteral("Current Conditions")}, {0, QStringLiteral("T")},
                                    {-100, QStringLiteral("Rain/day")}, {1, QStringLiteral("P")}};
    RuleTestValues values;
    values.currentVar1 = 1.5;
    values.deltaVar2 = -3;
    values.currentTemperature = 12.25;
    values.currentConditionsStr = QStringLiteral("Light Rain Showers T$");
    // Units texts that are the selector's number.
    struct NumberUnits final : UnitsText
    {
        QString units(int s) const override { return QString::number(s); }
    } units;
    RuleEvaluator::TextContext context;
    context.ruleName = QStringLiteral("N$ rule");
    context.units = &units;
    for (const AlertRule& rule : *rules) {
        RuleEvaluator::testRuleWithDict(rule, menu, values, [](const QString&) {});
        RuleEvaluator::fillText(rule.emailTextView.value_or(QString()), values, context);
        RuleEvaluator::fillText(rule.emailClearTextView.value_or(QString()), values, context);
        (void)rule.toVariant();
    }
    return 0;
}
