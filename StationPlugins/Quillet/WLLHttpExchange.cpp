/*
 * Sends one GET over a plain socket and turns the answer into a Result, blocking the caller
 * meanwhile. run() spins a local event loop in which arriving bytes go to AnswerReader, a state
 * machine for the header and the three ways a body can be delimited. The exchange ends when the
 * reader leaves its Reading state, the peer closes, the socket fails or the deadline passes, and
 * each of these goes through finish(). The outcomes are then tested in a fixed order, and only a
 * complete answer with status 200 reaches WLLDecoder::extractData().
 */
#include "WLLHttpExchange.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include "WLLAddress.h"
#include "WLLDecoder.h"

namespace {

// The status line and header lines together; a real answer has a few hundred bytes.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
// A chunk-size line (with any extension).
constexpr qsizetype kMaxChunkLineBytes = 1024;
// Bytes taken from the socket at a time; the socket buffers no more than this.
constexpr qint64 kReadSlice = 64 * 1024;

// Reads one HTTP/1.1 answer as it arrives, keeping at most
// WLLDecoder::kMaxReplyBytes of body and kMaxHeaderBytes of header.
class AnswerReader
{
public:
    // The outcome as run() sees it, while Phase is the position within the answer. Once the state
    // leaves Reading it does not return to it, and further bytes are not parsed.
    enum class State { Reading, Complete, Failed, TooLarge };

    State state() const { return m_state; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }
    QString error() const { return m_error; }

    // The bytes may be cut anywhere, even inside a line end. What a step cannot use yet stays in
    // m_pending and is tried again with the next bytes.
    void feed(const QByteArray& bytes)
    {
        m_pending += bytes;
        while (m_state == State::Reading && step()) {}
    }

    // The peer closed the connection.
    void end()
    {
        if (m_state != State::Reading)
            return;
        // Without a length or chunks, the closing of the connection is what marks the end of the
        // body. In any other phase it means that the answer was cut short.
        if (m_phase == Phase::BodyToEnd)
            m_state = State::Complete;
        else
            fail(m_phase == Phase::Header ? QStringLiteral("connection closed without an answer")
                                          : QStringLiteral("connection closed before the end of the answer"));
    }

private:
    // Header leads to BodyByLength, BodyToEnd or ChunkSize. ChunkSize, ChunkData and ChunkEnd then
    // repeat for each chunk, until a chunk of size 0 leads to Trailer.
    enum class Phase { Header, BodyByLength, BodyToEnd, ChunkSize, ChunkData, ChunkEnd, Trailer };

    void fail(const QString& why)
    {
        m_state = State::Failed;
        m_error = why;
    }
    void tooLarge() { m_state = State::TooLarge; }

    // Takes one line (without its line end) off the pending bytes; false when
    // no whole line has arrived yet.
    bool takeLine(QByteArray* line, qsizetype limit)
    {
        const qsizetype lf = m_pending.indexOf('\n');
        if (lf < 0) {
            // The limit holds for an unfinished line too; otherwise a peer that never sends a line
            // end could make the pending bytes grow until the deadline.
            if (m_pending.size() > limit)
                tooLong();
            return false;
        }
        if (lf > limit) {
            tooLong();
            return false;
        }
        *line = m_pending.left(lf);
        // A line ended by a bare line feed is accepted as well.
        if (line->endsWith('\r'))
            line->chop(1);
        m_pending.remove(0, lf + 1);
        return true;
    }
    void tooLong()
    {
        if (m_phase == Phase::Header || m_phase == Phase::Trailer)
            fail(QStringLiteral("answer header longer than %1 bytes").arg(kMaxHeaderBytes));
        else
            fail(QStringLiteral("malformed chunked answer"));
    }

    bool appendBody(qsizetype n)
    {
        // Tested before the copy, so m_body never grows beyond the limit.
        if (m_body.size() + n > WLLDecoder::kMaxReplyBytes) {
            tooLarge();
            return false;
        }
        m_body += m_pending.left(n);
        m_pending.remove(0, n);
        return true;
    }

