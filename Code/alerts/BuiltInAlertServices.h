#pragma once
// What the four built-in alerts (ice, rain rate, clear sky, rain bucket) ask
// of the rest of the program: the mail service, the item opener and the
// sampling state. The controller implements it; without it (the defaults)
// nothing is opened, a mail counts as refused and the first sample is taken.
#include <QString>

class SettingKey;
template <typename T>
class Setting;

enum class BuiltInMail { IceWarning, IceAlert, Rain, ClearSky };

class BuiltInAlertServices
{
public:
    virtual ~BuiltInAlertServices() = default;
    // The mail service's composed mail of that kind to `address` (location
    // `where`); true when the service took it. With `logFailure` false a
    // refusal leaves no line in the user log.
    virtual bool mail(BuiltInMail kind, const QString& address, int where, bool logFailure);
    // The mail service's sendEmail(subject, content, address).
    virtual bool sendEmail(const QString& subject, const QString& content, const QString& address);
    // Opens a document or application with its default program, in the
    // background; the result is not checked.
    virtual void openItem(const QString& path) { Q_UNUSED(path); }
    // The controller has stored its first sample.
    virtual bool hasFirstSampleBeenTaken() { return true; }
};

namespace BuiltInAlerts {
// The address of recipient 1 or 2 (the settings Email1, Email2); an address
// counts when it is not empty.
QString address(int recipient);
// Opens the item at `path` through the services when `enabled` is on.
void openWhen(BuiltInAlertServices& services, const SettingKey& enabled, const Setting<QString>& path);
// When `enabled` is on, the mail of that kind to each address that is set,
// Email1 first; not retried.
void mailEach(BuiltInAlertServices& services, BuiltInMail kind, const SettingKey& enabled, int where);
} // namespace BuiltInAlerts
