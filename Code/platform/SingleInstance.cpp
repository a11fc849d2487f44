#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"

SingleInstance::SingleInstance(const QString& lockPath, QObject* parent)
    : QObject(parent),
      // Beside the data folder rather than in it: the data folder's absence
      // marks a first start (the predecessor's data are offered for import).
      m_path(lockPath.isEmpty() ? Paths::dataHome() + QStringLiteral("/SkyloomData.lock") : lockPath)
{
}

SingleInstance::~SingleInstance()
{
    if (m_published) {
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus.unregisterService(QString::fromLatin1(kService));
    }
}

SingleInstance::Result SingleInstance::acquire()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // Only a first start on a fresh account makes the folder.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return Result::LockUnavailable;
    m_lock = std::make_unique<QLockFile>(m_path);
    // A running copy holds the lock however long it runs: only a lock whose
    // process has gone counts as stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Acquired;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    return error == QLockFile::LockFailedError ? Result::AlreadyRunning : Result::LockUnavailable;
}

bool SingleInstance::publish(std::function<void()> bringForward, const QDBusConnection& connection)
{
    m_bringForward = std::move(bringForward);
    QDBusConnection bus = connection;
    if (!bus.isConnected()) {
        SL_DIAG(QStringLiteral("No session bus: a second start cannot bring this copy's windows forward."));
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)
        || !bus.registerService(QString::fromLatin1(kService))) {
        SL_DIAG(QStringLiteral("The D-Bus service %1 could not be registered: %2")
                    .arg(QString::fromLatin1(kService), bus.lastError().message()));
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_published = true;
    m_bus = bus;
    return true;
}

bool SingleInstance::askRunningCopyToComeForward(const QDBusConnection& connection, int timeoutMs)
{
    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
        QStringLiteral("Activate"));
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate()
{
    if (m_bringForward)
        m_bringForward();
}
