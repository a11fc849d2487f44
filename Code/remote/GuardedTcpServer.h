#pragma once
// The listening socket of the remote-control server, with the bounds that the
// HTTP server itself does not keep: every socket reads into a buffer of at
// most 64 KiB, has 10 seconds for each request (an idle socket is closed
// after 10 seconds), and at most 256 sockets are open in all and 32 from any
// one address; a connection beyond that is closed at once. After an accept
// error (no file handles left) accepting pauses for a second.
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;
class SocketGuard;

class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 readBufferBytes = 64 * 1024;
        int requestMs = 10000;
        int maxSockets = 256;
        int maxPerAddress = 32;
        int resumeAfterErrorMs = 1000;
    };

    explicit GuardedTcpServer(QObject* parent = nullptr);
    GuardedTcpServer(const Limits& limits, QObject* parent = nullptr);

    // A request on `socket` has been answered: its time starts again.
    void requestAnswered(QTcpSocket* socket);
    // Closes every open socket now.
    void closeAll();
    int openSockets() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class SocketGuard;
    void released(SocketGuard* guard, const QHostAddress& address);

    Limits m_limits;
    int m_open = 0;
    QHash<QHostAddress, int> m_perAddress;
    QHash<QTcpSocket*, SocketGuard*> m_guards;  // the open sockets
    QTimer m_resume{this};                      // accepting again after an error
};
