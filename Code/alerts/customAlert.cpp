/*
 * Checks the user's rules against live data and runs the actions when a rule changes between
 * triggered and clear. checkRules copies the rules and reads their quantities first, evaluates and
 * sets the flags inside withRules, and runs actions and saves once that has returned. The
 * generation number ties these stages together: if withRules does not run, the pass is dropped.
 * not_in_alert_count_array runs parallel to the rules array and is guarded by m_countersLock.
 */
#include "alerts/customAlert.h"

#include <QHash>
#include <mutex>

#include <limits>

#include "alerts/AlertLiveData.h"
#include "alerts/SkyloomRulesController.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

customAlert::customAlert(int location, CustomAlertHost& host) : my_location(location), m_host(host)
{
    // This is also the order in which actions() runs them: log, notify, launch, mail.
    m_actions.push_back(std::make_unique<LogAlertAction>());
    m_actions.push_back(std::make_unique<NotifyAlertAction>(host));
    m_actions.push_back(std::make_unique<LaunchAlertAction>(host));
    m_actions.push_back(std::make_unique<MailAlertAction>(*this));
}

void customAlert::setNumberOfRules(int count)
{
    std::lock_guard<std::mutex> lock(m_countersLock);
    // Restarts every counter, and a negative count gives an empty array.
    not_in_alert_count_array = QVector<qint64>(qMax(count, 0), kCounterStart);
}

QVector<qint64> customAlert::counters() const
{
    std::lock_guard<std::mutex> lock(m_countersLock);
    return not_in_alert_count_array;
}

// Rain rate, solar and UV changes are measured from the previous call, not over a fixed time:
// solar at 300 and then 420 gives 120. The first call has nothing to compare with and gives 0.
// Because each call replaces the old values, an extra call between passes would shorten the span.
RuleTestValues customAlert::collectData()
{
    AlertLiveData* live = m_live.load();
    RuleTestValues v = live ? live->collect() : RuleTestValues();
    if (have_old_data_for_deltas) {
        v.deltaRainRate = v.currentRainRate - delta_calc_old_rain_rate;
        v.deltaSolar = v.currentSolar - delta_calc_old_solar;
        v.deltaUV = v.currentUV - delta_calc_old_uv;
    } else {
        v.deltaRainRate = v.deltaSolar = v.deltaUV = 0;
    }
    delta_calc_old_rain_rate = v.currentRainRate;
    delta_calc_old_solar = v.currentSolar;
    delta_calc_old_uv = v.currentUV;
    have_old_data_for_deltas = true;
    return v;
}

namespace {

struct Transition
{
    AlertRule rule;
    bool clear;
};

qint64 clearPasses(const AlertRule& rule)
{
    // A clear delay counts 30 passes to the minute, so 5 minutes is 150 passes. The cap comes
    // before the multiplication, which could otherwise overflow.
    const qint64 m = qMin(rule.clearMinutes(), std::numeric_limits<qint64>::max() / 30);
    return m * 30;
}

} // namespace

