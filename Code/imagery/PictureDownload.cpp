/*
 * Fetches one address into memory and sorts the way it ended into an outcome. The reply's signals
 * and two timers run inside a local event loop; whichever of them finds a limit broken records the
 * reason and aborts the reply, which ends the loop. After the loop the recorded reason is looked
 * at before the reply's own error, because an abort also leaves an error on the reply. The network
 * manager is kept between calls, so calls on one object must stay on one thread.
 */
#include "imagery/PictureDownload.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool httpScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

PictureDownload::PictureDownload(Limits limits) : m_limits(limits) {}

PictureDownload::~PictureDownload() = default;

bool PictureDownload::allowedAddress(const QUrl& url)
{
    // QUrl also accepts relative addresses, which have no scheme, so the scheme and the host are
    // tested as well as validity.
    return url.isValid() && httpScheme(url.scheme().toLower()) && !url.host().isEmpty();
}

QString PictureDownload::forLog(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Decodes the whole picture, not just its header, so a truncated or damaged body can be found out;
// the allocation limit stops a small file that would unpack into a huge image.
bool PictureDownload::isPicture(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeLimitMiB);
    return !reader.read().isNull();
}

PictureDownload::Result PictureDownload::download(const QUrl& url)
{
    Result result;
    if (!allowedAddress(url)) {
        result.outcome = Outcome::Refused;
        result.error = QStringLiteral("not an http or https address: %1").arg(forLog(url));
        return result;
    }
    // Made on the first download, not in the constructor, so that it belongs to the thread that
    // downloads.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(url);
    // Qt follows redirects and refuses https to http; every hop is checked
    // again here before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(0);  // our own idle timer below

    QNetworkReply* reply = m_network->get(request);
    // Qt holds back reading from the network when this much is waiting, so the unread part stays
    // bounded while take counts the body against the cap.
    reply->setReadBufferSize(1024 * 1024);
    QEventLoop loop;
    QTimer idle, deadline;
    idle.setSingleShot(true);
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // Follows the current hop, not the first address: after http to https, a further step to http
    // is refused too.
    bool https = url.scheme().toLower() == QLatin1String("https");
    QByteArray body;
    Outcome cut = Outcome::Ok;  // why we aborted, when we did

    // The first reason wins. It is recorded before the abort because abort emits finished, and
    // whatever runs after that must already see why the transfer ended.
    auto stop = [&](Outcome why, const QString& error) {
        if (cut != Outcome::Ok)
            return;
        cut = why;
        result.error = error;
        reply->abort();
    };
    // Moves what has arrived into the body and restarts the idle timer. With a cap of 100 and 90
    // bytes held, 10 more are accepted; an 11th waiting byte ends the download as too large.
    auto take = [&] {
        idle.start(m_limits.transferTimeoutMs);
        const qint64 room = m_limits.cap - body.size();
        if (reply->bytesAvailable() > room) {
            body.append(reply->read(room));
            stop(Outcome::TooLarge, QStringLiteral("larger than %1 bytes: %2").arg(m_limits.cap).arg(forLog(url)));
            return;
        }
        body.append(reply->readAll());
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        const bool safe = allowedAddress(target) && !(https && target.scheme().toLower() == QLatin1String("http"));
        if (!safe) {
            stop(Outcome::Refused, QStringLiteral("redirect to a less safe address refused: %1").arg(forLog(target)));
            return;
        }
        https = target.scheme().toLower() == QLatin1String("https");
        idle.start(m_limits.transferTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        idle.start(m_limits.transferTimeoutMs);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Gives up early when the server declares too long a body. A missing length passes here,
        // and take does the counting.
        if (length.isValid() && length.toLongLong() > m_limits.cap)
            stop(Outcome::TooLarge, QStringLiteral("larger than %1 bytes: %2").arg(m_limits.cap).arg(forLog(url)));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        stop(Outcome::TimedOut, QStringLiteral("nothing received for %1 ms: %2")
                                    .arg(m_limits.transferTimeoutMs).arg(forLog(url)));
    });
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        stop(Outcome::TimedOut, QStringLiteral("not complete after %1 ms: %2").arg(m_limits.deadlineMs).arg(forLog(url)));
    });
    // The idle timer is restarted by each sign of progress; the deadline is started once, so a
    // slow trickle of bytes cannot keep the transfer going past it.
    idle.start(m_limits.transferTimeoutMs);
    deadline.start(m_limits.deadlineMs);
    // A reply that has already finished will not emit finished again, and the loop would then have
    // nothing but the timers to end it.
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    deadline.stop();
    // The thread's loops end early when the thread is asked to quit.
    if (!reply->isFinished())
        stop(Outcome::Failed, QStringLiteral("stopped before the end: %1").arg(forLog(url)));
    // Collects bytes that came without a last readyRead. This can still pass the cap, so the cut
    // is tested again below.
    if (cut == Outcome::Ok && reply->error() == QNetworkReply::NoError)
        take();

    if (cut != Outcome::Ok) {
        result.outcome = cut;
    } else if (reply->error() == QNetworkReply::InsecureRedirectError
               || reply->error() == QNetworkReply::ProtocolUnknownError) {
        // Qt's own refusal of a redirect to a less safe or unknown scheme.
        result.outcome = Outcome::Refused;
        result.error = QStringLiteral("redirect to a less safe address refused: %1").arg(forLog(url));
    } else if (reply->error() != QNetworkReply::NoError) {
        result.outcome = Outcome::Failed;
        // Qt's error text may repeat the address whole.
        result.error = QStringLiteral("error %1 (HTTP %2): %3")
                           .arg(int(reply->error()))
                           .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                           .arg(forLog(url));
    } else {
        result.outcome = Outcome::Ok;
        result.data = std::move(body);
    }
    // The slots hold references to local variables of this call, while the reply lives on until
    // its deferred deletion; no signal may reach them after the return.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    // The reply goes with the loop's next turn; a worker thread's own loop
    // runs it, and so does the next download.
    return result;
}
