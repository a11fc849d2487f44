#pragma once
// A test peer run as a child process that prints "PORT <n>" once it listens,
// and is stopped by closing its standard input (killed after 5 s).
#include <QProcess>
#include <QStringList>

#include "support/PeerStart.h"

class PortPeer
{
public:
    PortPeer() = default;
    PortPeer(const PortPeer&) = delete;
    PortPeer& operator=(const PortPeer&) = delete;
    ~PortPeer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    // Starts the program and waits for its port line; false when it gives
    // none, with problem() saying why.
    bool start(const QString& program, const QStringList& arguments)
    {
        m_proc.setProgram(program);
        m_proc.setArguments(arguments);
        if (!PeerStart::startAndWaitForLine(m_proc, &m_problem))
            return false;
        const QByteArray line = m_proc.readLine().trimmed();
        m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
        if (m_port <= 0)
            m_problem = QStringLiteral("the peer %1 said \"%2\" instead of its port")
                            .arg(PeerStart::nameOf(m_proc), QString::fromLocal8Bit(line.left(200)));
        return m_port > 0;
    }
    // Why start() failed.
    QString problem() const { return m_problem; }
    int port() const { return m_port; }
    QProcess& process() { return m_proc; }

private:
    QProcess m_proc;
    int m_port = 0;
    QString m_problem;
};
