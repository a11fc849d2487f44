#pragma once
// A plain TCP client for the server tests: sends bytes as they are and reads
// what comes back, from a chosen loopback address.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <functional>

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
