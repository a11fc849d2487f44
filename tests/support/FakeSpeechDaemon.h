#pragma once
// The fake speech-dispatcher (tests/peers/fake_speechd.py) on a free loopback
// port, with SPEECHD_ADDRESS pointing at it for the life of the object. It
// offers one en-US voice. The texts it was asked to speak, and "<cancel>" for
// every text cut off, are read back with texts(). With `refused` n > 0 it
// answers the n-th SPEAK with an error and hears no text.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>

#include "TestPaths.h"
#include "support/PortPeer.h"

class FakeSpeechDaemon
{
public:
    explicit FakeSpeechDaemon(double speakingSeconds = 0.3, int refused = 0)
        : m_oldAddress(qgetenv("SPEECHD_ADDRESS")), m_oldCmd(qgetenv("SPEECHD_CMD"))
    {
        m_ok = m_peer.start(QStringLiteral("python3"), {QStringLiteral(SKYLOOM_TEST_PEERS "/fake_speechd.py"),
                                                        QString::number(speakingSeconds), QString::number(refused)});
        qputenv("SPEECHD_ADDRESS", QByteArray("inet_socket:127.0.0.1:") + QByteArray::number(m_peer.port()));
        // Never start a real daemon in place of the fake.
        qputenv("SPEECHD_CMD", "/bin/false");
    }
    ~FakeSpeechDaemon()
    {
        restore("SPEECHD_ADDRESS", m_oldAddress);
        restore("SPEECHD_CMD", m_oldCmd);
    }
    bool ok() const { return m_ok; }
    // Why the daemon did not start.
    QString problem() const { return m_peer.problem(); }
    int port() const { return m_peer.port(); }

    // What was spoken so far.
    QStringList texts()
    {
        while (m_peer.process().canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(m_peer.process().readLine()).object();
            m_texts << (e.contains(QStringLiteral("cancel")) ? QStringLiteral("<cancel>")
                                                              : e.value(QStringLiteral("text")).toString());
        }
        return m_texts;
    }
    // Waits (running the event loop) until `count` texts arrived; the texts.
    QStringList waitFor(int count, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (texts().size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_peer.process().waitForReadyRead(10);
        }
        return texts();
    }

private:
    static void restore(const char* name, const QByteArray& old)
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }

    PortPeer m_peer;
    bool m_ok = false;
    QByteArray m_oldAddress, m_oldCmd;
    QStringList m_texts;
};
