#pragma once
// The rule tester: a window that evaluates the rule shown in the editor
// against values the user types in (the conditions text, and each
// condition's value and change over 60 minutes) and says whether it would
// trigger. It changes nothing: no rule, state, counter or mail. Main thread.
#include <QDialog>

#include <functional>

#include "alerts/AlertRule.h"

class QLabel;
class QLineEdit;
class SkyloomRulesController;

class TestRuleController : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The editor's requestUpdateCurrentRuleSettingsForTest.
        std::function<void()> requestUpdateCurrentRuleSettingsForTest;
        // Units texts of a DataSelector. Missing: UnitsLabels.
        std::function<QString(int selector)> units;
        std::function<QString(int selector)> deltaUnits;
    };

    TestRuleController(SkyloomRulesController& rules, Hooks hooks, QWidget* parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Keeps the rule and its three clause selectors, shows the window and
    // fills the units labels.
    void testRule(const AlertRule& rule, qint64 chan1, qint64 chan2, qint64 chan3);
    // Evaluates the rule with the typed-in values.
    void testButton();

    const AlertRule& ruleUnderTest() const { return m_ruleUnderTest; }

private:
    void setUnits();

    SkyloomRulesController& m_rules;
    Hooks m_hooks;
    AlertRule m_ruleUnderTest;
    qint64 myChan[3] = {-1, -1, -1};
    QLineEdit* currentConditionsEditBox;
    QLineEdit* currentVarEditBox[3];
    QLineEdit* varChangeEditBox[3];
    QLabel* varUnits[3];
    QLabel* vardUnits[3];
    QLabel* resultTextField;
};
