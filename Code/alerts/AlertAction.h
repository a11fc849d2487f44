#pragma once
// What the rule engine does when a rule triggers or clears. Each kind of
// action (the user log line, the notification, opening the rule's
// document, the alert mails) is one AlertAction; the engine runs its list
// in order, on the alerts thread, after the rules lock is released.
#include <QString>

#include "alerts/AlertRule.h"
#include "alerts/RuleTestValues.h"

class customAlert;

// One rule's trigger or clear.
struct AlertFiring
{
    const AlertRule& rule;
    const RuleTestValues& values;   // the pass's collected values
    bool clear;                     // the rule cleared (false: it triggered)
    QString title;                  // "***Custom Alert '<name>' Triggered***" or "... Cleared***"
    QString text;                   // the rule's trigger or clear text, tokens filled
};

class AlertAction
{
public:
    virtual ~AlertAction() = default;
    virtual void run(const AlertFiring& firing) = 0;
};

// What the actions ask of the program. An unset part does nothing.
class CustomAlertHost
{
public:
    virtual ~CustomAlertHost() = default;
    // The controller's displayNotification (which checks the setting).
    virtual void displayNotification(const QString& title, const QString& text)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
    }
    // Opens a document or application; false when it could not.
    virtual bool openDocument(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
    // The mail service's custom alert mails (to each address that is set).
    virtual void mailCustomAlerts(int location, const QString& text, const QString& ruleName)
    {
        Q_UNUSED(location);
        Q_UNUSED(text);
        Q_UNUSED(ruleName);
    }
    virtual void mailCustomAlertsClear(int location, const QString& text, const QString& ruleName)
    {
        Q_UNUSED(location);
        Q_UNUSED(text);
        Q_UNUSED(ruleName);
    }
};

// The title in the user log.
class LogAlertAction final : public AlertAction
{
public:
    void run(const AlertFiring& firing) override;
};

// The title and text as a desktop notification.
class NotifyAlertAction final : public AlertAction
{
public:
    explicit NotifyAlertAction(CustomAlertHost& host) : m_host(host) {}
    void run(const AlertFiring& firing) override;

private:
    CustomAlertHost& m_host;
};

// The rule's trigger or clear document, when the rule asks for it.
class LaunchAlertAction final : public AlertAction
{
public:
    explicit LaunchAlertAction(CustomAlertHost& host) : m_host(host) {}
    void run(const AlertFiring& firing) override;

private:
    CustomAlertHost& m_host;
};

// The engine's alert mail, when the rule asks for it.
class MailAlertAction final : public AlertAction
{
public:
    explicit MailAlertAction(customAlert& engine) : m_engine(engine) {}
    void run(const AlertFiring& firing) override;

private:
    customAlert& m_engine;
};
