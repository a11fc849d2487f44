#include "remote/RemoteControlServer.h"

#include <QCoreApplication>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Zeroconf.h"
#include "remote/RemoteController.h"

QString requestTarget(const QHttpServerRequest& request)
{
    const QUrl url = request.url();
    QString target = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    return target;
}

RemoteControlServer::RemoteControlServer(std::function<RemoteController*()> controller, const QString& documentFolder,
                                         const RemoteProcessors& processors, const GuardedTcpServer::Limits& limits)
    : m_controller(std::move(controller)), m_processors(processors), m_limits(limits)
{
    m_pages.load(documentFolder);
}

RemoteControlServer::~RemoteControlServer()
{
    stop();
}

void RemoteControlServer::onServerThread(const std::function<void()>& work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

bool RemoteControlServer::start(const QHostAddress& address, quint16 port, QString* error, bool announce)
{
    if (m_thread)
        return m_port != 0;
    m_home = QThread::currentThread();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("RCP server"));
    moveToThread(m_thread);
    m_thread->start();

    QString failure;
    onServerThread([&] {
        auto* listener = new GuardedTcpServer(m_limits, this);
        // A deep queue of connections waiting to be accepted: under a flood
        // of connections from one address (each refused at once) a client
        // elsewhere still gets in without the kernel dropping its SYN.
        listener->setListenBacklogSize(1024);
        if (!listener->listen(address, port)) {
            failure = listener->errorString();
            delete listener;
            return;
        }
        m_listener = listener;
        m_port = listener->serverPort();
        bind(listener);
    });
    if (m_port == 0) {
        SL_DIAG(QStringLiteral("Failed to start RCP Server: %1").arg(failure));
        if (error)
            *error = failure;
        stop();
        return false;
    }
    SL_DIAG(QStringLiteral("Started RCP server on port %1").arg(m_port));
    if (announce) {
        m_zeroconf = std::make_unique<Zeroconf>();
        m_zeroconf->publish(QStringLiteral("Skyloom Rich Client Protocol Server"), QStringLiteral("_slrcps._tcp."),
                            m_port);
    }
    return true;
}

void RemoteControlServer::stop()
{
    if (!m_thread)
        return;
    m_zeroconf.reset();
    QThread* home = m_home ? m_home : QCoreApplication::instance()->thread();
    onServerThread([&] {
        // The listener, its sockets and their timers end on their own thread.
        if (m_listener) {
            m_listener->close();
            m_listener->closeAll();
            delete m_listener;
            m_listener = nullptr;
        }
        moveToThread(home);
    });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

int RemoteControlServer::openSockets()
{
    int open = 0;
    onServerThread([&] { open = m_listener ? m_listener->openSockets() : 0; });
    return open;
}

bool RemoteControlServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (m_listener)
        m_listener->requestAnswered(socket);
    const auto method = request.method();
    const bool head = method == QHttpServerRequest::Method::Head;
    if (!head && method != QHttpServerRequest::Method::Get) {
        responder.write(QByteArray("Method not allowed\n"),
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET, HEAD"}},
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    MyHTTPConnection connection(m_pages, m_processors);
    connection.setController(m_controller ? m_controller() : nullptr);
    const std::optional<RemoteReply> reply =
        connection.httpResponseForMethod(head ? QStringLiteral("HEAD") : QStringLiteral("GET"), requestTarget(request));
    const QByteArray body = reply ? reply->body : QByteArray("not found\n");
    const QByteArray type = reply ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
    const auto status = reply ? QHttpServerResponder::StatusCode::Ok : QHttpServerResponder::StatusCode::NotFound;
    if (!head) {
        responder.write(body, {{"Content-Type", type}}, status);
        return true;
    }
    // HEAD: the headers of the page, without its body.
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", type);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(QByteArray());
    return true;
}

void RemoteControlServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
