#include "remote/GuardedTcpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include "remote/RemoteLog.h"

namespace {

// Connections taken in one turn of the server's thread before its other
// sockets have theirs: a client that connects again as fast as it is refused
// keeps the queue of new connections full, and would otherwise hold the
// thread in accepting while every request waits.
constexpr int kAcceptsPerTurn = 32;

} // namespace

// Lives as a child of one accepted socket: holds its place in the counts
// until the socket goes, and ends the socket when a request takes too long.
class SocketGuard : public QObject
{
public:
    SocketGuard(GuardedTcpServer* server, QTcpSocket* socket, const QHostAddress& address, int requestMs)
        : QObject(socket), m_server(server), m_socket(socket), m_address(address),
          m_lastAnswer(server->m_clock.elapsed())
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(requestMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_limit || !m_limit->timeUp())
                close();
            else if (!m_timer.isActive())
                m_timer.start();  // the request is still in hand: another time
        });
        m_timer.start();
    }
    ~SocketGuard() override { release(); }
    void restart()
    {
        m_timer.start();
        if (m_server)
            m_lastAnswer = m_server->m_clock.elapsed();
    }
    qint64 lastAnswer() const { return m_lastAnswer; }
    void watch(GuardedTcpServer::TimeLimit* limit) { m_limit = limit; }
    // Ends the socket now; its place is free at once.
    void close()
    {
        release();
        m_socket->abort();
        m_socket->deleteLater();
    }

private:
    void release()
    {
        if (m_server)
            m_server->released(this, m_address);
        m_server = nullptr;
    }

    QPointer<GuardedTcpServer> m_server;
    QTcpSocket* m_socket;
    QHostAddress m_address;
    qint64 m_lastAnswer;   // or when the socket was accepted
    QTimer m_timer{this};  // a child, so that it moves with the socket
    GuardedTcpServer::TimeLimit* m_limit = nullptr;
};

GuardedTcpServer::GuardedTcpServer(QObject* parent) : GuardedTcpServer(Limits{}, parent) {}

GuardedTcpServer::GuardedTcpServer(const Limits& limits, QObject* parent) : QTcpServer(parent), m_limits(limits)
{
    m_clock.start();
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of file handles the listening socket stays readable: stop
        // asking for a second rather than spin.
        pauseAccepting();
        m_errorPause = true;
        QTimer::singleShot(m_limits.resumeAfterErrorMs, this, [this] {
            m_errorPause = false;
            resumeAccepting();
        });
    });
}

void GuardedTcpServer::endTurnAfterThisConnection()
{
    // With no room for pending connections QTcpServer stops accepting after
    // this one and stops watching the listening socket; once the events
    // already waiting have had their turn, it takes them again.
    m_maxPending = maxPendingConnections();
    setMaxPendingConnections(0);
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_acceptedThisTurn = 0;
            setMaxPendingConnections(m_maxPending);
            if (!m_errorPause && isListening())
                resumeAccepting();
        },
        Qt::QueuedConnection);
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    if (++m_acceptedThisTurn == kAcceptsPerTurn)
        endTurnAfterThisConnection();
    // The peer's address straight from the descriptor: a connection over the
    // limits is closed before anything is made for it, so that a flood of
    // them costs little and a client elsewhere is reached soon.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    const int fromAddress = m_perAddress.value(address);
    if (fromAddress < m_limits.maxPerAddress && m_open >= m_limits.maxSockets)
        evictIdlest();
    if (m_open >= m_limits.maxSockets || fromAddress >= m_limits.maxPerAddress) {
        ::close(int(descriptor));
        RemoteLog::shared().write(
            QStringLiteral("%1: connection from %2 refused: too many connections").arg(m_logName, address.toString()));
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    m_perAddress[address] = fromAddress + 1;
    ++m_open;
    socket->setReadBufferSize(m_limits.readBufferBytes);
    m_guards.insert(socket, new SocketGuard(this, socket, address, m_limits.requestMs));
    addPendingConnection(socket);
}

void GuardedTcpServer::requestAnswered(QTcpSocket* socket)
{
    if (SocketGuard* guard = m_guards.value(socket))
        guard->restart();
}

void GuardedTcpServer::watchTime(QTcpSocket* socket, TimeLimit* limit)
{
    if (SocketGuard* guard = m_guards.value(socket))
        guard->watch(limit);
}

void GuardedTcpServer::evictIdlest()
{
    SocketGuard* idlest = nullptr;
    for (SocketGuard* guard : std::as_const(m_guards))
        if (!idlest || guard->lastAnswer() < idlest->lastAnswer())
            idlest = guard;
    if (idlest) {
        RemoteLog::shared().write(QStringLiteral("%1: idle connection closed to make room for another").arg(m_logName));
        idlest->close();
    }
}

qint64 GuardedTcpServer::bufferedBytes() const
{
    qint64 total = 0;
    for (auto g = m_guards.begin(); g != m_guards.end(); ++g)
        total += g.key()->bytesToWrite() + g.key()->bytesAvailable();
    return total;
}

void GuardedTcpServer::closeAll()
{
    const QList<QTcpSocket*> sockets = m_guards.keys();
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

void GuardedTcpServer::released(SocketGuard* guard, const QHostAddress& address)
{
    for (auto g = m_guards.begin(); g != m_guards.end(); ++g) {
        if (g.value() == guard) {
            m_guards.erase(g);
            break;
        }
    }
    --m_open;
    auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --it.value() <= 0)
        m_perAddress.erase(it);
}
