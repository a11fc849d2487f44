#pragma once
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "remote/uploads/HttpUploadWorker.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"

// Sends the station's observations to Weather Underground: one HTTPS GET per
// upload, every few minutes or every few seconds in real-time mode, and after
// a gap the stored minute of every 5-minute slot since the last accepted
// upload (catch-up). All network work runs on the worker's own thread.
class WundergroundUpdateThread : public HttpUploadWorker
{
    Q_OBJECT
public:
    struct Endpoints
    {
        QUrl normal;    // the station update address (https)
        QUrl realTime;  // the real-time update address (https)
        // Trusted besides the system's certificates.
        QList<QSslCertificate> extraCaCertificates;
    };

    // The service's own addresses, or those of SKYLOOM_WU_URL and
    // SKYLOOM_WU_RT_URL when set to https addresses, with the certificates of
    // SKYLOOM_EXTRA_CA_FILE.
    static Endpoints endpointsFromEnvironment();

    // The keychain account of the station password.
    static constexpr const char* kPasswordAccount = "Skyloom Wunderground Password";
    // Moves a password still kept in the older plain setting into the
    // keychain and clears the setting. Any thread; may wait for the keyring.
    static void movePasswordToKeychain();

    // The service's own time-out of a request, and the idle time-out of the
    // request itself (no byte for this long ends it as a connection failure).
    static constexpr double kServiceTimeout = 60.0;
    static constexpr double kRequestIdleTimeout = 9.0;
    static constexpr int kCountdownLimit = 29;
    static constexpr int kCatchUpSlotSeconds = 300;
    static constexpr double kCatchUpAfterSeconds = 1920;

    // `host` is owned by the caller and outlives the worker.
    WundergroundUpdateThread(UploadHost& host, Endpoints endpoints);
    ~WundergroundUpdateThread() override;

    // The service in the list of upload services.
    static const UploadService& uploadService();

    // The last-upload file.
    static QString lastUploadFolder();
    static QString lastUploadFile();

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;
    double inProgressRetrySeconds() const override { return 1.0; }
    bool runPass() override;
    UploadRunState replyState(const QByteArray& body) const override;
    UploadRunState failureState(QNetworkReply::NetworkError error) const override;
    void replyEnded(UploadRunState state) override;
    void requestFailed(UploadRunState state, QNetworkReply::NetworkError error) override;

private:
    // One catch-up step; true when catch-up is on and the step ran.
    bool handleHistoricalUpload();
    double getLastUploadDate();
    void setLastUploadDate();
    bool makeLastUploadFolder();
    void doUpload(bool realTime, const WeatherSample& sample, double date);
    QString readPassword() const;

    void logCatchUpOutcome(UploadRunState state);
    bool sendLogMessage(const QString& text);

    const Endpoints m_endpoints;

    WeatherSample m_liveSample;
    WeatherSample m_historicalSample;
    bool doingHistorical = false;
    double historicalUploadDate = 0;  // seconds since 1970; 0: not set
};
