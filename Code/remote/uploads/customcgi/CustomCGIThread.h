#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QSslCertificate>

#include <memory>

#include "remote/uploads/HttpUploadWorker.h"
#include "remote/uploads/customcgi/CustomCGIRequest.h"

// Sends the station's observations to the user's own address (http or
// https), one GET per upload every few seconds, with the day's highs and lows
// once the day's statistics exist. A reply with "OK" as a word of its own
// counts as accepted. Network work runs on the worker's own thread; the day's
// highs and lows are computed on the main thread and handed over whole.
class CustomCGIThread : public HttpUploadWorker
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
    bool runPass() override;
    UploadRunState replyState(const QByteArray& body) const override;
    UploadRunState failureState(QNetworkReply::NetworkError error) const override;
    void replyEnded(UploadRunState state) override;
    void requestFailed(UploadRunState state, QNetworkReply::NetworkError error) override;
    void requestUnanswered() override;

private:
    void doUpload();
    // Takes the request's length back off the bytes sent.
    void takeBackLength();

    WeatherSample m_sample;

    // The day's highs and lows: one immutable set, replaced whole.
    mutable QMutex m_dailyLock;
    std::shared_ptr<const QByteArray> m_daily;
};
