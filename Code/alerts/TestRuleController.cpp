/*
 * Lets the user try one rule against typed-in values. testRule stores a copy of the rule and its
 * selectors, opens the window and labels the boxes; testButton then reads the boxes, has
 * RuleEvaluator judge the stored copy and shows the verdict. m_ruleUnderTest is set in testRule
 * alone, so an edit made elsewhere reaches the test only through another call of it.
 */
#include "alerts/TestRuleController.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "alerts/AlertLiveData.h"
#include "alerts/RuleEvaluator.h"
#include "alerts/SkyloomRulesController.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

// Widgets get this dialog as parent and are deleted with it, so the member pointers own nothing.
// The rules controller is kept by reference and must outlive the window, as the host must.
TestRuleController::TestRuleController(SkyloomRulesController& rules, RuleTesterHost& host, QWidget* parent)
    : QDialog(parent), m_rules(rules), m_host(host)
{
    setObjectName(QStringLiteral("test_rule"));
    // Not modal, so the rule can still be edited while the tester is open.
    setModal(false);
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(Strings::get(QStringLiteral("Current conditions:")), this), 0, 0);
    currentConditionsEditBox = new QLineEdit(this);
    currentConditionsEditBox->setObjectName(QStringLiteral("currentConditionsEditBox"));
    grid->addWidget(currentConditionsEditBox, 0, 1, 1, 4);
    grid->addWidget(new QLabel(Strings::get(QStringLiteral("Value")), this), 1, 1);
    grid->addWidget(new QLabel(Strings::get(QStringLiteral("Change over 60 minutes")), this), 1, 3);
    // Index i serves condition i + 1 on grid row i + 2, below the conditions text and the column
    // headings. For i = 0 the boxes are currentVar1EditBox and var1ChangeEditBox on row 2.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        grid->addWidget(new QLabel(Strings::format(QStringLiteral("Condition %@:"), n), this), i + 2, 0);
        currentVarEditBox[i] = new QLineEdit(this);
        currentVarEditBox[i]->setObjectName(QStringLiteral("currentVar%1EditBox").arg(n));
        varUnits[i] = new QLabel(this);
        varUnits[i]->setObjectName(QStringLiteral("var%1Units").arg(n));
        // Keeps room for the units while the label is empty.
        varUnits[i]->setMinimumWidth(60);
        varChangeEditBox[i] = new QLineEdit(this);
        varChangeEditBox[i]->setObjectName(QStringLiteral("var%1ChangeEditBox").arg(n));
        vardUnits[i] = new QLabel(this);
        vardUnits[i]->setObjectName(QStringLiteral("var%1dUnits").arg(n));
        vardUnits[i]->setMinimumWidth(60);
        grid->addWidget(currentVarEditBox[i], i + 2, 1);
        grid->addWidget(varUnits[i], i + 2, 2);
        grid->addWidget(varChangeEditBox[i], i + 2, 3);
        grid->addWidget(vardUnits[i], i + 2, 4);
    }
    top->addLayout(grid);
    auto* bottom = new QHBoxLayout();
    resultTextField = new QLabel(this);
    resultTextField->setObjectName(QStringLiteral("resultTextField"));
    auto* test = new QPushButton(Strings::get(QStringLiteral("Test")), this);
    test->setObjectName(QStringLiteral("testButton"));
    // Pressing Enter in one of the edit boxes then runs the test.
    test->setDefault(true);
    connect(test, &QPushButton::clicked, this, &TestRuleController::testButton);
    bottom->addWidget(resultTextField, 1);
    bottom->addWidget(test);
    top->addLayout(bottom);
    resize(520, 220);
}

void TestRuleController::testRule(const AlertRule& rule, qint64 chan1, qint64 chan2, qint64 chan3)
{
    m_ruleUnderTest = rule;
    myChan[0] = chan1;
    myChan[1] = chan2;
    myChan[2] = chan3;
    setWindowTitle(Strings::format(QStringLiteral("Test Custom Alert '%@'"), rule.ruleName));
    show();
    raise();
    // Comes after the selectors are stored, since it reads myChan.
    setUnits();
}

void TestRuleController::setUnits()
{
    const AlertChannels* channels = m_rules.channels();
    for (int i = 0; i < 3; ++i) {
        // A selector of -1 means the condition has none. That case, missing channels and a
        // negative result all blank the labels; otherwise the units of the rule shown before would
        // stay in the reused window.
        const int dataSel = myChan[i] == -1 || !channels ? -1 : QuantityMenu::dataSelectorOf(myChan[i], *channels);
        if (dataSel < 0) {
            varUnits[i]->clear();
            vardUnits[i]->clear();
            continue;
        }
        varUnits[i]->setText(m_host.units(dataSel));
        vardUnits[i]->setText(m_host.deltaUnits(dataSel));
    }
}

void TestRuleController::testButton()
{
    // Must come first: if the editor answers by calling testRule, the refreshed rule is in place
    // before it is evaluated below.
    m_host.requestUpdateCurrentRuleSettingsForTest();
    RuleTestValues values;
    values.currentConditionsStr = currentConditionsEditBox->text();
    // These pointers let the loop fill the numbered fields by index: box i goes to currentVar and
    // deltaVar i + 1.
    double* current[3] = {&values.currentVar1, &values.currentVar2, &values.currentVar3};
    double* change[3] = {&values.deltaVar1, &values.deltaVar2, &values.deltaVar3};
    for (int i = 0; i < 3; ++i) {
        *current[i] = leadingNumber(currentVarEditBox[i]->text()).value_or(0.0);
        *change[i] = leadingNumber(varChangeEditBox[i]->text()).value_or(0.0);
        // Writes back what was understood, so a box without a number shows 0, the value used for
        // it. QString::number gives six significant digits: 1013.256 is tested in full but shown
        // as 1013.26, which the next press then reads.
        currentVarEditBox[i]->setText(QString::number(*current[i]));
        varChangeEditBox[i]->setText(QString::number(*change[i]));
    }
    const bool triggered = RuleEvaluator::testRuleWithDict(m_ruleUnderTest, m_rules.quantityMenu(), values,
                                                           [](const QString& text) { SL_DIAG(text); });
    resultTextField->setText(Strings::get(triggered ? QStringLiteral("Result: Alert Triggered")
                                                    : QStringLiteral("Result: Alert Not Triggered")));
}
