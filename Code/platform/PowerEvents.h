#pragma once
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

// The system's sleep and wake, from systemd-logind over D-Bus.
//
// While running it holds a "delay" sleep inhibitor, so that a sleep waits
// until systemWillSleep() has been handled; the inhibitor is released right
// after that and taken again on the wake. Without logind there is no sleep
// handling: start() logs it once and answers false.
class PowerEvents : public QObject
{
    Q_OBJECT
public:
    explicit PowerEvents(QObject* parent = nullptr);
    ~PowerEvents() override;

    // Connects to logind on `bus` (the system bus in the program).
    bool start(const QDBusConnection& bus);
    bool isActive() const { return m_active; }
    // A sleep delay inhibitor is held now.
    bool holdsSleepInhibitor() const { return m_sleepLock.isValid(); }

    // Keeps the system from idle sleep for the life of this object (an "idle"
    // block inhibitor); `done` learns whether logind granted it.
    void preventIdleSleep(const QString& why, std::function<void(bool granted)> done);

Q_SIGNALS:
    // The system is about to sleep; connected slots run before it may.
    void systemWillSleep();
    // The system has woken.
    void systemDidWake();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void takeSleepInhibitor();

    QDBusConnection m_bus;
    bool m_active = false;
    QDBusUnixFileDescriptor m_sleepLock;
    QDBusUnixFileDescriptor m_idleLock;
};
