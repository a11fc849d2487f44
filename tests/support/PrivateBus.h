#pragma once
// A private D-Bus message bus for one test: its own dbus-daemon, gone with
// the object, so tests never reach the user's session bus.
#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

#include "support/PeerStart.h"

class PrivateBus
{
public:
    PrivateBus()
    {
        // The bus ends with the test process, however it ends.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The daemon prints its address once it listens.
        if (PeerStart::startAndWaitForLine(m_daemon, &m_problem))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty() && m_problem.isEmpty())
            m_problem = QStringLiteral("dbus-daemon printed no address");
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isUp() const { return !m_address.isEmpty(); }
    // Why the bus is not up.
    QString problem() const { return m_problem; }
    // The bus address, for processes and libraries that find the bus by it.
    QString address() const { return m_address; }
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_problem;
    QStringList m_names;
};
