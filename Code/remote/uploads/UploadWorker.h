#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <memory>

#include "platform/Timers.h"
#include "platform/WorkerThread.h"
#include "remote/uploads/UploadHost.h"
#include "remote/uploads/UploadService.h"

// What the three upload workers share: each is a worker on its own thread
// whose passes run on a one-shot timer, behind a gate (`thread_stop`) that the
// controller opens after the first stored sample and closes while the
// weather processes are paused. Once the gate is open the state counts up to
// the service's limit, one pass a second, before the service starts work.
//
// A service's worker derives from it and does its work in runPass(); it
// reports through report(), which hands the state and counters to the
// controller. The loop's figures come from the service (UploadService).
class UploadWorker : public Worker
{
    Q_OBJECT
public:
    // `host` is owned by the caller and outlives the worker.
    UploadWorker(const UploadService& service, UploadHost& host);
    ~UploadWorker() override;

    // Opens (true) or closes the gate. Any thread.
    void setRunState(bool running) override;
    // Closes the gate of a worker that is being replaced. Any thread.
    void emergencyStop() override;
    // The user's start (1), stop (0) and upload-now (2). Main thread.
    void SetRunState(int state) override;
    // Replaces the pending pass by one 0.2 s later. Any thread.
    void forceUpdate();

    uint64_t sentPackets() const { return sent_packets.load(); }
    // Uploads the service acknowledged (the name is historical).
    uint64_t badPackets() const { return bad_packets.load(); }
    UploadRunState currentState() const { return current_state.load(); }
    const UploadService& service() const { return m_service; }
    bool isGateOpen() const { return !thread_stop.load(); }
    // The service's switch (its enable setting) as the last change to it
    // left it; kept, not read on each pass. Any thread.
    bool enabled() const { return m_enabled->load(); }
    // A pass is armed (the worker's thread only).
    bool passPending() const;

    // The shortest and longest interval between passes, in seconds.
    static constexpr double kMinimumInterval = 1.0;
    static constexpr double kMaximumInterval = 86400.0;
    static double boundedInterval(double seconds);

    // The certificates named by SKYLOOM_EXTRA_CA_FILE (PEM), trusted besides
    // the system's for the services' HTTPS requests; none when unset.
    static QList<QSslCertificate> extraCaCertificatesFromEnvironment();

protected:
    void threadMethod() override;
    // One pass: the gate, the exchange in progress, the countdown, then
    // runPass(), then the next pass thread_wait seconds later unless
    // runPass() armed it.
    void doProcessing();

    // True while an exchange is on its way; the pass then only re-arms.
    virtual bool exchangeInProgress() const { return false; }
    virtual double inProgressRetrySeconds() const { return thread_wait; }
    // The service's own pass after the countdown; returns true when it armed
    // the next pass itself.
    virtual bool runPass() = 0;
    // SetRunState's service-specific extra (CWOP: an immediate pass on 1).
    virtual void runStateChanged(int state) { Q_UNUSED(state); }

    void setState(UploadRunState state) { current_state.store(state); }
    // Reports the state and counters to the controller.
    void report(double timeSent, double averageTime, const QString& url = QString()) const;
    // Adds the flight time of the request that just ended (a reply or the
    // service's time-out) and updates the average.
    void addFlightTime();
    void armNextPass(double seconds);
    // Ends the passes until wake(): the gate is closed or the service off.
    void park();
    // Arms the next pass of a parked worker. Any thread.
    void wake();
    // Fresh: the sample holds the driver's current data, younger than
    // freshSeconds.
    bool sampleIsFresh(const WeatherSample& sample) const;
    // Whether an upload has a reading to send (`carriesReading`, the
    // service's own test of the sample). Without one nothing is sent, the
    // state is DataError and the user log says so, headed by `service`, once
    // until a reading comes back. The worker's thread.
    bool readingToSend(bool carriesReading, const QString& service);
    // A state that stops uploads until the user starts the service again.
    static bool blocksUploads(UploadRunState state);
    void sendHelloMessage();
    void sendThreadAliveMessage();

    // A reply that carries an HTTP response (whatever its status), as
    // opposed to a request that failed before or while talking to the server.
    static bool isHttpResponse(QNetworkReply::NetworkError error);
    // Reads what the reply holds into `into`, never beyond `maxBytes` in all.
    static void readBounded(QNetworkReply& reply, QByteArray& into, qint64 maxBytes);
    // Stops listening to the request on its way, aborts it and lets it go.
    void abandon(QPointer<QNetworkReply>& reply);

    const UploadService& m_service;
    const UploadWorkerConfig m_config;
    UploadHost& m_host;
    // Shared with the refresh that follows the switch's settings group, so a
    // change announced while the worker is being destroyed still has it.
    const std::shared_ptr<std::atomic<bool>> m_enabled;

    std::unique_ptr<TimeBaseTimer> StartTimer;
    std::unique_ptr<TimeBaseTimer> RunTimer;
    std::unique_ptr<TimeBaseTimer> AliveTimer;

    std::atomic<UploadRunState> current_state{0};
    std::atomic<uint64_t> sent_packets{0};
    std::atomic<uint64_t> bad_packets{0};
    std::atomic<uint64_t> bytes_sent{0};
    uint64_t data_sent_length = 0;
    double thread_wait = 1.0;
    bool m_parked = false;  // the worker's thread only
    bool m_saidNoReading = false;  // the worker's thread only
    std::atomic<bool> thread_stop{true};
    std::atomic<double> SentTime{0};
    double CumulativeFlightTime = 0;
    std::atomic<double> AverageTime{0};
};
