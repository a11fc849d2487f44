#pragma once
// The rule tester: a window that evaluates the rule shown in the editor
// against values the user types in (the conditions text, and each
// condition's value and change over 60 minutes) and says whether it would
// trigger. It changes nothing: no rule, state, counter or mail. Main thread.
#include <QDialog>

#include "alerts/AlertRule.h"
#include "alerts/UnitsText.h"

class QLabel;
class QLineEdit;
class SkyloomRulesController;

// What the tester asks of the program, with the units texts it shows.
class RuleTesterHost : public UnitsText
{
public:
    // The editor's requestUpdateCurrentRuleSettingsForTest (nothing without
    // an editor).
    virtual void requestUpdateCurrentRuleSettingsForTest() {}
};

class TestRuleController : public QDialog
{
    Q_OBJECT
public:
    // `host` is the caller's and outlives the tester.
    TestRuleController(SkyloomRulesController& rules, RuleTesterHost& host, QWidget* parent = nullptr);

    // Keeps the rule and its three clause selectors, shows the window and
    // fills the units labels.
    void testRule(const AlertRule& rule, qint64 chan1, qint64 chan2, qint64 chan3);
    // Evaluates the rule with the typed-in values.
    void testButton();

    const AlertRule& ruleUnderTest() const { return m_ruleUnderTest; }

private:
    void setUnits();

    SkyloomRulesController& m_rules;
    RuleTesterHost& m_host;
    AlertRule m_ruleUnderTest;
    qint64 myChan[3] = {-1, -1, -1};
    QLineEdit* currentConditionsEditBox;
    QLineEdit* currentVarEditBox[3];
    QLineEdit* varChangeEditBox[3];
    QLabel* varUnits[3];
    QLabel* vardUnits[3];
    QLabel* resultTextField;
};
