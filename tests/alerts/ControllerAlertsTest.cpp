// The controller's side of the custom alerts: the rules it makes, as the
// remote alertsList query reads them.
#include <gtest/gtest.h>

#include <QDir>

#include "AlertsTestSupport.h"
#include "alerts/SkyloomRulesController.h"
#include "app/ControllerRemote.h"
#include "app/SkyloomController.h"
#include "platform/Paths.h"

using namespace alertstest;

TEST(ControllerAlerts, RemoteAlertsListReadsTheRules)
{
    QDir(Paths::dataFolder()).removeRecursively();
    SkyloomController controller;
    ControllerRemote remote(controller);
    EXPECT_FALSE(remote.alertsList().has_value());   // before the rules are made
    controller.hooks().launchRules();
    SkyloomRulesController* rules = controller.getRulesController();
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(QFile::exists(SkyloomRulesController::rulesFilePath()));
    AlertRule frost = rule(QStringLiteral("Frost"), 0, 0, QStringLiteral("ice"));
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
