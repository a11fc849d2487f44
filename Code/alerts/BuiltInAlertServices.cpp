#include "alerts/BuiltInAlertServices.h"

#include "platform/Defaults.h"

QString BuiltInAlerts::address(int recipient)
{
    return Defaults::sharedInstance().stringForKey(recipient == 1 ? QStringLiteral("Email1") : QStringLiteral("Email2"));
}

void BuiltInAlerts::openWhen(const BuiltInAlertServices& services, const char* enabledKey, const char* pathKey)
{
    const Defaults& d = Defaults::sharedInstance();
    if (d.boolForKey(QString::fromLatin1(enabledKey)) && services.openItem)
        services.openItem(d.stringForKey(QString::fromLatin1(pathKey)));
}

void BuiltInAlerts::mailEach(const BuiltInAlertServices& services, BuiltInMail kind, const char* enabledKey, int where)
{
    if (!Defaults::sharedInstance().boolForKey(QString::fromLatin1(enabledKey)) || !services.mail)
        return;
    for (int recipient : {1, 2}) {
        const QString to = address(recipient);
        if (!to.isEmpty())
            services.mail(kind, to, where, true);
    }
}
