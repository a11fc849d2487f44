#pragma once
// The rule editor: the window in which the user creates or changes one
// custom alert rule (its name, up to three conditions joined by AND/OR, the
// trigger and clear mails and items, the clear time), checks it and stores
// it in the rules. The controls carry the names of the rule keys they edit
// (objectName), so the window can be driven offscreen.
//
// The rule being edited is found again by its uid when OK is pressed: a rule
// deleted or moved meanwhile never makes OK write into another rule's slot;
// a rule that is gone is saved as a new one. Main thread.
#include <QDialog>
#include <QString>
#include <QVector>

#include "alerts/AlertRule.h"
#include "alerts/QuantityMenu.h"
#include "alerts/UnitsText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SkyloomRulesController;
class TestRuleController;

// What the editor asks of the program, with the units texts it shows.
// Without a program (as in tests) the calls do nothing.
class RuleEditorHost : public UnitsText
{
public:
    // The controller's lockOutCustomAlertsProcessingTemporarily.
    virtual void lockOutCustomAlertsProcessingTemporarily() {}
    // The preferences window reloads its rules list.
    virtual void kickBrowser() {}
};

class RuleEditor : public QDialog
{
    Q_OBJECT
public:
    // `host` is the caller's and outlives the editor.
    RuleEditor(SkyloomRulesController& rules, RuleEditorHost& host, QWidget* parent = nullptr);
    ~RuleEditor() override;

    void setTester(TestRuleController* tester) { m_tester = tester; }

    void newRule();
    void editSelectedRule(int position);
    // A control changed (every menu sends it).
    void ruleAction(QObject* sender);
    void ruleOK();
    void ruleCancel();
    void ruleTest();
    void ruleSelectPathToLaunch();
    void ruleCLearSelectPathToLaunch();
    // Rule `position` was deleted: closes the editor when it was the open
    // one; an open rule after it moves up one place.
    void ruleDeletedCheckWindow(int position);
    // The tester's way to get the rule in the editor's current state.
    void requestUpdateCurrentRuleSettingsForTest();

    // The position of the rule open in the editor, -1 for a new one or none.
    int ruleBeingEdited() const { return rule_being_edited; }
    // The record the controls now describe.
    AlertRule createRuleDictionary() const;
    // The first error message of the controls ("" when the rule is good).
    QString checkRuleMessage() const;
    // The last "Rule Error" message shown.
    QString lastError() const { return m_lastError; }
    QVector<QuantityRow> menuRows() const { return m_rows; }

    static QString defaultMail(bool clear);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Condition
    {
        QComboBox* varMenu;
        QComboBox* conditionMenu;
        QLineEdit* variable;
        QLabel* units;
    };
    void setUpWidgetsForNew();
    void setUpWidgetsForEdit(const AlertRule& rule);
    void initChannelMenus();
    void setRuleUnits();
    void setUnits(int condition);
    void enableLevels(int which);
    void disableLevels(int which);
    void disableClauseMenus();
    void handleVarMenu(QComboBox* varMenu, QComboBox* conditionMenu);
    void handleConditionMenu(QComboBox* conditionMenu, QComboBox* varMenu);
    bool checkRule();
    void do_sheet(const QString& message);
    void addRuleToRules(AlertRule rule);
    void saveAsNew(AlertRule rule);
    qint64 selectorOfRow(int row) const;
    void forget();
    void choosePath(QLineEdit* target);

    SkyloomRulesController& m_rules;
    RuleEditorHost& m_host;
    TestRuleController* m_tester = nullptr;
    QVector<QuantityRow> m_rows;
    int rule_being_edited = -1;
    quint64 m_editedUid = 0;
    QString m_lastError;

    QLineEdit* ruleName;
    Condition m_conditions[3];
    QComboBox* logical1Menu;
    QComboBox* logical2Menu;
    QCheckBox* emailCheckBox;
    QPlainTextEdit* emailTextView;
    QCheckBox* launchCheckBox;
    QLineEdit* launchPath;
    QCheckBox* emailClearCheckBox;
    QPlainTextEdit* emailClearTextView;
    QCheckBox* launchClearCheckBox;
    QLineEdit* launchClearPath;
    QLineEdit* alertClearMinutes;
};
