#pragma once
// The remote-control protocol's HTTP server. It runs on a thread of its own
// and answers one request at a time there: GET and HEAD go to the routing
// (MyHTTPConnection), every other method is refused. Its listening socket is
// a GuardedTcpServer, which bounds what each connection may hold.
#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

#include "remote/GuardedTcpServer.h"
#include "remote/MyHTTPConnection.h"

class RemoteController;
class QThread;
class Zeroconf;

class RemoteControlServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 49255;

    // `controller` is asked at every request for the controller (null while
    // there is none yet). Pages are read from `documentFolder`.
    RemoteControlServer(std::function<RemoteController*()> controller, const QString& documentFolder,
                        const RemoteProcessors& processors, const GuardedTcpServer::Limits& limits = {});
    ~RemoteControlServer() override;

    // Starts the server's thread and listens on (address, port): (any, 49255)
    // in the program, (127.0.0.1, 0) in tests. Announces the bound port on
    // the network when `announce`. Returns false with `error` set when it
    // cannot listen.
    bool start(const QHostAddress& address, quint16 port, QString* error = nullptr, bool announce = true);
    // The port bound; 0 when not listening.
    quint16 port() const { return m_port; }
    // Closes every connection, ends the thread.
    void stop();

    // Open connections; asks the server's thread and waits for it.
    int openSockets();

private:
    // Runs `work` on the server's thread and waits for it.
    void onServerThread(const std::function<void()>& work);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::function<RemoteController*()> m_controller;
    RemotePages m_pages;
    RemoteProcessors m_processors;
    GuardedTcpServer::Limits m_limits;
    GuardedTcpServer* m_listener = nullptr;
    quint16 m_port = 0;
    QThread* m_thread = nullptr;
    QThread* m_home = nullptr;
    std::unique_ptr<Zeroconf> m_zeroconf;
};

// The request target of a request as the HTTP server hands it over: the path
// and the query, as the client sent them where the server keeps them.
QString requestTarget(const QHttpServerRequest& request);
