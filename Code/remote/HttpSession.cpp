#include "remote/HttpSession.h"

#include <QTcpSocket>

#include <utility>

#include <sys/socket.h>

#include "remote/GuardedTcpServer.h"

namespace {

// What is read at once; the socket's own buffer holds at most as much.
constexpr qint64 kReadChunk = 64 * 1024;
// After the end of the output, what the client still sends is read and
// dropped (so that closing does not reset the answer away) up to this much,
// for up to this long.
constexpr qint64 kMaxDropped = 1 << 20;
constexpr int kLingerMs = 2000;

} // namespace

HttpSession::HttpSession(QTcpSocket* socket, Handler& handler, GuardedTcpServer& listener)
    : QObject(socket), m_socket(socket), m_handler(handler), m_listener(listener)
{
    m_age.start();
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] {
        m_socket->abort();
        m_socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] { pump(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    listener.watchTime(socket, this);
    pump();
}

HttpSession::~HttpSession()
{
    m_handler.ended(*this);
}

bool HttpSession::timeUp()
{
    if (!m_answering || m_closing)
        return false;
    const bool keepAlive = std::exchange(m_keepAlive, false);
    if (!m_handler.timeUp(*this, m_reader.request())) {
        m_keepAlive = keepAlive;  // still in hand, to be answered as usual
        return true;
    }
    return !m_answering && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpSession::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    const qint64 maxUnsent = m_listener.limits().maxUnsentBytes;
    while (!m_answering) {
        if (m_closing) {
            // Nothing more is asked for: what comes is dropped.
            m_dropped += m_socket->skip(kReadChunk);
            if (m_dropped > kMaxDropped) {
                m_socket->abort();
                m_socket->deleteLater();
            } else if (m_socket->bytesAvailable() > 0) {
                continue;
            }
            break;
        }
        if (m_socket->bytesToWrite() > maxUnsent)
            break;  // read again once the client has taken its answers
        if (m_inputPos >= m_input.size()) {
            m_input = m_socket->read(kReadChunk);
            m_inputPos = 0;
            if (m_input.isEmpty())
                break;
        }
        const HttpRequestReader::Step step =
            m_reader.read(m_input.constData() + m_inputPos, m_input.size() - m_inputPos);
        m_inputPos += step.used;
        if (step.outcome == HttpRequestReader::Outcome::Refused) {
            refuse(m_reader.status());
            break;
        }
        if (step.outcome == HttpRequestReader::Outcome::More) {
            if (step.used == 0 && m_inputPos < m_input.size())
                break;  // the reader takes nothing more of this connection
            continue;
        }
        const HttpRequestReader::Request& request = m_reader.request();
        m_answering = true;
        m_head = request.head();
        m_keepAlive = request.keepAlive;
        m_handler.handle(*this, request);  // may answer at once
    }
    m_pumping = false;
}

void HttpSession::reply(int status, const QByteArray& type, const QByteArray& body, const QByteArray& extraHeaders)
{
    if (!m_answering)
        return;
    m_answering = false;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const bool keepAlive = m_keepAlive && m_age.elapsed() < m_listener.limits().connectionLifeMs;
    const QByteArray length = QByteArray::number(body.size());
    const QByteArray reason = HttpRequestReader::reason(status);
    QByteArray out;
    out.reserve(120 + type.size() + extraHeaders.size() + (m_head ? 0 : body.size()));
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reason;
    out += "\r\nContent-Type: ";
    out += type;
    out += "\r\nContent-Length: ";
    out += length;
    out += "\r\n";
    out += extraHeaders;
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!m_head)
        out += body;
    send(out);
    m_listener.requestAnswered(m_socket);
    if (!keepAlive)
        closeAfterOutput();
    else
        pump();
}

void HttpSession::send(const QByteArray& out)
{
    // Straight to the network while nothing of this connection waits in the
    // socket: the answer nearly always fits the kernel's buffer, and the
    // socket's write notification is then not set up (which wakes the event
    // loop) and taken down again for each answer. What the network does not
    // take at once waits in the socket behind it, in order, and goes as the
    // client reads.
    qsizetype sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(m_socket->socketDescriptor()), out.constData(), size_t(out.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = qsizetype(n);
    }
    if (sent < out.size())
        m_socket->write(out.constData() + sent, out.size() - sent);
}

void HttpSession::refuse(int status)
{
    m_answering = true;
    m_head = false;
    m_keepAlive = false;
    reply(status, "text/plain; charset=utf-8", HttpRequestReader::reason(status) + '\n');
}

void HttpSession::closeAfterOutput()
{
    m_closing = true;
    m_input.clear();
    m_inputPos = 0;
    if (m_socket->bytesToWrite() == 0)
        endOutput();
}

void HttpSession::onBytesWritten()
{
    if (m_closing) {
        if (!m_outputEnded && m_socket->bytesToWrite() == 0)
            endOutput();
        return;
    }
    if (!m_answering && m_socket->bytesToWrite() <= m_listener.limits().maxUnsentBytes)
        pump();
}

void HttpSession::endOutput()
{
    if (m_outputEnded)
        return;
    m_outputEnded = true;
    // The end of stream goes out after the answer; the client's own close
    // ends the socket, or the linger bound does.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_linger.start();
    pump();
}
