#pragma once
// One running copy of the program per user.
//
// The first copy holds a lock file beside the data folder for as long as it runs
// (a lock left behind by a copy that crashed is taken over) and offers, on the
// session bus, the service com.ostrel.skyloom with an object that brings its
// windows forward. A later copy finds the lock held, asks the running copy to
// come forward and ends, without writing anything.
#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ostrel.skyloom.Application")
public:
    static constexpr const char* kService = "com.ostrel.skyloom";
    static constexpr const char* kObjectPath = "/Skyloom/Application";
    static constexpr const char* kInterface = "com.ostrel.skyloom.Application";

    // The lock file at `lockPath` (default: <data home>/SkyloomData.lock).
    explicit SingleInstance(const QString& lockPath = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Result { Acquired, AlreadyRunning, LockUnavailable };
    // Takes the lock. Acquired: this is the only copy (the folder of the lock
    // is made when missing). AlreadyRunning: another live copy holds it; nothing has
    // been written. LockUnavailable: the lock file cannot be made (for example
    // a read-only folder); the caller goes on without the guarantee.
    Result acquire();
    QString lockPath() const { return m_path; }

    // Registers the service on the session bus; `bringForward` runs on this
    // object's thread when a later copy asks. False (and logged once) when
    // there is no session bus or the name is taken.
    bool publish(std::function<void()> bringForward,
                 const QDBusConnection& bus = QDBusConnection::sessionBus());
    // A later copy: asks the running one to bring its windows forward.
    // False when there is no bus or no answer within `timeoutMs`.
    static bool askRunningCopyToComeForward(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                            int timeoutMs = 2000);

public Q_SLOTS:
    // D-Bus method: bring the windows forward.
    Q_SCRIPTABLE void Activate();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::function<void()> m_bringForward;
    bool m_published = false;
    QDBusConnection m_bus{QString()};
};
