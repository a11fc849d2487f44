/*
 * Carries one HTTP GET from start to end on the worker's thread. startRequest() sends it and arms
 * two timers, and the reply's signals collect a bounded body in receivedData. The request then
 * ends by a reply, a failure or a time-out; each of these ways drops it, clears m_inProgress, sets
 * the state and reports. The subclass supplies the meaning of a reply or error through virtual
 * methods.
 */
#include "remote/uploads/HttpUploadWorker.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"

HttpUploadWorker::HttpUploadWorker(const UploadService& service, UploadHost& host, Limits limits,
                                   QList<QSslCertificate> extraCaCertificates)
    : UploadWorker(service, host), m_limits(limits), m_extraCaCertificates(std::move(extraCaCertificates))
{
}

// The reply belongs to m_network, a child object deleted only in QObject's destructor, when this
// class's members are gone; no signal may reach these slots by then.
HttpUploadWorker::~HttpUploadWorker()
{
    if (myConnection)
        myConnection->disconnect(this);
}

void HttpUploadWorker::threadMethod()
{
    // No cache: every reply comes from the service.
    m_network = new QNetworkAccessManager(this);
    m_network->setCache(nullptr);
    // Both timers must exist before the base method arms the first pass, since a request uses
    // them.
    DownloadTimer = Timers::make();
    RequestTimer = Timers::make();
    UploadWorker::threadMethod();
}

bool HttpUploadWorker::startRequest(const QUrl& url)
{
    QNetworkReply* reply = nullptr;
    if (m_network) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        if (!m_extraCaCertificates.isEmpty() && url.scheme().toLower() == QLatin1String("https")) {
            // sslConfiguration() returns a copy, so the extended one has to be set back on the
            // request.
            QSslConfiguration ssl = request.sslConfiguration();
            ssl.addCaCertificates(m_extraCaCertificates);
            request.setSslConfiguration(ssl);
        }
        receivedData.clear();
        reply = m_network->get(request);
    }
    if (!reply) {
        m_inProgress = false;
        setState(UploadState::NoConnection);
        report(0, AverageTime.load());
        return false;
    }
    // Qt reads no further ahead than this; the services' replies are short.
    reply->setReadBufferSize(128);
    myConnection = reply;
    connect(reply, &QNetworkReply::readyRead, this, &HttpUploadWorker::replyReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpUploadWorker::restartIdleTimer);
    connect(reply, &QNetworkReply::finished, this, &HttpUploadWorker::replyFinished);
    // This timer covers the whole request, the idle one each silence. With the default limits a
    // reply that brings a byte every 5 s never trips the 9 s timer and ends here after 60 s.
    DownloadTimer->start(m_limits.serviceTimeout, false, [this] { serviceTimedOut(); });
    restartIdleTimer();
    SentTime.store(Clock::current().now());
    m_inProgress = true;
    sent_packets.fetch_add(1);
    return true;
}

void HttpUploadWorker::restartIdleTimer()
{
    RequestTimer->start(m_limits.idleTimeout, false, [this] { idleTimedOut(); });
}

void HttpUploadWorker::replyReadyRead()
{
    QNetworkReply* reply = myConnection.data();
    // A signal from a reply that was dropped or replaced is ignored.
    if (!reply || sender() != reply)
        return;
    restartIdleTimer();
    readBounded(*reply, receivedData, m_limits.maxReplyBytes);
    // Ends the request at once, without waiting for the rest; dropRequest() aborts it.
    if (receivedData.size() >= m_limits.maxReplyBytes)
        finishWithReply(m_limits.tooLongState);
}

void HttpUploadWorker::replyFinished()
{
    QNetworkReply* reply = myConnection.data();
    if (!reply || sender() != reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    if (!isHttpResponse(error)) {
        // The error's text holds the whole address: only its code is logged.
        SL_DIAG(QStringLiteral("%1: request failed with network error %2").arg(m_service.name()).arg(int(error)));
        finishWithFailure(error);
        return;
    }
    // Takes in what arrived since the last readyRead.
    readBounded(*reply, receivedData, m_limits.maxReplyBytes);
    finishWithReply(replyState(receivedData));
}

// Also empties receivedData, so the reply's state must be worked out before this call.
void HttpUploadWorker::dropRequest()
{
    DownloadTimer->stop();
    RequestTimer->stop();
    abandon(myConnection);
    receivedData.clear();
}

void HttpUploadWorker::finishWithReply(UploadRunState state)
{
    setState(state);
    // Runs before report(), so counts changed by the service are in the same report.
    replyEnded(state);
    dropRequest();
    m_inProgress = false;
    addFlightTime();
    report(SentTime.load(), AverageTime.load());
}

// Unlike a reply, a failure drops the request before the service's hook runs, adds no flight time
// and reports a time of 0.
void HttpUploadWorker::finishWithFailure(QNetworkReply::NetworkError error)
{
    dropRequest();
    m_inProgress = false;
    const UploadRunState state = failureState(error);
    setState(state);
    requestFailed(state, error);
    report(0, AverageTime.load());
}

void HttpUploadWorker::serviceTimedOut()
{
    if (!m_inProgress)
        return;
    dropRequest();
    m_inProgress = false;
    setState(UploadState::NoReply);
    // The full wait counts toward the average time, as a reply's does.
    addFlightTime();
    requestUnanswered();
    report(SentTime.load(), AverageTime.load());
}

void HttpUploadWorker::idleTimedOut()
{
    if (!m_inProgress)
        return;
    SL_DIAG(QStringLiteral("%1: request timed out").arg(m_service.name()));
    // Silence on the line is a failed connection, never a missing network.
    finishWithFailure(QNetworkReply::TimeoutError);
}
