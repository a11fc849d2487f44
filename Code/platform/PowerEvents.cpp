#include "platform/PowerEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/Diagnostics.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

QDBusMessage inhibitCall(const QString& what, const QString& why, const QString& mode)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Skyloom") << why << mode;
    return call;
}
} // namespace

PowerEvents::PowerEvents(QObject* parent)
    : QObject(parent), m_bus(QStringLiteral("skyloom-no-bus"))
{
}

// Our hook leaves the bus before this object goes. A connection's last copy
// (ours, among the members) is deleted on Qt's D-Bus thread, which closes it
// and lets go of the receivers of its signals while this object is still
// being destroyed here: it must find none of ours.
PowerEvents::~PowerEvents()
{
    if (m_active)
        m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
}

bool PowerEvents::start(const QDBusConnection& bus)
{
    if (m_active)
        return true;
    m_bus = bus;
    const bool present = m_bus.isConnected() && m_bus.interface()
        && m_bus.interface()->isServiceRegistered(kService).value();
    if (!present) {
        SL_DIAG(QStringLiteral("systemd-logind is not available; running without sleep and wake handling"));
        return false;
    }
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)))) {
        SL_DIAG(QStringLiteral("Cannot listen to logind's PrepareForSleep; running without sleep and wake handling"));
        return false;
    }
    m_active = true;
    takeSleepInhibitor();
    return true;
}

void PowerEvents::takeSleepInhibitor()
{
    if (m_sleepLock.isValid())
        return;
    // Asynchronous, so the main thread never waits on the bus.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(inhibitCall(QStringLiteral("sleep"),
                                    QStringLiteral("Stopping the weather processes before sleep"),
                                    QStringLiteral("delay"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError())
            SL_DIAG(QStringLiteral("logind refused a sleep delay lock: %1").arg(reply.error().message()));
        else
            m_sleepLock = reply.value();
        w->deleteLater();
    });
}

void PowerEvents::preventIdleSleep(const QString& why, std::function<void(bool granted)> done)
{
    if (!m_active) {
        if (done)
            done(false);
        return;
    }
    QDBusPendingReply<QDBusUnixFileDescriptor> reply =
        m_bus.asyncCall(inhibitCall(QStringLiteral("idle"), why, QStringLiteral("block")));
    auto* watcher = new QDBusPendingCallWatcher(reply, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusUnixFileDescriptor> r = *w;
        if (r.isError())
            SL_DIAG(QStringLiteral("logind refused the idle lock: %1").arg(r.error().message()));
        else
            m_idleLock = r.value();
        if (done)
            done(!r.isError());
        w->deleteLater();
    });
}

void PowerEvents::prepareForSleep(bool start)
{
    if (start) {
        Q_EMIT systemWillSleep();
        // Closing our copy of the lock lets the sleep go ahead.
        m_sleepLock = QDBusUnixFileDescriptor();
    } else {
        Q_EMIT systemDidWake();
        takeSleepInhibitor();
    }
}
