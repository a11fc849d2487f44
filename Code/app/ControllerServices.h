#pragma once
// The services the controller hands on to: the user log, mail, desktop
// notifications, the desktop's programs for documents and addresses, and
// modal alerts.

#include <optional>

#include <QString>
#include <QStringList>

// Each default body is what happens while no service is there: the log text
// and notifications go to the diagnostics, a mail is not sent (false),
// documents and addresses go straight to the desktop's opener, and
// an alert has no answer (the caller shows its own message box).
class ControllerServices
{
public:
    virtual ~ControllerServices() = default;

    // The user log (main thread).
    virtual void logEntry(const QString& text);
    virtual void logEntryNoSpeech(const QString& text) { logEntry(text); }
    // Queues a mail; true when queued. Called from any thread.
    virtual bool sendEmail(const QString& subject, const QString& body, const QString& address);
    virtual void displayNotification(const QString& title, const QString& text);
    virtual bool openDocument(const QString& path);
    // A web address or a new mail (mailto:).
    virtual bool openURL(const QString& url);
    // A modal alert: the index of the button chosen (0 = the first).
    virtual std::optional<int> alert(const QString& /*title*/, const QString& /*message*/,
                                     const QStringList& /*buttons*/)
    {
        return std::nullopt;
    }
};
