#pragma once
// One connection of the remote-control server: reads its requests one at a
// time, hands each to the handler and writes the answers in order. The next
// request is read only after the answer to the last, and not while more than
// the listener's bound waits to be sent, so that a client that sends without
// reading meets the network's own back-pressure instead of growing the
// program. A request that asks to close (Connection: close, HTTP/1.0 without
// keep-alive), a refused request and a connection past its life end after
// the answer: the output is sent, then the end of stream. When the
// connection's time runs out while a request is still with the handler, the
// handler answers it then, and the connection ends after that answer: a
// request read is never left without one. The handler may keep it instead
// for another time of the connection.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "remote/GuardedTcpServer.h"
#include "remote/HttpRequestReader.h"

class QTcpSocket;

class HttpSession : public QObject, private GuardedTcpServer::TimeLimit
{
    Q_OBJECT
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // Answers `request` now or later with session.reply(); the session
        // reads nothing more until then.
        virtual void handle(HttpSession& session, const HttpRequestReader::Request& request) = 0;
        // The connection's time has run out with `request` not yet
        // answered: answers it now with session.reply(), and drops whatever
        // is still being done for it; or keeps it for another time of the
        // connection (false), to be answered as usual.
        virtual bool timeUp(HttpSession& session, const HttpRequestReader::Request& request) = 0;
        // The session is going: whatever is being done for it is dropped.
        virtual void ended(HttpSession& session) = 0;
    };

    // Lives as a child of `socket`, on its thread.
    HttpSession(QTcpSocket* socket, Handler& handler, GuardedTcpServer& listener);
    ~HttpSession() override;

    // The answer to the request in hand. `extraHeaders` are whole header
    // lines, each ending in "\r\n". A HEAD request gets the headers alone.
    void reply(int status, const QByteArray& type, const QByteArray& body, const QByteArray& extraHeaders = {});

    QTcpSocket* socket() const { return m_socket; }

private:
    bool timeUp() override;
    void pump();
    void send(const QByteArray& out);
    void refuse(int status);
    void closeAfterOutput();
    void endOutput();
    void onBytesWritten();

    QTcpSocket* m_socket;
    Handler& m_handler;
    GuardedTcpServer& m_listener;
    HttpRequestReader m_reader;
    QByteArray m_input;         // read from the socket, not yet parsed
    qsizetype m_inputPos = 0;
    QElapsedTimer m_age;
    bool m_answering = false;   // a request is with the handler
    bool m_head = false;        // ... and it is a HEAD request
    bool m_keepAlive = true;    // ... and the connection stays open after it
    bool m_pumping = false;
    bool m_closing = false;     // no more requests: the output goes, then the end
    bool m_outputEnded = false;
    qint64 m_dropped = 0;       // bytes read and dropped while closing
    QTimer m_linger{this};
};
