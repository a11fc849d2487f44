#pragma once
// A test peer run as a child process that prints "PORT <n>" once it listens,
// and is stopped by closing its standard input (killed after 5 s).
#include <QProcess>
#include <QStringList>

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
    // Starts the program and waits for its port; false when it gives none.
    bool start(const QString& program, const QStringList& arguments)
    {
        m_proc.setProgram(program);
        m_proc.setArguments(arguments);
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return false;
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(20000))
                return false;
        const QByteArray line = m_proc.readLine().trimmed();
        m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
        return m_port > 0;
    }
    int port() const { return m_port; }
    QProcess& process() { return m_proc; }

private:
    QProcess m_proc;
    int m_port = 0;
};
