#pragma once
// The program's services as the controller reaches them.

#include "app/ControllerServices.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. The user log and the
// mail service are there from the log's set-up on (before it, the defaults);
// documents and addresses that cannot be opened are reported to the user.
// Tests derive from it to stand in for some services.
class ControllerServicesAdapter : public ControllerServices
{
public:
    explicit ControllerServicesAdapter(SkyloomController& controller) : m_c(controller) {}

    void logEntry(const QString& text) override;
    void logEntryNoSpeech(const QString& text) override;
    bool sendEmail(const QString& subject, const QString& body, const QString& address) override;
    // In SkyloomControllerAlerts.cpp, beside the notifier.
    void displayNotification(const QString& title, const QString& text) override;
    bool openDocument(const QString& path) override;
    bool openURL(const QString& url) override;

protected:
    SkyloomController& m_c;

private:
    bool logIsUp() const;
};
