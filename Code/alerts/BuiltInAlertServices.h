#pragma once
// What the four built-in alerts (ice, rain rate, clear sky, rain bucket) ask
// of the rest of the program: the mail service, the item opener and the
// sampling state. The controller fills it; an empty entry does nothing (a
// mail then counts as refused).
#include <QString>

#include <functional>

enum class BuiltInMail { IceWarning, IceAlert, Rain, ClearSky };

struct BuiltInAlertServices
{
    // The mail service's composed mail of that kind to `address` (location
    // `where`); true when the service took it. With `logFailure` false a
    // refusal leaves no line in the user log.
    std::function<bool(BuiltInMail kind, const QString& address, int where, bool logFailure)> mail;
    // The mail service's sendEmail(subject, content, address).
    std::function<bool(const QString& subject, const QString& content, const QString& address)> sendEmail;
    // Opens a document or application with its default program, in the
    // background; the result is not checked.
    std::function<void(const QString& path)> openItem;
    // The controller has stored its first sample.
    std::function<bool()> hasFirstSampleBeenTaken;
};

namespace BuiltInAlerts {
// The address of recipient 1 or 2 (the settings Email1, Email2); an address
// counts when it is not empty.
QString address(int recipient);
// Opens `path` through the services when `enabledKey` is on.
void openWhen(const BuiltInAlertServices& services, const char* enabledKey, const char* pathKey);
// When `enabledKey` is on, the mail of that kind to each address that is set,
// Email1 first; not retried.
void mailEach(const BuiltInAlertServices& services, BuiltInMail kind, const char* enabledKey, int where);
} // namespace BuiltInAlerts
