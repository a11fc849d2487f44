#pragma once
// The FTP test peer (pyftpdlib on 127.0.0.1) and a stand-in for curl that
// records how it was started, then runs the real tool.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include "TestPaths.h"
#include "support/PortPeer.h"

class FtpPeer
{
public:
    // Starts the server on `root` with one account; `extra` are the peer's
    // options ("--tls cert key", "--silent").
    bool start(const QString& root, const QString& user, const QString& password, const QStringList& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FTP_PEER_USER"), user);
        env.insert(QStringLiteral("FTP_PEER_PASSWORD"), password);
        m_peer.process().setProcessEnvironment(env);
        return m_peer.start(QStringLiteral("/usr/bin/python3"),
                            QStringList{QStringLiteral(SKYLOOM_TEST_PEERS "/ftp_server.py"), root} + extra);
    }
    // Why start() failed.
    QString problem() const { return m_peer.problem(); }
    int port() const { return m_peer.port(); }
    QString url(const QString& folder = QString()) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_peer.port()).arg(folder);
    }

private:
    PortPeer m_peer;
};

// A shell script in place of curl: it appends a line per run to "runs",
// keeps its command line in "cmdline.<pid>", then becomes the tool given
// (the real curl unless told otherwise). `body` replaces the exec.
class CurlStandIn
{
public:
    bool make(const QString& body = QStringLiteral("exec /usr/bin/curl \"$@\""))
    {
        if (!m_dir.isValid())
            return false;
        QFile f(path());
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("#!/bin/sh\n"
                               "echo $$ >> '%1/runs'\n"
                               "tr '\\000' '\\n' < /proc/$$/cmdline > '%1/cmdline.'$$\n"
                               "%2\n")
                    .arg(m_dir.path(), body)
                    .toUtf8());
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("curl")); }
    QString folder() const { return m_dir.path(); }
    int runs() const
    {
        QFile f(m_dir.filePath(QStringLiteral("runs")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    // Every command line the stand-in was started with.
    QByteArray commandLines() const
    {
        QByteArray all;
        for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("cmdline.*")})) {
            QFile f(m_dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private:
    QTemporaryDir m_dir;
};
