#pragma once
// One FTP upload worker: a queue of files to publish, scanned on the worker's
// own thread a second after a file is queued to an idle worker and every
// second while files wait (an empty queue sets no timer). Each scan takes up
// to 30 queued files of one account and sends them in one run of the system's
// curl tool (two transfers at a time over two logins; one after a failed
// run), retries a failed batch twice, then drops it, and measures the
// throughput of each cycle to set the time limit of the next run.
//
// The account reaches curl through its standard input ("-K -"): the password
// is never on a command line, and never logged.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/WorkerThread.h"

class TimeBaseTimer;

// A worker's status, set by each curl run.
enum FTPStatus : int {
    kFTPIdle = 0,
    kFTPUploading = 1,
    kFTPError = 2,
    kFTPNetworkDown = 3,
    kFTPLoginError = 4,
    kFTPHostNotResolved = 5,
    kFTPCannotConnect = 6,
    kFTPNoReply = 7,
    kFTPTimedOut = 8,
    kFTPNoSuchWorker = 9,  // from the controller only
};

// What a worker needs from the rest of the program. Methods are called on
// the worker's thread; each default body means "not available".
class FTPHost
{
public:
    virtual ~FTPHost() = default;
    // The FTP password of the custom web pages account (kind 1) or of the
    // simple web site account (kind 2); none when the keychain has none.
    virtual std::optional<QString> password(int kind) const
    {
        Q_UNUSED(kind);
        return std::nullopt;
    }
    // The simple web site folder (SimpleWebGen::getWebPath); empty: none.
    virtual QString simpleWebPath() const { return {}; }
    // The controller's FTP failure flag (handed over, never waited for).
    virtual void setFTPFail(bool failed) const { Q_UNUSED(failed); }
    // Queues a mail; true when accepted.
    virtual bool sendEmail(const QString& subject, const QString& body, const QString& address) const
    {
        Q_UNUSED(subject);
        Q_UNUSED(body);
        Q_UNUSED(address);
        return false;
    }
};

class FTPThread : public Worker
{
    Q_OBJECT
public:
    static constexpr int kMaxQueue = 120;
    static constexpr int kBatchSize = 30;
    // The time limit of one run, in seconds: before any measurement, and the
    // bounds of the measured limit.
    static constexpr qint64 kFirstLimit = 2400;
    static constexpr qint64 kMinimumLimit = 300;
    static constexpr qint64 kMaximumLimit = 7200;
    // The Weather Underground webcam upload server.
    static constexpr const char* kWundergroundWebcamServer = "ftp://webcam.wunderground.com/";

    struct Entry
    {
        QString path;
        int kind = 0;
    };

    FTPThread();
    ~FTPThread() override;

    // Keeps the host and the worker number (0 or 1) and empties the queue.
    // Takes the host (null: one without sources).
    void setup(std::unique_ptr<FTPHost> host, int which);

    // ---- From the main thread (any thread is safe).
    // Queues one file; a full queue drops it and notes the overload.
    void add(const QString& path, int kind);
    int status() const { return m_status.load(); }
    int queueSize() const;
    quint64 bytesSent() const { return bytes_sent.load(); }
    bool overdriven() const { return m_overdriven.load(); }
    void stop() override { m_stop = true; }
    void run() override { m_stop = false; }

    // ---- On the worker's thread.
    void doProcessing();
    // One curl run for a batch; true on success.
    bool DoUploadArray(const QString& url, const QString& localFolder, const QStringList& paths, qint64 size,
                       const QString& user, const QString& password);
    // The time limit of a run (seconds) as text.
    QString getUploadTimeStringWithSize(qint64 bytes) const;

    // Tests: the queue, the scan's re-arm interval (seconds, 0 when none),
    // the tool to run, and the measured throughput.
    std::vector<Entry> queue() const;
    double runTimerInterval() const;
    void setCurlPath(const QString& path) { m_curlPath = path; }
    void setAverageBps(qint64 bps) { average_Bps = bps; }
    // The arguments of the last run and the configuration it read (without
    // the account line).
    QStringList lastArguments() const { return m_lastArguments; }

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    struct Batch
    {
        int kind = 0;
        QStringList paths;
        std::vector<qint64> positions;
    };
    void sendLogMessage(const QString& text);
    void armRunTimer(double seconds);
    Batch takeBatch();
    void removeBatch(const Batch& batch);
    void removeKind(int kind);
    void reportOverload();
    bool quitting() const;

    std::unique_ptr<FTPHost> m_host = std::make_unique<FTPHost>();
    std::unique_ptr<TimeBaseTimer> RunTimer;
    QString m_curlPath;
    QStringList m_lastArguments;

    mutable QMutex m_lock;  // the queue
    std::vector<Entry> myUploadArray;

    qint64 error_count = 0;
    bool uploading = false;
    double StartTime = 0;
    qint64 total_bytes_sent = 0;
    std::atomic<bool> m_overdriven{false};
    int which_thread_am_i = 0;
    std::atomic<bool> can_run{true};
    double last_error_time = 0;
    double last_email_time = 0;
    std::atomic<int> m_status{kFTPIdle};
    std::atomic<quint64> bytes_sent{0};
    qint64 average_Bps = 0;
    std::atomic<bool> m_stop{false};
    bool m_oneConnection = false;  // a run failed: no second connection
};