void customAlert::checkRules(const QString& conditionsText)
{
    SkyloomRulesController* rules = m_rules.load();
    AlertLiveData* live = m_live.load();
    if (!rules || !live)
        return;
    quint64 generation = 0;
    const QVector<AlertRule> snapshot = rules->snapshot(&generation);
    if (snapshot.isEmpty())
        return;
    const QVector<QuantityRow> menu = rules->quantityMenu();

    // Read every quantity the rules need once, before taking the lock.
    current_data_struct = collectData();
    current_data_struct.currentConditionsStr = conditionsText;
    QHash<qint64, LiveReading> readings;
    for (const AlertRule& rule : snapshot)
        for (int n = 1; n <= 3; ++n) {
            qint64 selector = 0;
            // The order of these tests matters: selectorOf fills in selector, which the last two
            // then compare. The conditions text is left out because it is passed to the evaluator
            // separately. Rules that share a quantity share one reading within the pass.
            if (!RuleEvaluator::usesCondition(rule, n) ||
                !RuleEvaluator::selectorOf(rule.condition(n), menu, &selector, {}) ||
                selector == QuantityMenu::kConditionsText || readings.contains(selector))
                continue;
            readings.insert(selector, selector == QuantityMenu::kDailyRain ? live->dailyRain() : live->channel(selector));
        }
    const RuleEvaluator::ConditionsText conditions(conditionsText);

    // A message is logged once for each generation of the rules rather than on every pass; an edit
    // makes it due again.
    if (generation != m_reportedGeneration) {
        m_reported.clear();
        m_reportedGeneration = generation;
    }
    QVector<Transition> transitions;
    QStringList diagnostics;
    // Only evaluation and flag changes happen in here. Transitions and messages are collected and
    // dealt with after the lock is released, so a slow action cannot hold it.
    const bool ran = rules->withRules(generation, [&](QVector<AlertRule>& array, const QVector<QuantityRow>& rows) {
        std::lock_guard<std::mutex> countersLock(m_countersLock);
        QVector<qint64>& counters = not_in_alert_count_array;
        // Added rules begin at kCounterStart, while the counters already there keep their values.
        if (counters.size() != array.size())
            counters.resize(array.size(), kCounterStart);
        for (qsizetype i = 0; i < array.size(); ++i) {
            // as_const avoids QVector's non-const access, which would copy the whole array
            // whenever its data is shared.
            const AlertRule& rule = std::as_const(array)[i];
            auto diag = [&](const QString& text) {
                const QString line = QStringLiteral("Custom alert '%1': %2").arg(rule.ruleName.left(80), text);
                if (!m_reported.contains(line)) {
                    m_reported.insert(line);
                    diagnostics << line;
                }
            };
            const bool isTrue = RuleEvaluator::testRuleLive(
                rule, rows, conditions, [&](qint64 s) { return readings.value(s); }, diag);
            if (isTrue) {
                // Acts on the change alone, so a rule that stays true fires once. The transition
                // copies the rule before the flag is set and so still carries the old flag.
                if (!rule.alertIsTriggered1) {
                    transitions.append({rule, false});
                    array[i].alertIsTriggered1 = true;
                }
                counters[i] = 0;
            } else {
                // Stops at the largest value instead of overflowing.
                if (counters[i] < std::numeric_limits<qint64>::max())
                    ++counters[i];
                // Needs more false passes in a row than the delay: with 1 clear minute the limit
                // is 30 and the rule clears on the 31st. With 0 minutes it clears on the first.
                // One true pass in between sets the counter back to 0.
                if (counters[i] > clearPasses(rule) && rule.alertIsTriggered1) {
                    transitions.append({rule, true});
                    array[i].alertIsTriggered1 = false;
                }
            }
        }
    });
    for (const QString& line : diagnostics)
        SL_DIAG(line);
    if (!ran)
        return;   // an edit came in: the next pass reads again

    for (const Transition& t : transitions)
        actions(t.rule, current_data_struct, t.clear);
    if (!transitions.isEmpty())
        m_flagsUnsaved = true;
    const double now = Clock::current().now();
    // Saves are at least kFlagSaveSeconds apart. A change that comes too soon stays marked in
    // m_flagsUnsaved, and a later pass saves it even if that pass has no transitions.
    if (m_flagsUnsaved && now - m_lastFlagSave >= kFlagSaveSeconds) {
        m_flagsUnsaved = false;
        m_lastFlagSave = now;
        rules->saveRulesArrayNoCountChange();
    }
}

// Runs the actions directly, leaving the rule's flag and counter as they are; the same goes for
// runClearAlert.
void customAlert::runAlert(const AlertRule& rule, const RuleTestValues& values) { actions(rule, values, false); }

void customAlert::runClearAlert(const AlertRule& rule, const RuleTestValues& values) { actions(rule, values, true); }

void customAlert::actions(const AlertRule& rule, const RuleTestValues& values, bool clear)
{
    // Title and text are made once, and every action gets the same firing.
    const AlertFiring firing{rule, values, clear,
                             Strings::format(clear ? QStringLiteral("***Custom Alert '%@' Cleared***")
                                                   : QStringLiteral("***Custom Alert '%@' Triggered***"),
                                             rule.ruleName),
                             getEmailText(rule, values, false, clear)};
    for (const std::unique_ptr<AlertAction>& action : m_actions)
        action->run(firing);
}

QString customAlert::getEmailText(const AlertRule& rule, const RuleTestValues& values, bool test,
                                  bool clearFlag) const
{
    Q_UNUSED(test);
    const std::optional<QString>& text = clearFlag ? rule.emailClearTextView : rule.emailTextView;
    // A rule without a text for this case gives a null string, not a default message.
    if (!text)
        return QString();
    RuleEvaluator::TextContext c;
    c.ruleName = rule.ruleName;
    c.when = NumberFormat::strftimeC(QStringLiteral("%H:%M:%S %d-%b-%y"), Clock::current().nowAsDate().toLocalTime());
    c.location = Settings::stationName();
    static const UnitsText labels;
    c.units = &labels;
    return RuleEvaluator::fillText(*text, values, c);
}

void customAlert::emailAlert(const AlertRule& rule, const RuleTestValues& values, bool test, bool clearFlag)
{
    // Builds the text anew, so the time in it is that of this call. The text goes to the
    // diagnostics before it is handed to the host.
    const QString text = getEmailText(rule, values, test, clearFlag);
    SL_DIAG(text);
    if (clearFlag)
        m_host.mailCustomAlertsClear(my_location, text, rule.ruleName);
    else
        m_host.mailCustomAlerts(my_location, text, rule.ruleName);
}
