// The controller's side of the custom alerts: the rules it makes, as the
// remote alertsList query reads them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include "app/MinuteWorkAdapter.h"
#include "AlertsTestSupport.h"
#include "alerts/RuleEditor.h"
#include "alerts/SkyloomRulesController.h"
#include "app/ControllerRemote.h"
#include "app/SkyloomController.h"
#include "platform/Paths.h"

using namespace alertstest;

// Builds a whole SkyloomController on an emptied data folder and lets launchRules() make its rules
// controller. The tests then look at the rules from outside: through the remote alertsList query,
// and through the editor window and the lock-out that a new rule causes. Rules exist only after
// launchRules(), so that call comes before getRulesController().
TEST(ControllerAlerts, RemoteAlertsListReadsTheRules)
{
    // Rules left in the folder by an earlier test would be loaded too and upset the count of two
    // below.
    QDir(Paths::dataFolder()).removeRecursively();
    SkyloomController controller;
    ControllerRemote remote(controller);
    EXPECT_FALSE(remote.alertsList().has_value());   // before the rules are made
    controller.startUpSteps().launchRules();
    SkyloomRulesController* rules = controller.getRulesController();
    ASSERT_NE(rules, nullptr);
    // The file is there before a rule has been added, so launching the rules writes it.
    EXPECT_TRUE(QFile::exists(SkyloomRulesController::rulesFilePath()));
    AlertRule frost = rule(QStringLiteral("Frost"), 0, 0, QStringLiteral("ice"));
    // Set before the rule is appended, so the remote list has to carry the flag through for Frost
    // and leave Wind without it.
    frost.alertIsTriggered1 = true;
    rules->appendRule(frost);
    rules->appendRule(rule(QStringLiteral("Wind"), 0, 0, QStringLiteral("gale")));
    const std::optional<QList<RemoteAlertRule>> list = remote.alertsList();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ((*list)[0].name, QStringLiteral("Frost"));
    EXPECT_TRUE((*list)[0].triggered);
    EXPECT_FALSE((*list)[1].triggered);
}

TEST(ControllerAlerts, TheRulesOpenTheEditorAndANewRuleHoldsTheChecksOff)
{
    QDir(Paths::dataFolder()).removeRecursively();
    SkyloomController controller;
    int lockOuts = 0;
    struct CountedLockOuts final : MinuteWorkAdapter
    {
        // A reference to the test's own counter, because the adapter itself is handed over to the
        // controller.
        int& lockOuts;
        CountedLockOuts(SkyloomController& c, int& count) : MinuteWorkAdapter(c), lockOuts(count) {}
        void lockOutForSomeTime() override { ++lockOuts; }
    };
    // Installed before the rules are launched, so the counting adapter is in place when the
    // editor's OK asks for the lock-out.
    controller.setMinuteWork(std::make_unique<CountedLockOuts>(controller, lockOuts));
    controller.startUpSteps().launchRules();
    SkyloomRulesController* rules = controller.getRulesController();
    ASSERT_NE(rules, nullptr);
    rules->newRule();
    RuleEditor* editor = nullptr;
    // The editor is found as a visible top-level window of the application; if several matched,
    // the last would be used.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<RuleEditor*>(w); e && e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    // The field is found by its object name; renaming it in the editor makes findChild() return
    // null here.
    editor->findChild<QLineEdit*>(QStringLiteral("var1ConditionVariable"))->setText(QStringLiteral("snow"));
    editor->ruleOK();
    EXPECT_EQ(rules->getRulesArrayCount(), 1);
    EXPECT_EQ(lockOuts, 1);

    // The same editor pointer is used again, so the window must survive ruleOK() and be shown
    // again for the edit.
    rules->editSelectedRule(0);
    EXPECT_TRUE(editor->isVisible());
    rules->removeRule(0);
    // Removing the rule and telling the window are two calls; after both, the editor of the
    // deleted row must be hidden.
    rules->ruleDeletedCheckWindow(0);
    EXPECT_FALSE(editor->isVisible());
}
