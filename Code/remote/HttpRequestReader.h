#pragma once
// Reads HTTP/1.x requests from the bytes of one connection, one request at a
// time, with the bounds the remote-control server keeps: a request line and
// headers of at most 16 KiB (431 beyond), a body of at most 64 KiB (413
// beyond; the server's requests carry none), HTTP 1.0 and 1.1 only (505 for
// any other version), exactly one Content-Length (400 for conflicting
// ones), and 400 for a header name that is no token ("Content Length"), a
// header line that begins with a space or a tab (obsolete line folding) or a
// target with a control byte. The parsing itself is the http-parser
// library's.
#include <QByteArray>
#include <QString>

#include <memory>

class HttpRequestReader
{
public:
    static constexpr int kMaxHeaderBytes = 16 * 1024;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;

    struct Request
    {
        QByteArray method;  // "GET", "HEAD", ...
        QByteArray target;  // the request target as sent
        bool keepAlive = true;  // false: the client asked to close after the answer
        bool head() const { return method == "HEAD"; }
        bool get() const { return method == "GET"; }
    };

    enum class Outcome
    {
        More,     // all bytes taken; the request goes on in later bytes
        Request,  // a whole request has been read: request()
        Refused,  // the bytes are no request this server answers: status()
    };

    struct Step
    {
        Outcome outcome = Outcome::More;
        qsizetype used = 0;  // bytes taken of those given
    };

    HttpRequestReader();
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader&) = delete;
    HttpRequestReader& operator=(const HttpRequestReader&) = delete;

    // Reads from `data` up to the end of the next request at most. After
    // Refused the reader reads nothing more.
    Step read(const char* data, qsizetype size);

    const Request& request() const { return m_request; }
    // The HTTP status of a refusal: 400, 413, 431 or 505.
    int status() const { return m_status; }

    // The reason phrase of a status this server answers with.
    static QByteArray reason(int status);

    // The request target as the routing is handed it: the path and the
    // query as the client sent them, a character that may not stand in a URL
    // percent-encoded, and a fragment or a scheme and host left out. Empty
    // for a target that is no URL.
    static QString routedTarget(const QByteArray& sent);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
    Request m_request;
    int m_status = 0;
};
