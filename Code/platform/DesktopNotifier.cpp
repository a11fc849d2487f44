/*
 * Sends one Notify call per notification over D-Bus and looks at the reply only to learn whether
 * the call failed. notify() handles three cases: no connection, a call already finished on return,
 * and a call still pending, which gets a watcher. Each failure goes to failed(), where a flag
 * shared with the pending replies lets one message through.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/Diagnostics.h"
#include "platform/UserLog.h"

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, const QString& applicationName)
    : m_bus(bus), m_applicationName(applicationName)
{
}

QString DesktopNotifier::escapedBody(const QString& text)
{
    return text.toHtmlEscaped();
}

void DesktopNotifier::failed(std::atomic<bool>& logged, const QString& why)
{
    // exchange() returns the old value, so of two threads failing at once only one sees false and
    // posts.
    if (logged.exchange(true))
        return;
    UserLog::post(QStringLiteral("Desktop notifications are not available (%1); Skyloom goes on without them.").arg(why));
}

void DesktopNotifier::notify(const QString& title, const QString& text)
{
    if (!m_bus.isConnected()) {
        failed(*m_failureLogged, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    call << m_applicationName << quint32(0) << QString() << title << escapedBody(text) << QStringList() << hints
         << qint32(-1);
    QDBusPendingCall pending = m_bus.asyncCall(call, kTimeoutMs);
    // With no bus or no daemon the call may already be over: a watcher
    // attached now would never report it.
    if (pending.isFinished()) {
        if (pending.isError())
            failed(*m_failureLogged, pending.error().message());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending);
    // The lambda holds its own reference to the flag and does not use this, so a reply may arrive
    // after the notifier is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [logged = m_failureLogged, watcher] {
        if (watcher->isError())
            failed(*logged, watcher->error().message());
        watcher->deleteLater();
    });
}
