#pragma once
// Helpers shared by the mail tests: a real SMTP sink on loopback, fake mail
// scripts, and a recorder that is the service's host.
#include "TestPaths.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <optional>

#include "mail/MailManager.h"
#include "platform/Defaults.h"
#include "support/PeerStart.h"

namespace mailtest {

// A python 3 that has aiosmtpd (the system one on Debian).
inline QString python()
{
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

inline QString peer(const char* name)
{
    return QStringLiteral(SKYLOOM_TEST_PEERS) + QLatin1Char('/') + QString::fromLatin1(name);
}

// Runs tests/peers/smtp_sink.py; messages land in folder() as NNN.eml.
class SmtpSink
{
public:
    // `extra`: more arguments of the sink ("--hold", path).
    bool start(const QStringList& extra = {})
    {
        m_proc.setProgram(python());
        m_proc.setArguments(QStringList{peer("smtp_sink.py"), m_dir.path()} + extra);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        if (!PeerStart::startAndWaitForLine(m_proc, &m_problem))
            return false;
        const QByteArray line = m_proc.readLine().trimmed();
        m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
        if (m_port <= 0)
            m_problem = QStringLiteral("smtp_sink.py said \"%1\" instead of its port")
                            .arg(QString::fromLocal8Bit(line.left(200)));
        return m_port > 0;
    }
    // Why start() failed.
    QString problem() const { return m_problem; }
    ~SmtpSink()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    int port() const { return m_port; }
    QList<QByteArray> messages() const
    {
        QList<QByteArray> out;
        QDir dir(m_dir.path());
        for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out << f.readAll();
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_problem;
    int m_port = 0;
};

// A fake mail script (a shell script) in its own folder. `body` is the
// script's text after the "#!/bin/sh" line; the script runs in its folder.
class FakeScript
{
public:
    explicit FakeScript(const QString& body)
    {
        m_path = m_dir.filePath(QStringLiteral("fake_mail.sh"));
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\n");
            f.write(body.toUtf8());
            f.write("\n");
            f.close();
        }
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MailManager::setScriptPath(m_path);
    }
    ~FakeScript() { MailManager::setScriptPath(QString()); }
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Records what the service tells the program; installed as the service's
// host until it goes. Tests derive from it to answer more.
class Recorder : public MailHost
{
public:
    ~Recorder() override
    {
        if (&MailManager::host() == this)
            MailManager::setHost(nullptr);
    }
    void install() { MailManager::setHost(this); }

    // The SMTP password to give; none: the keychain's.
    std::optional<QString> givenPassword;

    void logEntry(const QString& t) override
    {
        std::lock_guard<std::mutex> g(lock);
        log << t;
    }
    void setEmailFail(bool f) override
    {
        std::lock_guard<std::mutex> g(lock);
        failFlags << f;
    }
    QString password() override { return givenPassword ? *givenPassword : MailHost::password(); }

    QStringList entries()
    {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    QList<bool> flags()
    {
        std::lock_guard<std::mutex> g(lock);
        return failFlags;
    }

private:
    std::mutex lock;
    QStringList log;
    QList<bool> failFlags;
};

inline void setSmtp(const QString& server, qint64 port, bool auth)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(server, QStringLiteral("emailSMTPServer"));
    d.setInteger(port, QStringLiteral("emailSMTPPort"));
    d.setBool(auth, QStringLiteral("emailAuth"));
    d.setObject(QStringLiteral("station@example.test"), QStringLiteral("emailFromSL"));
    d.setObject(QStringLiteral("owner"), QStringLiteral("emailUserName"));
}

} // namespace mailtest
