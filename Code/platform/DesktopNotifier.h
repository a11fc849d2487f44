#pragma once
// Desktop notifications through the freedesktop Notify call on the session
// bus. The call is asynchronous: notify() returns at once and never waits for
// the notification daemon (the call itself gives up after 5 seconds). The
// body is escaped for the servers that read markup in it. Without a bus or a
// daemon the first failure is logged once; later ones are silent.
//
// Callable from any thread that runs an event loop (the reply is handled on
// the calling thread).
#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <memory>

class DesktopNotifier
{
public:
    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             const QString& applicationName = QStringLiteral("Skyloom"));

    static constexpr int kTimeoutMs = 5000;

    // Shows a notification with the title and the text (plain text).
    void notify(const QString& title, const QString& text);

    // The body as sent: the text with markup characters escaped.
    static QString escapedBody(const QString& text);

private:
    static void failed(std::atomic<bool>& logged, const QString& why);

    QDBusConnection m_bus;
    QString m_applicationName;
    // Shared with the replies still pending, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_failureLogged = std::make_shared<std::atomic<bool>>(false);
};
