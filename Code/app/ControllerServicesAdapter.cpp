/*
 * Routes log entries and mails to the real services once the log window exists, and until then to
 * the base class's defaults, which only write diagnostics. Documents and addresses need no such
 * check: they go to the desktop's opener at once, with a callback that tells the user about a
 * failure.
 */
#include "app/ControllerServicesAdapter.h"

#include <QPointer>

#include "app/LogManager.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "mail/MailManager.h"
#include "platform/Diagnostics.h"
#include "platform/ItemOpener.h"

void ControllerServices::logEntry(const QString& text) { SL_DIAG(text); }

bool ControllerServices::sendEmail(const QString& subject, const QString&, const QString&)
{
    // Only the subject is written; body and address stay out of the diagnostics.
    SL_DIAG(QStringLiteral("No mail service yet; not sent: \"%1\"").arg(subject));
    return false;
}

void ControllerServices::displayNotification(const QString& title, const QString& text)
{
    SL_DIAG(QStringLiteral("Notification: %1 %2").arg(title, text));
}

bool ControllerServices::openDocument(const QString& path) { return ItemOpener::open(path); }

bool ControllerServices::openURL(const QString& url) { return ItemOpener::openUrl(url); }

// The log's set-up makes the log window as it starts the user log and the
// mail service.
bool ControllerServicesAdapter::logIsUp() const { return m_c.logWindow() != nullptr; }

void ControllerServicesAdapter::logEntry(const QString& text)
{
    if (logIsUp())
        LogManager::sharedInstance().do_log_entry(text);
    else
        ControllerServices::logEntry(text);
}

void ControllerServicesAdapter::logEntryNoSpeech(const QString& text)
{
    // Before the log is up both kinds of entry end in the same default, which has no speech to
    // leave out.
    if (logIsUp())
        LogManager::sharedInstance().do_log_entry_no_speech(text);
    else
        ControllerServices::logEntry(text);
}

bool ControllerServicesAdapter::sendEmail(const QString& subject, const QString& body, const QString& address)
{
    if (logIsUp())
        return MailManager::sharedInstance().sendEmail(subject, body, address);
    return ControllerServices::sendEmail(subject, body, address);
}

bool ControllerServicesAdapter::openDocument(const QString& path)
{
    // The callback holds its own copy of the path and a guarded pointer, so it can outlive this
    // call and stays silent once the controller is gone.
    return ItemOpener::open(path, [self = QPointer<SkyloomController>(&m_c), path](const QString& why) {
        if (self)
            self->sayCouldNotOpen(path, why);
    });
}

bool ControllerServicesAdapter::openURL(const QString& url)
{
    return ItemOpener::openUrl(url, [self = QPointer<SkyloomController>(&m_c), url](const QString& why) {
        if (self)
            self->sayCouldNotOpen(url, why);
    });
}