    // One step of the reading; false when it needs more bytes.
    bool step()
    {
        switch (m_phase) {
        case Phase::Header:
        case Phase::Trailer: {
            QByteArray line;
            const qsizetype before = m_pending.size();
            // The limit is what remains of the budget for all header lines together: after 16000
            // bytes, 384 are left. The count goes on through interim answers, so an endless run of
            // those is cut off too.
            if (!takeLine(&line, kMaxHeaderBytes - m_headerBytes))
                return false;
            // Measured by how much the pending bytes shrank, because the line itself has already
            // lost its line end.
            m_headerBytes += before - m_pending.size();
            if (m_phase == Phase::Trailer) {
                if (line.isEmpty())
                    m_state = State::Complete;
                return true;
            }
            // A status of 0 means that the status line is still to come, at the start or after an
            // interim answer.
            if (m_status == 0)
                return statusLine(line);
            if (!line.isEmpty())
                return headerLine(line);
            return endOfHeader();
        }
        case Phase::BodyByLength: {
            // Takes no more than the announced length, so surplus bytes stay out of the body.
            const qsizetype n = qsizetype(qMin<qint64>(m_remaining, m_pending.size()));
            if (!appendBody(n))
                return false;
            m_remaining -= n;
            if (m_remaining == 0)
                m_state = State::Complete;
            return m_remaining == 0;
        }
        case Phase::BodyToEnd:
            // Uses up all that has arrived and asks for more; end() completes this phase when the
            // peer closes.
            appendBody(m_pending.size());
            return false;
        case Phase::ChunkSize: {
            QByteArray line;
            if (!takeLine(&line, kMaxChunkLineBytes))
                return false;
            const qsizetype semicolon = line.indexOf(';');
            // Anything after a semicolon is a chunk extension and is dropped: "1a4;x" gives 1a4,
            // which is 420 bytes.
            const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            bool ok = false;
            // Eight hex digits at most keep the size far from overflowing the sum below. An empty
            // line fails the conversion and is refused.
            const qint64 size = digits.size() <= 8 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                fail(QStringLiteral("malformed chunked answer"));
                return false;
            }
            // The announced size is enough to refuse the answer; there is no need to wait for the
            // chunk itself.
            if (m_body.size() + size > WLLDecoder::kMaxReplyBytes) {
                tooLarge();
                return false;
            }
            m_remaining = size;
            m_phase = size == 0 ? Phase::Trailer : Phase::ChunkData;
            // The trailer shares the header's byte counter, so it starts from 0 again and gets the
            // full budget.
            m_headerBytes = 0;
            return true;
        }
        case Phase::ChunkData: {
            const qsizetype n = qsizetype(qMin<qint64>(m_remaining, m_pending.size()));
            if (!appendBody(n))
                return false;
            m_remaining -= n;
            if (m_remaining > 0)
                return false;
            m_phase = Phase::ChunkEnd;
            return true;
        }
        case Phase::ChunkEnd: {
            QByteArray line;
            // Only a line end may follow the data of a chunk, so a tiny limit is enough to notice
            // a chunk longer than announced.
            if (!takeLine(&line, 2))
                return false;
            if (!line.isEmpty()) {
                fail(QStringLiteral("malformed chunked answer"));
                return false;
            }
            m_phase = Phase::ChunkSize;
            return true;
        }
        }
        return false;
    }

    bool statusLine(const QByteArray& line)
    {
        // HTTP/1.x NNN reason
        const QList<QByteArray> parts = line.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3
                               ? parts[1].toInt(&ok)
                               : 0;
        // Below 100 is refused also because 0 stands for a status line not yet read.
        if (!ok || status < 100) {
            fail(QStringLiteral("not an HTTP answer"));
            return false;
        }
        m_status = status;
        return true;
    }

    bool headerLine(const QByteArray& line)
    {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(QStringLiteral("malformed answer header"));
            return false;
        }
        // Header names are case-insensitive in HTTP, hence the lower case before comparing.
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            // Any number of 18 digits fits a qint64, so the conversion cannot overflow.
            const qint64 length = value.size() <= 18 ? value.toLongLong(&ok) : -1;
            if (!ok || length < 0) {
                // A longer value that still converts to a positive number is a real length, only
                // too large: a 1 with 18 zeros is reported as such and not as malformed.
                if (value.size() > 18 && value.toULongLong(&ok) > 0 && ok) {
                    tooLarge();
                    return false;
                }
                fail(QStringLiteral("malformed answer length"));
                return false;
            }
            m_length = length;
        } else if (name == "transfer-encoding") {
            m_chunked = value.toLower().contains("chunked");
        }
        return true;
    }

    bool endOfHeader()
    {
        if (m_status < 200) {
            // An interim answer (100 Continue): the real one follows.
            m_status = 0;
            m_length = -1;
            m_chunked = false;
            return true;
        }
        // These two statuses have no body, whatever the header says about its length. Waiting for
        // one would last until the peer closes or the deadline passes.
        if (m_status == 204 || m_status == 304) {
            m_state = State::Complete;
            return false;
        }
        // Chunks take precedence when a length is given as well, as HTTP requires.
        if (m_chunked) {
            m_phase = Phase::ChunkSize;
        } else if (m_length >= 0) {
            if (m_length > WLLDecoder::kMaxReplyBytes) {
                tooLarge();
                return false;
            }
            m_remaining = m_length;
            m_phase = Phase::BodyByLength;
            if (m_remaining == 0) {
                m_state = State::Complete;
                return false;
            }
        } else {
            m_phase = Phase::BodyToEnd;
        }
        return true;
    }

    State m_state = State::Reading;
    Phase m_phase = Phase::Header;
    QByteArray m_pending;
    QByteArray m_body;
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    // -1 means that no length was given, which keeps it apart from an announced empty body.
    qint64 m_length = -1;
    bool m_chunked = false;
    // Bytes still to come of the whole body or, in a chunked answer, of the current chunk.
    qint64 m_remaining = 0;
    QString m_error;
};

