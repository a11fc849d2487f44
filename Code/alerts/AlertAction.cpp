/*
 * Turns one rule's trigger or clear into its effects: logging and notifying are requested for each
 * firing, while launching and mailing first test the rule's own check box.
 */
#include "alerts/AlertAction.h"

#include "alerts/customAlert.h"
#include "platform/UserLog.h"

void LogAlertAction::run(const AlertFiring& firing) { UserLog::post(firing.title); }

void NotifyAlertAction::run(const AlertFiring& firing) { m_host.displayNotification(firing.title, firing.text); }

void LaunchAlertAction::run(const AlertFiring& firing)
{
    const AlertRule& rule = firing.rule;
    // A clear looks only at the clear box and path, so a rule can open a document on trigger
    // alone.
    if (firing.clear ? rule.launchClearCheckBox : rule.launchCheckBox)
        m_host.openDocument(firing.clear ? rule.launchClearPath : rule.launchPath);
}

void MailAlertAction::run(const AlertFiring& firing)
{
    const AlertRule& rule = firing.rule;
    if (firing.clear ? rule.emailClearCheckBox : rule.emailCheckBox)
        m_engine.emailAlert(rule, firing.values, false, firing.clear);
}
