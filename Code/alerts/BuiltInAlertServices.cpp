/*
 * Supplies the steps the built-in alerts share, opening an item and mailing the set addresses,
 * each behind its own setting, and the do-nothing defaults of the services they call.
 */
#include "alerts/BuiltInAlertServices.h"

#include "platform/Settings.h"

QString BuiltInAlerts::address(int recipient)
{
    return (recipient == 1 ? Settings::Email1 : Settings::Email2).get();
}

void BuiltInAlerts::openWhen(BuiltInAlertServices& services, const SettingKey& enabled, const Setting<QString>& path)
{
    if (enabled.as<bool>())
        services.openItem(path.get());
}

void BuiltInAlerts::mailEach(BuiltInAlertServices& services, BuiltInMail kind, const SettingKey& enabled, int where)
{
    if (!enabled.as<bool>())
        return;
    // The addresses are tested separately, so an empty Email1 does not keep the mail from Email2.
    // The result is ignored, and a refusal of the first does not stop the second.
    for (int recipient : {1, 2}) {
        const QString to = address(recipient);
        if (!to.isEmpty())
            services.mail(kind, to, where, true);
    }
}

bool BuiltInAlertServices::mail(BuiltInMail kind, const QString& address, int where, bool logFailure)
{
    Q_UNUSED(kind);
    Q_UNUSED(address);
    Q_UNUSED(where);
    Q_UNUSED(logFailure);
    return false;
}

bool BuiltInAlertServices::sendEmail(const QString& subject, const QString& content, const QString& address)
{
    Q_UNUSED(subject);
    Q_UNUSED(content);
    Q_UNUSED(address);
    return false;
}
