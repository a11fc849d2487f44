#include "remote/HttpRequestReader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <QUrl>

#include <http_parser.h>

namespace {

// A byte that may stand in a header name (a token of RFC 9110).
bool isTokenByte(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A control byte or a space, which may not stand in a request target.
bool isControlOrSpace(unsigned char c)
{
    return c <= 0x20 || c == 0x7f;
}

// Where the bytes of one request stand, for spotting a header line that
// begins with a space or a tab: the library joins such a line to the one
// above (obsolete line folding), so "X: y" and " Content-Length: 44" would
// carry no length here while a reader between the client and this server
// might take one. Such a request is refused instead.
class FoldWatch
{
public:
    // Takes the next bytes of the request; false at a folded header line.
    bool take(const char* data, size_t size)
    {
        for (size_t i = 0; i < size && m_state != State::Body; ++i) {
            const char c = data[i];
            switch (m_state) {
            case State::Start:  // the library passes over empty lines before a request
                if (c != '\r' && c != '\n')
                    m_state = State::InLine;
                break;
            case State::InLine:
                if (c == '\n')
                    m_state = State::LineStart;
                break;
            case State::LineStart:
                if (c == ' ' || c == '\t')
                    return false;
                m_state = c == '\r' ? State::AfterCR : c == '\n' ? State::Body : State::InLine;
                break;
            case State::AfterCR: m_state = c == '\n' ? State::Body : State::InLine; break;
            case State::Body: break;
            }
        }
        return true;
    }
    // The next request begins.
    void reset() { m_state = State::Start; }

private:
    enum class State { Start, InLine, LineStart, AfterCR, Body };
    State m_state = State::Start;
};

}  // namespace

struct HttpRequestReader::Parser
{
    FoldWatch folds;
    http_parser parser{};
    http_parser_settings settings{};
    HttpRequestReader* reader = nullptr;
    qint64 bodyBytes = 0;
    int refusal = 0;  // set by a callback that stops the parser
    bool complete = false;
    bool failed = false;
};

HttpRequestReader::HttpRequestReader() : m_parser(std::make_unique<Parser>())
{
    // The library keeps its header bound for the whole process; this is its
    // only user.
    static std::once_flag bound;
    std::call_once(bound, [] { http_parser_set_max_header_size(kMaxHeaderBytes); });

    Parser& p = *m_parser;
    p.reader = this;
    http_parser_init(&p.parser, HTTP_REQUEST);
    p.parser.data = &p;
    http_parser_settings_init(&p.settings);
    p.settings.on_message_begin = [](http_parser* h) {
        auto& state = *static_cast<Parser*>(h->data);
        state.reader->m_request = {};
        state.bodyBytes = 0;
        return 0;
    };
    p.settings.on_url = [](http_parser* h, const char* at, size_t length) {
        QByteArray& target = static_cast<Parser*>(h->data)->reader->m_request.target;
        if (target.size() + qsizetype(length) > kMaxHeaderBytes) {
            static_cast<Parser*>(h->data)->refusal = 431;
            return -1;
        }
        // The library lets a tab or a form feed through in a target.
        if (std::any_of(at, at + length, [](char c) { return isControlOrSpace(static_cast<unsigned char>(c)); })) {
            static_cast<Parser*>(h->data)->refusal = 400;
            return -1;
        }
        target.append(at, qsizetype(length));
        return 0;
    };
    // The library takes a space as part of a header name ("Content Length"),
    // and a name it does not know is passed over; such a header would then
    // be read differently here and by whatever stands between the client and
    // this server. A name that is no token is refused.
    p.settings.on_header_field = [](http_parser* h, const char* at, size_t length) {
        if (std::all_of(at, at + length, [](char c) { return isTokenByte(static_cast<unsigned char>(c)); }))
            return 0;
        static_cast<Parser*>(h->data)->refusal = 400;
        return -1;
    };
    p.settings.on_headers_complete = [](http_parser* h) {
        auto& state = *static_cast<Parser*>(h->data);
        if (h->http_major != 1 || h->http_minor > 1) {
            state.refusal = 505;
            return -1;
        }
        if ((h->flags & F_CONTENTLENGTH) && h->content_length > uint64_t(kMaxBodyBytes)) {
            state.refusal = 413;
            return -1;
        }
        Request& request = state.reader->m_request;
        request.method = http_method_str(http_method(h->method));
        request.keepAlive = http_should_keep_alive(h) != 0 && !h->upgrade;
        return 0;
    };
    p.settings.on_body = [](http_parser* h, const char*, size_t length) {
        auto& state = *static_cast<Parser*>(h->data);
        state.bodyBytes += qint64(length);
        if (state.bodyBytes > kMaxBodyBytes) {
            state.refusal = 413;
            return -1;
        }
        return 0;
    };
    p.settings.on_message_complete = [](http_parser* h) {
        auto& state = *static_cast<Parser*>(h->data);
        state.complete = true;
        // One request at a time: the next is read after this one's answer.
        http_parser_pause(h, 1);
        return 0;
    };
}

HttpRequestReader::~HttpRequestReader() = default;

HttpRequestReader::Step HttpRequestReader::read(const char* data, qsizetype size)
{
    Parser& p = *m_parser;
    if (p.failed)
        return {Outcome::Refused, 0};
    if (HTTP_PARSER_ERRNO(&p.parser) == HPE_PAUSED)
        http_parser_pause(&p.parser, 0);
    p.complete = false;
    p.refusal = 0;
    // An upgrade request ends the parser's reading: such a connection is
    // closed after its answer, so what follows is never asked for.
    if (size <= 0 || p.parser.upgrade)
        return {Outcome::More, 0};
    const size_t used = http_parser_execute(&p.parser, &p.settings, data, size_t(size));
    const http_errno error = HTTP_PARSER_ERRNO(&p.parser);
    if (!p.folds.take(data, used)) {
        p.failed = true;
        m_status = 400;
        return {Outcome::Refused, qsizetype(used)};
    }
    if (p.complete && (error == HPE_OK || error == HPE_PAUSED)) {
        p.folds.reset();
        return {Outcome::Request, qsizetype(used)};
    }
    if (error == HPE_OK)
        return {Outcome::More, qsizetype(used)};
    p.failed = true;
    switch (error) {
    case HPE_HEADER_OVERFLOW: m_status = 431; break;
    case HPE_CB_url:
    case HPE_CB_header_field:
    case HPE_CB_headers_complete:
    case HPE_CB_body: m_status = p.refusal ? p.refusal : 400; break;
    default: m_status = 400; break;  // conflicting lengths, bad syntax, unknown methods
    }
    return {Outcome::Refused, qsizetype(used)};
}

QByteArray HttpRequestReader::reason(int status)
{
    switch (status) {
#define SKYLOOM_STATUS_REASON(num, name, string) \
    case num: return QByteArrayLiteral(#string);
        HTTP_STATUS_MAP(SKYLOOM_STATUS_REASON)
#undef SKYLOOM_STATUS_REASON
    default: return QByteArrayLiteral("Unknown");
    }
}

QString HttpRequestReader::routedTarget(const QByteArray& sent)
{
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(sent.constData(), size_t(sent.size()), 0, &parts) != 0)
        return {};
    auto part = [&](int field) {
        return QString::fromUtf8(sent.constData() + parts.field_data[field].off, parts.field_data[field].len);
    };
    QUrl url;
    if (parts.field_set & (1 << UF_PATH))
        url.setPath(part(UF_PATH), QUrl::TolerantMode);
    if (parts.field_set & (1 << UF_QUERY))
        url.setQuery(part(UF_QUERY));
    QString target = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    return target;
}
