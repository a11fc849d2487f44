/*
 * Turns one request target into a filled HTML page. The target is split into domain, command and
 * parameters; the domain picks a processor and a page, and the result, code, description, time and
 * duration go into that page. Pages are loaded beforehand, and without an index page no request
 * gets a reply. A processor hands back an optional text and sets a code, from which the
 * description is looked up. Web tag text has its special characters replaced by HTML entities on
 * the way.
 */
#include "remote/MyHTTPConnection.h"

#include <string_view>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fmt/format.h>

#include "platform/Clock.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "remote/RemoteQueryProcessor.h"
#include "remote/RequestPath.h"

namespace {

void log(const QString& text)
{
    RemoteLog::shared().write(text);
}

// The current time as the platform describes a date: UTC, "2024-06-16 21:32:35 +0000".
// The text changes once a second, so each thread keeps the text of the second
// it last made one for.
QString timeText()
{
    const qint64 msecs = qint64(Clock::current().now() * 1000.0);
    // Rounds down, where the division alone rounds towards zero: -500 ms gives 0 with remainder
    // -500, so second -1. Otherwise the last second before the epoch would share its text with the
    // first one after it.
    const qint64 second = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    thread_local qint64 cachedSecond = 0;
    thread_local QString cached;
    // The empty check covers a thread's first call: the starting value 0 of cachedSecond is itself
    // a possible second. Being per thread, the cache needs no lock.
    if (cached.isEmpty() || second != cachedSecond) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        const QDate d = t.date();
        const QTime h = t.time();
        cached = QString::fromStdString(fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} +0000", d.year(),
                                                    d.month(), d.day(), h.hour(), h.minute(), h.second()));
        cachedSecond = second;
    }
    return cached;
}

const QString kOK = QStringLiteral("OK");

} // namespace

bool RemotePages::load(const QString& documentFolder)
{
    const QDir folder(documentFolder);
    // Only pages inside the document folder count (a link pointing out of it
    // is not followed).
    const QString root = QFileInfo(documentFolder).canonicalFilePath();
    // A missing file has an empty canonical path and gives an empty string. The slash after the
    // root keeps neighbours out: with root /a/Web, the file /a/Web2/help.html would pass a bare
    // prefix test.
    auto inside = [&](const QString& name) {
        const QString path = QFileInfo(folder.filePath(name)).canonicalFilePath();
        return !root.isEmpty() && !path.isEmpty() && path.startsWith(root + u'/') ? path : QString();
    };
    // Cleared first, so that loading a second time keeps no page of the earlier folder when the
    // new one lacks it.
    index = {};
    discovery = {};
    help = {};
    // The second name is tried when the first is missing and also when it fails to load.
    for (const char* name : {"index.html", "index.htm"}) {
        const QString path = inside(QString::fromLatin1(name));
        if (!path.isEmpty() && index.load(path))
            break;
    }
    // This page and the help page are optional: their load results are ignored, because a request
    // falls back to the index page when its own page is not loaded.
    if (const QString path = inside(QStringLiteral("discovery.html")); !path.isEmpty())
        discovery.load(path);
    if (const QString path = inside(QStringLiteral("help.html")); !path.isEmpty())
        help.load(path);
    return index.isLoaded();
}

// Both arguments are kept as references, so they must outlive the connection.
MyHTTPConnection::MyHTTPConnection(const RemotePages& pages, const RemoteProcessors& processors)
    : m_pages(pages), m_processors(processors)
{
}

