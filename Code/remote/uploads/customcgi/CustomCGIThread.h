#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>

#include <memory>

#include "remote/uploads/customcgi/CustomCGIRequest.h"
#include "remote/uploads/UploadWorker.h"

class QNetworkAccessManager;

// Sends the station's observations to the user's own address (http or
// https), one GET per upload every few seconds, with the day's highs and lows
// once the day's statistics exist. A reply with "OK" as a word of its own
// counts as accepted. Network work runs on the worker's own thread; the day's
// highs and lows are computed on the main thread and handed over whole.
class CustomCGIThread : public UploadWorker
{
    Q_OBJECT
public:
    static constexpr int kCountdownLimit = 30;
    static constexpr double kServiceTimeout = 12.0;
    static constexpr double kRequestIdleTimeout = 9.0;

    // `extraCaCertificates` are trusted besides the system's for https.
    // `host` is owned by the caller and outlives the worker.
    explicit CustomCGIThread(UploadHost& host, QList<QSslCertificate> extraCaCertificates = {});
    // The service in the list of upload services.
    static const UploadService& uploadService();
    ~CustomCGIThread() override;

    // Recomputes the day's highs and lows from the statistics service. Main
    // thread, after every stored sample.
    void updateDailyHiLows();
    // The 22 pieces of the day's highs and lows as the next request carries
    // them; empty before they were first computed.
    QByteArray dailyHiLows() const;

    // The state of a request that failed without a reply: 730 host not
    // found, 731 refused or not an address for HTTP, 800 no network, 700 any
    // other; `takeBackLength` tells whether the request counts as not sent.
    static UploadRunState connectionErrorState(QNetworkReply::NetworkError error, bool* takeBackLength);

protected:
    void threadMethod() override;
    bool exchangeInProgress() const override { return download_in_progress; }
    bool runPass() override;

private:
    void doUpload();
    void replyReadyRead();
    void replyFinished();
    void downloadTimedOut();
    void requestIdleTimedOut();
    void finishWithReply(UploadRunState state);
    void finishWithConnectionError(UploadRunState state, bool takeBackLength);
    void dropRequest();

    const QList<QSslCertificate> m_extraCaCertificates;
    QNetworkAccessManager* m_network = nullptr;  // made on the worker's thread

    WeatherSample m_sample;
    bool download_in_progress = false;
    QPointer<QNetworkReply> myConnection;
    QByteArray receivedData;
    std::unique_ptr<TimeBaseTimer> DownloadTimer;
    std::unique_ptr<TimeBaseTimer> RequestTimer;

    // The day's highs and lows: one immutable set, replaced whole.
    mutable QMutex m_dailyLock;
    std::shared_ptr<const QByteArray> m_daily;
};
