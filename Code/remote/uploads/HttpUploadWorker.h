#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <memory>

#include "remote/uploads/UploadWorker.h"

class QNetworkAccessManager;

// An upload worker whose upload is one HTTP GET: the request on its way, its
// two time-outs and the bounded reading of the reply are kept here; the
// service says what a reply or a failure means and does its own counting.
// Everything runs on the worker's thread.
class HttpUploadWorker : public UploadWorker
{
    Q_OBJECT
public:
    struct Limits
    {
        double serviceTimeout = 60.0;     // no full reply by then: NoReply
        double idleTimeout = 9.0;         // no byte for this long: a connection failure
        qint64 maxReplyBytes = 1024;      // the reply is not read beyond this
        UploadRunState tooLongState = UploadState::OtherError;  // a reply that reaches the limit
    };

    // `host` is owned by the caller and outlives the worker;
    // `extraCaCertificates` are trusted besides the system's for https.
    HttpUploadWorker(const UploadService& service, UploadHost& host, Limits limits,
                     QList<QSslCertificate> extraCaCertificates);
    ~HttpUploadWorker() override;

protected:
    void threadMethod() override;
    bool exchangeInProgress() const override { return m_inProgress; }

    // The network is there (made when the worker's thread starts).
    bool hasNetwork() const { return m_network != nullptr; }
    // Sends the GET of `url` and counts it sent; on false no request could be
    // made: the state is NoConnection and it has been reported.
    bool startRequest(const QUrl& url);

    // The service's side of the end of a request. The state is set when
    // replyEnded() and requestFailed() run, and reported after them.
    virtual UploadRunState replyState(const QByteArray& body) const = 0;
    virtual UploadRunState failureState(QNetworkReply::NetworkError error) const = 0;
    virtual void replyEnded(UploadRunState state) { Q_UNUSED(state); }
    virtual void requestFailed(UploadRunState state, QNetworkReply::NetworkError error)
    {
        Q_UNUSED(state);
        Q_UNUSED(error);
    }
    // The service's time-out passed without a full reply.
    virtual void requestUnanswered() {}

    void setInProgress(bool inProgress) { m_inProgress = inProgress; }

private:
    void replyReadyRead();
    void replyFinished();
    void serviceTimedOut();
    void idleTimedOut();
    void restartIdleTimer();
    void finishWithReply(UploadRunState state);
    void finishWithFailure(QNetworkReply::NetworkError error);
    void dropRequest();

    const Limits m_limits;
    const QList<QSslCertificate> m_extraCaCertificates;
    QNetworkAccessManager* m_network = nullptr;  // made on the worker's thread
    bool m_inProgress = false;
    QPointer<QNetworkReply> myConnection;
    QByteArray receivedData;
    std::unique_ptr<TimeBaseTimer> DownloadTimer;
    std::unique_ptr<TimeBaseTimer> RequestTimer;
};