QByteArray requestFor(const QUrl& url)
{
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, but the Host header needs them to set the
    // colons apart from the port.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Connection: close asks the device to close after answering, which also ends a body sent
    // without a length.
    return "GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\n"
           "Host: " + host.toLatin1() + ":" + QByteArray::number(url.port(WLLAddress::kHttpPort)) + "\r\n"
           "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"
           "Connection: close\r\n"
           "\r\n";
}

} // namespace

// httpStatus and body are filled in even when the exchange fails later, so a caller can look at
// what did arrive; only `ok` says that `data` is usable.
WLLHttpExchange::Result WLLHttpExchange::run(const WLLAddress& address, int waitMs)
{
    Result result;
    if (!address.isValid()) {
        result.error = QStringLiteral("no valid address");
        return result;
    }

    // A plain socket rather than QNetworkAccessManager: the answer is read
    // here as it arrives, so a header or body that never ends is cut off at
    // its limit, and the deadline ends the exchange at once.
    const QUrl url = address.conditionsUrl();
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);   // the device is on the local network
    socket.setReadBufferSize(kReadSlice);
    AnswerReader reader;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool done = false;
    QString socketError;

    auto finish = [&] {
        if (done)
            return;
        // Set before abort(), which can emit disconnected at once; that handler then returns
        // without doing anything.
        done = true;
        deadline.stop();
        socket.abort();
        loop.quit();
    };
    auto drain = [&] {
        // Reads on until the buffer is empty, because a full buffer holds back further data, but
        // stops as soon as the reader has its result.
        while (!done && reader.state() == AnswerReader::State::Reading && socket.bytesAvailable() > 0)
            reader.feed(socket.read(kReadSlice));
        if (reader.state() != AnswerReader::State::Reading)
            finish();
    };

    // The loop is the context of these connections. Declared after the socket, it is destroyed
    // before it and takes the connections along, so the socket's destruction cannot call a lambda
    // whose captured variables are gone.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        finish();
    });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(requestFor(url)); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, drain);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        if (done)
            return;
        // The last bytes may still be in the buffer when the close is reported. They must be read
        // before end(), or a whole answer would look cut short.
        drain();
        reader.end();
        finish();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (done)
            return;
        // QTcpSocket reports a peer that closes as an error too. Here that is a normal end of the
        // answer, so no socket error is recorded.
        if (e == QAbstractSocket::RemoteHostClosedError) {
            drain();
            reader.end();
        } else {
            socketError = socket.errorString();
        }
        finish();
    });

    deadline.start(waitMs);
    socket.connectToHost(url.host(), quint16(url.port(WLLAddress::kHttpPort)));
    // connectToHost() may fail at once. finish() has then already stopped the deadline and called
    // quit() on a loop not yet running, so entering it now would wait with nothing left to end it.
    // User input is held back so that clicks are not handled in the middle of the exchange.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Does nothing after a normal end; it closes the socket when the loop was left for another
    // reason, such as the program quitting.
    finish();

    result.httpStatus = reader.status();
    result.body = reader.body();

    // Tested first, since after a timeout the reader would only look incomplete and hide the real
    // cause.
    if (timedOut) {
        result.error = QStringLiteral("no answer within %1 seconds").arg(waitMs / 1000.0);
        return result;
    }
    if (reader.state() == AnswerReader::State::TooLarge) {
        result.error = QStringLiteral("answer larger than %1 bytes").arg(WLLDecoder::kMaxReplyBytes);
        return result;
    }
    // A socket error is the message only if no final status was read; otherwise the status or the
    // reader's own error tells more.
    if (!socketError.isEmpty() && result.httpStatus == 0) {
        result.error = socketError;
        return result;
    }
    // Comes before the test for completeness, so an error status is reported even if its body was
    // cut short.
    if (result.httpStatus != 0 && result.httpStatus != 200) {
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
        return result;
    }
    if (reader.state() != AnswerReader::State::Complete) {
        // For example a body shorter than announced, or a broken header.
        result.error = !reader.error().isEmpty() ? reader.error() : socketError;
        if (result.error.isEmpty())
            result.error = QStringLiteral("incomplete answer");
        return result;
    }
    QString why;
    if (!WLLDecoder::extractData(result.body, &result.data, &why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}
