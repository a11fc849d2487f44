#pragma once
// The rule engine: one pass over the custom alert rules, run by the alerts
// thread every 2 seconds. It keeps each rule's triggered state (in the rule,
// so that it reaches the rules file) and a counter of false passes per rule,
// and runs a rule's actions when it triggers and when it clears.
//
// A pass reads the live values first, each quantity once, without the rules
// lock; then evaluates under the lock, unless an edit came in meanwhile (the
// pass is then dropped and the next one reads again); then runs the actions
// after the lock is released. So an edit or a save on the main thread never
// waits for the store or the disk because of a pass.
#include <mutex>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

#include "alerts/AlertAction.h"
#include "alerts/AlertRule.h"
#include "alerts/RuleEvaluator.h"
#include "alerts/RuleTestValues.h"

class AlertLiveData;
class SkyloomRulesController;

class customAlert
{
public:
    static constexpr qint64 kCounterStart = 720;
    // Triggered flags changed by passes reach the rules file at most this often.
    static constexpr double kFlagSaveSeconds = 60.0;

    // The actions are, in order: the user log line, the notification, the
    // rule's document and the mails. `host` is the caller's and outlives
    // the engine.
    customAlert(int location, CustomAlertHost& host);
    // The rules and the live data; set before the alerts thread runs passes.
    void setRulesController(SkyloomRulesController* rules) { m_rules.store(rules); }
    void setLiveData(AlertLiveData* live) { m_live.store(live); }

    // One pass over all rules (alerts thread).
    void checkRules(const QString& conditionsText);
    // `count` counters of 720 each (any thread).
    void setNumberOfRules(int count);
    // The counters as they are now (for tests and the editor).
    QVector<qint64> counters() const;

    void runAlert(const AlertRule& rule, const RuleTestValues& values);
    void runClearAlert(const AlertRule& rule, const RuleTestValues& values);
    QString getEmailText(const AlertRule& rule, const RuleTestValues& values, bool test, bool clearFlag) const;
    void emailAlert(const AlertRule& rule, const RuleTestValues& values, bool test, bool clearFlag);
    // The values of the text tokens, with the rain rate, solar and UV changes
    // since the previous collection.
    RuleTestValues collectData();

private:
    void actions(const AlertRule& rule, const RuleTestValues& values, bool clear);

    int my_location;
    CustomAlertHost& m_host;
    std::vector<std::unique_ptr<AlertAction>> m_actions;
    std::atomic<SkyloomRulesController*> m_rules{nullptr};
    std::atomic<AlertLiveData*> m_live{nullptr};

    mutable std::mutex m_countersLock;
    QVector<qint64> not_in_alert_count_array;

    // Alerts thread only.
    RuleTestValues current_data_struct;
    double delta_calc_old_solar = 0, delta_calc_old_uv = 0, delta_calc_old_rain_rate = 0;
    bool have_old_data_for_deltas = false;
    bool m_flagsUnsaved = false;
    double m_lastFlagSave = -1e300;
    quint64 m_reportedGeneration = ~quint64(0);
    QSet<QString> m_reported;
};
