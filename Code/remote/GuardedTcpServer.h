#pragma once
// The listening socket of the remote-control server and of the legacy
// data-sharing server, with the bounds that keep one client from shutting
// others out: every socket reads into a buffer of at most 64 KiB and has 10
// seconds for each request (an idle socket is closed after 10 seconds); at
// most 32 sockets are open from any one address (a connection beyond that is
// closed at once) and 256 in all. When all 256 are open, a new connection
// takes the place of the one that has gone longest without an answer or a
// request, keep-alive or not. After an accept error (no file handles left)
// accepting pauses for a second. At most 32 connections are taken at a time
// before the open sockets are served again. When a socket's time runs out
// with a request in hand, whoever watches its time (watchTime) answers it
// before the socket is closed.
#include <QElapsedTimer>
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
        // A connection is closed after the first answer once it is this old.
        int connectionLifeMs = 60000;
        // While more than this waits to be sent on a connection, its next
        // requests are not read.
        qint64 maxUnsentBytes = 1 << 20;
    };

    // Told when the time of a socket runs out, before the socket is closed.
    class TimeLimit
    {
    public:
        virtual ~TimeLimit() = default;
        // Answers what is in hand now, or keeps it for later; true when an
        // answer is on its way or still to come (the socket then has its
        // time again, to send it or to wait for it).
        virtual bool timeUp() = 0;
    };

    explicit GuardedTcpServer(QObject* parent = nullptr);
    GuardedTcpServer(const Limits& limits, QObject* parent = nullptr);

    const Limits& limits() const { return m_limits; }
    // The start of the server's log lines ("RCP" unless set).
    void setLogName(const QString& name) { m_logName = name; }

    // A request on `socket` has been answered: its time starts again.
    void requestAnswered(QTcpSocket* socket);
    // `limit` is told when the time of `socket` runs out; it lives as long
    // as the socket.
    void watchTime(QTcpSocket* socket, TimeLimit* limit);
    // Closes every open socket now.
    void closeAll();
    int openSockets() const { return m_open; }
    // The bytes held for the open sockets: read and not yet taken, or
    // written and not yet sent.
    qint64 bufferedBytes() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class SocketGuard;
    void released(SocketGuard* guard, const QHostAddress& address);
    // Closes the socket idle longest, to make room for a new one.
    void evictIdlest();
    // Lets the thread's other events go before more connections are taken.
    void endTurnAfterThisConnection();

    Limits m_limits;
    QString m_logName = QStringLiteral("RCP");
    int m_open = 0;
    QHash<QHostAddress, int> m_perAddress;
    QHash<QTcpSocket*, SocketGuard*> m_guards;  // the open sockets
    QElapsedTimer m_clock;                      // since the server was made
    QTimer m_resume{this};                      // accepting again after an error
    bool m_errorPause = false;                  // accepting paused after an accept error
    int m_acceptedThisTurn = 0;
    int m_maxPending = 0;
};
