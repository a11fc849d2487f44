#include "remote/RemoteControlServer.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Zeroconf.h"
#include "remote/RemoteController.h"
#include "remote/RequestPath.h"

namespace {

// A request waiting for the controller is asked again this often.
constexpr int kRetryMs = 50;

const QByteArray kHtml = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kText = QByteArrayLiteral("text/plain; charset=utf-8");

// A series reaching further back than a month reads month files; a picture
// larger than this is long to draw and encode.
constexpr qint64 kLongSeriesMinutes = 31 * 1440;
constexpr qint64 kBigPictureArea = 800 * 600;

// A request waiting only on its own address's work, which moves on, keeps
// its place when its connection's time runs out, for at most this many of
// those times in all.
constexpr int kMostPeriods = 6;

// The answer to a request that could not be answered now: ask again.
void busy(HttpSession& session)
{
    session.reply(503, kText, HttpRequestReader::reason(503) + '\n', QByteArrayLiteral("Retry-After: 1\r\n"));
}

// Whether a request looks long: a series over more than a month, or a
// picture asked larger than kBigPictureArea. What it cannot read looks short
// (it is refused at once). The queue counts as long too whatever an address
// asks once its work has proved slow.
PictureQueue::Length lengthOf(const RequestPath& path)
{
    const QString domain = path.domain();
    const QString command = path.command().value_or(QString());
    bool isLong = false;
    if (domain == u"data" && command == u"getData") {
        isLong = scanInteger(path.p2()).value_or(0) > kLongSeriesMinutes;
    } else if (domain == u"image") {
        const bool sizeFirst = command == u"getWebCam";
        const qint64 width = scanInteger(sizeFirst ? path.p1() : path.p2()).value_or(0);
        const qint64 height = scanInteger(sizeFirst ? path.p2() : path.p3()).value_or(0);
        isLong = width > 0 && height > 0 && width * height > kBigPictureArea;
    }
    return isLong ? PictureQueue::Length::Long : PictureQueue::Length::Short;
}

} // namespace

RemoteControlServer::RemoteControlServer(const RemoteControllerSource& controller, const QString& documentFolder,
                                         const RemoteProcessors& processors, const GuardedTcpServer::Limits& limits)
    : m_pictures(kPictureThreads),
      m_queries(kQueryThreads),
      m_controller(controller),
      m_processors(processors),
      m_limits(limits)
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
        m_retry = new QTimer(this);
        m_retry->setInterval(kRetryMs);
        connect(m_retry, &QTimer::timeout, this, &RemoteControlServer::retryWaiting);
        connect(listener, &QTcpServer::newConnection, this, &RemoteControlServer::acceptSessions);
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
    // Pictures in progress answer into the server's thread: they end first;
    // those not begun are dropped.
    m_pictures.finish();
    m_queries.finish();
    onServerThread([&] {
        // The listener, its sockets and their timers end on their own thread.
        if (m_listener) {
            m_listener->close();
            m_listener->closeAll();
            delete m_listener;
            m_listener = nullptr;
        }
        delete m_retry;
        m_retry = nullptr;
        m_waiting.clear();
        m_jobOf.clear();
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

qint64 RemoteControlServer::bufferedBytes()
{
    qint64 bytes = 0;
    onServerThread([&] { bytes = m_listener ? m_listener->bufferedBytes() : 0; });
    return bytes;
}

void RemoteControlServer::acceptSessions()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection())
        new HttpSession(socket, *this, *m_listener);
}

void RemoteControlServer::handle(HttpSession& session, const HttpRequestReader::Request& request)
{
    if (!request.get() && !request.head()) {
        session.reply(405, kText, QByteArrayLiteral("Method not allowed\n"), QByteArrayLiteral("Allow: GET, HEAD\r\n"));
        return;
    }
    RemoteController* controller = m_controller.remoteController();
    if (!controller && m_pages.index.isLoaded()) {
        // Not ready yet: the request is answered once the controller is
        // there (or the connection's time runs out first).
        m_waiting.append({&session, request});
        m_retry->start();
        return;
    }
    answer(session, request, controller);
}

void RemoteControlServer::retryWaiting()
{
    RemoteController* controller = m_controller.remoteController();
    if (!controller) {
        m_waiting.removeIf([](const Waiting& w) { return w.session.isNull(); });
        return;
    }
    m_retry->stop();
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        if (w.session)
            answer(*w.session, w.request, controller);
}

bool RemoteControlServer::timeUp(HttpSession& session, const HttpRequestReader::Request& request)
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).session == &session) {
            // The controller has not come in the request's time: the answer
            // of a request without one.
            m_waiting.removeAt(i);
            answer(session, request, nullptr);
            return true;
        }
    }
    if (const auto job = m_jobOf.find(&session); job != m_jobOf.end()) {
        // Being made (refusing it would free no thread), or waiting only
        // behind its own address's work being made (nobody else waits):
        // refusing it would leave a lone client's work undone however long
        // it waited.
        if (++job->periods < kMostPeriods && job->queue->behindOwnWork(job->id))
            return false;
        // Not answered in time (other clients had their turns, or the
        // store was busy): dropped, and the client is told to ask again.
        job->queue->withdraw(job->id);
        m_jobOf.erase(job);
        busy(session);
    }
    return true;
}

void RemoteControlServer::ended(HttpSession& session)
{
    // An answer whose client has gone is not made.
    if (const auto job = m_jobOf.constFind(&session); job != m_jobOf.cend()) {
        job->queue->withdraw(job->id);
        m_jobOf.erase(job);
    }
    m_waiting.removeIf([&session](const Waiting& w) { return w.session == &session; });
}

void RemoteControlServer::answer(HttpSession& session, const HttpRequestReader::Request& request,
                                 RemoteController* controller)
{
    const QString target = HttpRequestReader::routedTarget(request.target);
    const QString method = request.head() ? QStringLiteral("HEAD") : QStringLiteral("GET");
    auto respond = [this, controller, target, method] {
        MyHTTPConnection connection(m_pages, m_processors);
        connection.setController(controller);
        return connection.httpResponseForMethod(method, target);
    };
    auto send = [](HttpSession& s, const std::optional<RemoteReply>& reply) {
        if (reply && reply->busy)
            busy(s);
        else if (reply)
            s.reply(200, kHtml, reply->body);
        else
            s.reply(404, kText, QByteArrayLiteral("not found\n"));
    };
    const RequestPath path = RequestPath::split(target);
    const QString domain = path.domain();
    const bool asksController =
        domain == u"image" || domain == u"webtag" || domain == u"discovery" || domain == u"data";
    if (!controller || !asksController) {
        send(session, respond());
        return;
    }
    // The answer is made off the server's thread; the connection waits for
    // it, the others go on.
    PictureQueue& queue = domain == u"image" ? m_pictures : m_queries;
    QPointer<HttpSession> waiting(&session);
    const HttpSession* key = &session;
    const quint64 id = queue.add(
        PictureQueue::Client::of(session.socket()->peerAddress()),
        [this, respond, send, waiting, key] {
            const std::optional<RemoteReply> reply = respond();
            QMetaObject::invokeMethod(
                this,
                [this, send, waiting, key, reply] {
                    // Unless the session has gone or its time ran out meanwhile.
                    if (!waiting || !m_jobOf.contains(key))
                        return;
                    m_jobOf.remove(key);
                    send(*waiting, reply);
                },
                Qt::QueuedConnection);
        },
        lengthOf(path));
    m_jobOf.insert(key, {&queue, id});
}