namespace {

// The entity that stands for a character in a reply, or none.
std::u16string_view entityOf(char16_t u, char16_t (&numeric)[6])
{
    switch (u) {
    case u'<': return u"&#60;";
    case u'>': return u"&#62;";
    // The five trends of the statistics answers, each its own arrow.
    case 0x2191: return u"&uArr;";
    case 0x2197: return u"&#8663;";
    case 0x2192: return u"&rArr;";
    case 0x2198: return u"&#8664;";
    case 0x2193: return u"&dArr;";
    case 0x2013: return u"&#150;";
    case 0x2014: return u"&#151;";
    default: break;
    }
    // The view returned here points into the caller's buffer and is overwritten by the next call,
    // so its text must be used before then. 0xAD and 0xD7 stay as they are.
    if (u >= 0xA1 && u <= 0xFF && u != 0xAD && u != 0xD7) {
        // "&#161;" to "&#255;": always three digits.
        numeric[0] = u'&';
        numeric[1] = u'#';
        // For 0xE9, which is 233, the digits are 233 / 100 = 2, 233 / 10 % 10 = 3 and 233 % 10 =
        // 3, giving "&#233;".
        numeric[2] = char16_t(u'0' + u / 100);
        numeric[3] = char16_t(u'0' + u / 10 % 10);
        numeric[4] = char16_t(u'0' + u % 10);
        numeric[5] = u';';
        return std::u16string_view(numeric, 6);
    }
    return {};
}

} // namespace

