#pragma once
#include <QByteArray>
#include <QPointer>
#include <QString>

#include <atomic>
#include <random>

#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/UploadWorker.h"

class QTcpSocket;

// Sends the station's observations to the Citizen Weather Observer Program:
// every few minutes one APRS weather report, through the first of five
// APRS-IS servers that takes it. The exchange runs asynchronously on the
// worker's thread with a time limit on each step (connect, login, report),
// so a server that never answers costs at most those limits and the alive
// messages go on meanwhile; a failed step moves on to the next server.
class CWOPUpdateThread : public UploadWorker
{
    Q_OBJECT
public:
    static constexpr int kCountdownLimit = 31;
    static constexpr int kServers = 5;
    // Limit of each step of the exchange with one server, in seconds.
    static constexpr double kStepLimit = 10.0;
    // The pauses of the exchange: before the login, after it, after the report.
    static constexpr double kPauseBeforeLogin = 0.5;
    static constexpr double kPauseAfterLogin = 2.0;
    static constexpr double kPauseAfterReport = 2.0;
    // The interval between uploads is never shorter than this (minutes).
    static constexpr double kMinimumMinutes = 5.0;
    static constexpr double kRetryAfterFailure = 30.0;
    // A report or host name longer than this is not sent.
    static constexpr int kMaxHostLength = 98;

    // The keychain account of the passcode.
    static constexpr const char* kPasscodeAccount = "Skyloom CWOP Passcode";
    // Moves a passcode still kept in the older plain setting (`CWOPPassword`)
    // into the keychain and removes the setting. Any thread; may wait for
    // the keyring.
    static void movePasscodeToKeychain();
    // The passcode: the keychain's, or the setting's while it is not moved.
    static QString readPasscode();
    // Stores the passcode in the keychain; false when the keychain refused.
    static bool writePasscode(const QString& passcode);

    // WXNOW.txt in the web work folder.
    static QString wxnowFile();

    // `host` is owned by the caller and outlives the worker.
    explicit CWOPUpdateThread(UploadHost& host);
    // The service in the list of upload services.
    static const UploadService& uploadService();
    ~CWOPUpdateThread() override;

    uint64_t acks() const { return badPackets(); }

protected:
    void threadMethod() override;
    bool exchangeInProgress() const override { return m_exchange.active; }
    double inProgressRetrySeconds() const override { return 1.0; }
    bool runPass() override;
    void runStateChanged(int state) override;

private:
    enum class Step { Idle, Connecting, PauseBeforeLogin, Login, PauseAfterLogin, Report, PauseAfterReport };

    double jitteredInterval();
    // Builds the report; starts the exchange and answers true when it is to
    // be sent.
    bool doUpload();
    void saveTextFile(const QByteArray& report);
    void finishPass();
    bool sendLogMessage(const QString& text);

    // The exchange with the servers.
    void sendCWOP(const QByteArray& login, const QByteArray& report);
    void tryNextServer();
    void serverFailed(const QString& logLine);
    void stepTimedOut();
    void socketConnected();
    void socketError();
    void bytesWritten();
    void writeLine(const QByteArray& line, Step step);
    void dropSocket();
    void exchangeEnded(UploadRunState state);

    WeatherSample m_sample;
    std::unique_ptr<TimeBaseTimer> StepTimer;
    std::unique_ptr<TimeBaseTimer> PauseTimer;
    std::mt19937 m_random;

    struct Exchange
    {
        bool active = false;
        int server = 0;  // 1 to 5 while trying
        QString host;
        QByteArray login;
        QByteArray report;
        Step step = Step::Idle;
    } m_exchange;
    QPointer<QTcpSocket> sockfd;
};
