#include "alerts/BuiltInAlertServices.h"

#include "platform/Defaults.h"
#include "platform/Settings.h"

QString BuiltInAlerts::address(int recipient)
{
    return (recipient == 1 ? Settings::Email1 : Settings::Email2).get();
}

void BuiltInAlerts::openWhen(BuiltInAlertServices& services, const char* enabledKey, const char* pathKey)
{
    const Defaults& d = Defaults::sharedInstance();
    if (d.boolForKey(QString::fromLatin1(enabledKey)))
        services.openItem(d.stringForKey(QString::fromLatin1(pathKey)));
}

void BuiltInAlerts::mailEach(BuiltInAlertServices& services, BuiltInMail kind, const char* enabledKey, int where)
{
    if (!Defaults::sharedInstance().boolForKey(QString::fromLatin1(enabledKey)))
        return;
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