void MyHTTPConnection::processInternationalCharacters(QString& text)
{
    // The length first, so the result is written in one allocation; plain
    // text (the common case) is left as it is.
    char16_t numeric[6];
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    qsizetype length = 0;
    // Both passes must ask entityOf in the same way: the second writes without a bounds check into
    // exactly the room counted here. "5°" counts 1 + 6 = 7.
    for (const char16_t* p = begin; p != end; ++p) {
        const std::u16string_view e = entityOf(*p, numeric);
        length += e.empty() ? 1 : qsizetype(e.size());
    }
    // An equal length proves there is nothing to replace, since each entity is longer than the one
    // character it stands for.
    if (length == text.size())
        return;
    QString out(length, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (const char16_t* p = begin; p != end; ++p) {
        const std::u16string_view e = entityOf(*p, numeric);
        if (e.empty()) {
            *o++ = *p;
        } else {
            std::copy(e.begin(), e.end(), o);
            o += e.size();
        }
    }
    text = out;
}

QString MyHTTPConnection::errorDescription(const QString& domain, int code, bool hasReply)
{
    // Handled apart and first because the same numbers mean other things here: -2 is about the
    // camera, elsewhere an internal error. A reply means OK whatever the code.
    if (domain == u"image") {
        if (hasReply)
            return kOK;
        switch (code) {
        case -1: return QStringLiteral("Command not understood.");
        case -2: return QStringLiteral("Camera not operational.");
        case -3: return QStringLiteral("Camera offline for the night.");
        case -4: return QStringLiteral("Wrong number of parameters.");
        case -5: return QStringLiteral("Custom graph not found - check UID.");
        case -6: return QStringLiteral("Camera image not ready. Please try later.");
        case -7: return QStringLiteral("Period between samples must be greater than 0 minutes.");
        case -8: return QStringLiteral("Basic graph not found.");
        default: return QString();
        }
    }
    switch (code) {
    case -1: return domain == u"webtag" ? QStringLiteral("Tag not recognised.") : QStringLiteral("Command not understood.");
    case -2: return QStringLiteral("Internal processing error.");
    default: break;
    }
    if (domain == u"discovery" && code == -3)
        return QStringLiteral("Channel type not found.");
    if (domain == u"data") {
        switch (code) {
        case -3: return QStringLiteral("Channel not found.");
        case -4: return QStringLiteral("Wrong number of parameters.");
        case -5: return QStringLiteral("Too much data requested - maximum is 10000 elements.");
        case -6: return QStringLiteral("Number of samples must be greater than 0.");
        case -7: return QStringLiteral("Period between samples must be greater than 0 minutes.");
        default: break;
        }
    }
    // Outside the image domain, 0 and any code not matched above end here.
    return kOK;
}

std::optional<RemoteReply> MyHTTPConnection::httpResponseForMethod(const QString& method, const QString& target)
{
    // GET and HEAD get the same reply.
    Q_UNUSED(method);
    if (!m_pages.index.isLoaded())
        return std::nullopt;
    if (myController)
        myController->logRCPRequest();
    const RequestPath path = RequestPath::split(target);

    log(QStringLiteral("RCP: Serving dynamic content - request is: %1").arg(target));
    QElapsedTimer elapsed;
    elapsed.start();

    ReplyValues values;
    // These references point into the values the page is filled with, so assigning them is all it
    // takes to set the two fields.
    QString& result = values[size_t(ReplyKey::RESULT)];
    QString& description = values[size_t(ReplyKey::ERRORDESCRIPTION)];
    int code = 0;
    const TemplatePage* page = &m_pages.index;
    const QString domain = path.domain();

    // Asks the domain's processor; a domain not built yet has no reply.
    auto ask = [&](RemoteQueryProcessor* processor, const OptionalText& p1, const OptionalText& p2,
                   const OptionalText& p3) -> OptionalText {
        // Set before the call, so a missing processor, or one that leaves the code alone, counts
        // as a failure. The lambda dereferences the controller and the command, so it may run only
        // after the null check and the count check below.
        code = -2;
        return processor ? processor->processQuery(*myController, *path.command(), p1, p2, p3, code) : std::nullopt;
    };
    const bool isProcessorDomain =
        domain == u"webtag" || domain == u"discovery" || domain == u"data" || domain == u"image";

    if (!myController) {
        // Before the controller is handed over nothing can be answered.
        result = QStringLiteral("0");
        code = -2;
        description = QStringLiteral("Internal processing error.");
    } else if (isProcessorDomain) {
        if (domain == u"webtag")
            log(QStringLiteral("Processing webtag request"));
        else
            log(QStringLiteral("RCP: Processing %1 request").arg(domain));
        if (domain != u"webtag")
            page = &m_pages.discovery;
        if (path.count() < 3) {
            result = QStringLiteral("0");
            code = -1;
            description = errorDescription(domain, code, false);
        } else if (domain == u"image") {
            // An empty second or third parameter reaches the image processor as an absent one; the
            // first is passed unchanged.
            auto nonEmpty = [](const OptionalText& t) { return t && !t->isEmpty() ? t : std::nullopt; };
            const OptionalText reply = ask(m_processors.image, path.p1(), nonEmpty(path.p2()), nonEmpty(path.p3()));
            result = reply.value_or(QStringLiteral("0"));
            description = errorDescription(domain, code, reply.has_value());
        } else {
            RemoteQueryProcessor* processor = domain == u"webtag" ? m_processors.webtag
                                              : domain == u"data" ? m_processors.data
                                                                  : m_processors.discovery;
            // Each domain gets only the parameters listed here: data three, discovery two, webtag
            // none.
            OptionalText reply = domain == u"data"      ? ask(processor, path.p1(), path.p2(), path.p3())
                                 : domain == u"webtag" ? ask(processor, {}, {}, {})
                                                       : ask(processor, path.p1(), path.p2(), {});
            if (reply) {
                if (domain == u"webtag")
                    processInternationalCharacters(*reply);
                result = *reply;
            } else {
                result = QStringLiteral("0");
                // Replaces whatever code the processor set, so a specific one such as -3 gets
                // through only together with a reply.
                code = -2;
            }
            description = errorDescription(domain, code, reply.has_value());
        }
    } else if (domain == u"help") {
        log(QStringLiteral("RCP: Processing help request"));
        page = &m_pages.help;
        result = QStringLiteral("0");
        description = kOK;
    } else {
        log(QStringLiteral("RCP: Invalid request received"));
        result = QStringLiteral("0");
        code = -1;
        // The domain is the client's own text: shown, never read as HTML.
        description = QStringLiteral("Invalid domain - %1 not recognised").arg(escapeHtml(domain));
    }

    // Comes before the page is filled, as a busy answer carries no body.
    if (code == kRemoteBusy)
        return RemoteReply{{}, code, true};
    values[size_t(ReplyKey::ERROR)] = QString::number(code);
    values[size_t(ReplyKey::TIME)] = timeText();
    // Covers the work since the timer started, but not filling the page: 1500000 ns gives
    // "0.00150000".
    values[size_t(ReplyKey::PROCESS_TIME)] =
        QString::fromStdString(fmt::format("{:.8f}", double(elapsed.nsecsElapsed()) / 1e9));
    log(QStringLiteral("RCP: Finished processing."));
    // The index page is known to be loaded, as the check at the top returned otherwise.
    if (!page->isLoaded())
        page = &m_pages.index;
    return RemoteReply{page->fill(values), code};
}
