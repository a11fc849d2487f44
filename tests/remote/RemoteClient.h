#pragma once
// A plain TCP client for the server tests: sends bytes as they are and reads
// what comes back, from a chosen loopback address.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool connectFrom(QTcpSocket& socket, quint16 port, const QHostAddress& from = QHostAddress::LocalHost)
{
    if (from != QHostAddress(QHostAddress::LocalHost))
        socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

// Reads until `done` says so, the peer closes, or `ms` pass.
inline QByteArray readUntil(QTcpSocket& socket, const std::function<bool(const QByteArray&)>& done, int ms = 5000)
{
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !done(data)) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
        data += socket.readAll();
    }
    return data;
}

// Sends `request` on a new connection and reads until `pages` pages (an HTML
// page ends with "</html>") have come back.
inline QByteArray exchange(quint16 port, const QByteArray& request, int pages = 1,
                           const QHostAddress& from = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    if (!connectFrom(socket, port, from))
        return "<no connection>";
    socket.write(request);
    return readUntil(socket, [pages](const QByteArray& d) { return d.count("</html>") >= pages; });
}

// Eight threads keep 120 connections each coming from 127.0.0.1 to `port`:
// each one the server answers or closes (or, when `hangUp`, each one as soon
// as it is made) is closed and opened again at once, so that new connections
// wait to be accepted for as long as the flood goes on. It ends when the
// object goes.
class ConnectionFlood
{
public:
    explicit ConnectionFlood(quint16 port, bool hangUp = false)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int t = 0; t < 8; ++t)
            m_threads.emplace_back([this, address, hangUp] {
                auto open = [&] {
                    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                    ++opened;
                    return pollfd{fd, short(hangUp ? POLLOUT : POLLIN), 0};
                };
                std::vector<pollfd> sockets;
                for (int i = 0; i < 120; ++i)
                    sockets.push_back(open());
                while (m_going) {
                    if (::poll(sockets.data(), sockets.size(), 100) <= 0)
                        continue;
                    for (pollfd& socket : sockets)
                        if (socket.revents != 0) {
                            ::close(socket.fd);
                            socket = open();
                        }
                }
                for (const pollfd& socket : sockets)
                    ::close(socket.fd);
            });
    }
    ~ConnectionFlood()
    {
        m_going = false;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    std::atomic<int> opened{0};

private:
    std::atomic<bool> m_going{true};
    std::vector<std::thread> m_threads;
};
