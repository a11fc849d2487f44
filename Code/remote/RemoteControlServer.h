#pragma once
// The remote-control protocol's HTTP server. It runs on a thread of its own
// and answers requests there: GET and HEAD go to the routing
// (MyHTTPConnection), every other method is refused. What asks the
// controller is answered off that thread, so that the server's thread never
// waits for the store or the main thread while other clients wait for it:
// pictures on a small pool of threads of their own (PictureQueue), so that
// one client's large picture does not hold up another client's tag, and the
// other questions (tags, discovery, data) on a second such pool; on both the
// client addresses take turns, long work (work that looks long, and the work
// of an address whose work has proved slow) leaves a thread for short work,
// and a request whose client has gone is not answered. Its
// listening socket is a GuardedTcpServer, which bounds what each connection
// may hold; each connection is an HttpSession. Until the controller is there,
// requests wait for it rather than being answered with an error; one still
// waiting when its connection's time runs out is answered as a request
// without a controller (code -2), and a picture not drawn by then with 503,
// unless it is being drawn or waits only behind its own address's pictures
// being drawn: it then keeps its place, for a few such times at most.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "remote/GuardedTcpServer.h"
#include "remote/HttpSession.h"
#include "remote/MyHTTPConnection.h"
#include "remote/PictureQueue.h"

class RemoteController;
class RemoteControllerSource;
class QThread;
class Zeroconf;

class RemoteControlServer : public QObject, private HttpSession::Handler
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 49255;

    // `controller` is asked at every request for the controller (null while
    // there is none yet); it outlives the server. Pages are read from
    // `documentFolder`.
    RemoteControlServer(const RemoteControllerSource& controller, const QString& documentFolder,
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
    // Bytes held for the connections (GuardedTcpServer::bufferedBytes); asks
    // the server's thread and waits for it.
    qint64 bufferedBytes();
    // Threads making pictures at once, and answering the other questions to
    // the controller. Long work (a series over more than a month, a picture
    // larger than 800 x 600, whatever an address asks while its work proves
    // slow) takes all threads but one at most, so however many addresses ask
    // it, another address's tag, channel or small picture waits only behind
    // short work.
    static constexpr int kPictureThreads = 2;
    static constexpr int kQueryThreads = 4;
    // Pictures asked for and not yet begun.
    int picturesWaiting() const { return m_pictures.queued(); }
    // Other questions to the controller not yet begun.
    int queriesWaiting() const { return m_queries.queued(); }

private:
    struct Waiting
    {
        QPointer<HttpSession> session;
        HttpRequestReader::Request request;
    };

    // Runs `work` on the server's thread and waits for it.
    void onServerThread(const std::function<void()>& work);
    void acceptSessions();
    void handle(HttpSession& session, const HttpRequestReader::Request& request) override;
    bool timeUp(HttpSession& session, const HttpRequestReader::Request& request) override;
    void ended(HttpSession& session) override;
    void answer(HttpSession& session, const HttpRequestReader::Request& request, RemoteController* controller);
    void retryWaiting();

    PictureQueue m_pictures;
    PictureQueue m_queries;
    struct Job
    {
        PictureQueue* queue = nullptr;
        quint64 id = 0;
        int periods = 0;  // times the connection's time ran out meanwhile
    };
    QHash<const HttpSession*, Job> m_jobOf;  // the answer each session waits for
    QList<Waiting> m_waiting;  // requests that came before the controller
    QTimer* m_retry = nullptr;
    const RemoteControllerSource& m_controller;
    RemotePages m_pages;
    RemoteProcessors m_processors;
    GuardedTcpServer::Limits m_limits;
    GuardedTcpServer* m_listener = nullptr;
    quint16 m_port = 0;
    QThread* m_thread = nullptr;
    QThread* m_home = nullptr;
    std::unique_ptr<Zeroconf> m_zeroconf;
};
