/*
 * Moves queued files to an FTP server in batches, one blocking curl process at a time. Other
 * threads append through add(); the scan, doProcessing(), copies a batch of one kind out of the
 * queue, finds the folder and account for that kind, runs DoUploadArray() and takes the batch off
 * the queue once it is sent or given up. A scan ends by arming RunTimer for the next one or, on an
 * empty queue, by stopping it until add() arms it again. The queue is shared under m_lock, while
 * the timer and the figures of the upload cycle are used on the worker's thread without a lock.
 */
#include "publishing/FTPThread.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "publishing/CurlUpload.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {

// A setting that holds a value; none when it is missing altogether (an empty
// text is a value).
std::optional<QString> present(const SettingKey& s)
{
    const QVariant v = s.value();
    if (!v.isValid())
        return std::nullopt;
    return Defaults::toText(v);
}

// A file that has vanished counts as 0 bytes, so the sums for the time limit and the throughput
// still work.
qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

const char* const kOverloadText =
    "***FTP ERROR 1000*** Files are being generated faster than they can be uploaded - this may be a temporary "
    "problem. If the problem doesn't cure itself, slow down the web page update rate.";

} // namespace

FTPThread::FTPThread() : m_curlPath(QString::fromLatin1(CurlUpload::kCurlPath)) {}

// Defined here because the header only declares TimeBaseTimer, and the unique_ptr needs the
// complete type to delete it.
FTPThread::~FTPThread() = default;

void FTPThread::setup(std::unique_ptr<FTPHost> host, int which)
{
    // A null host is replaced by the base class, so the scan can call m_host without checking it.
    m_host = host ? std::move(host) : std::make_unique<FTPHost>();
    which_thread_am_i = which;
    QMutexLocker lock(&m_lock);
    myUploadArray.clear();
}

// ---------------------------------------------------------------------------
// Queueing (main thread)

void FTPThread::add(const QString& path, int kind)
{
    // The lock is held to the end of the method and QMutex is not recursive, so nothing called
    // from here may take m_lock, queueSize() and queue() included.
    QMutexLocker lock(&m_lock);
    if (!can_run) {
        const double now = Clock::current().now();
        // Logs the missing tool at most once in 900 seconds, however many files are refused
        // meanwhile.
        if (now - last_error_time > 900) {
            last_error_time = now;
            sendLogMessage(QStringLiteral("***ERROR***FTP is not available because Skyloom could not find cURL on "
                                          "your system. Please contact Ostrel for assistance."));
        }
        return;
    }
    if (m_stop)
        return;
    if (int(myUploadArray.size()) >= kMaxQueue) {
        // Only sets a flag; the worker logs and mails the overload in reportOverload() at its next
        // scan.
        m_overdriven = true;
        return;
    }
    myUploadArray.push_back({path, kind});
    // An idle worker scans a second later, so that the files of one run
    // still go up together; a pending scan or retry keeps its time.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!RunTimer || !RunTimer->isActive())
                armRunTimer(1);
        },
        Qt::QueuedConnection);
}

int FTPThread::queueSize() const
{
    QMutexLocker lock(&m_lock);
    return int(myUploadArray.size());
}

// Returns a copy, so the caller can walk it while the queue changes.
std::vector<FTPThread::Entry> FTPThread::queue() const
{
    QMutexLocker lock(&m_lock);
    return myUploadArray;
}

// ---------------------------------------------------------------------------
// The thread

void FTPThread::threadMethod()
{
    can_run = true;
    // The first scan comes after 15 seconds. Files queued before then find the timer active and do
    // not bring it forward.
    armRunTimer(15);
    sendToController(kFTPThreadHello + which_thread_am_i);
    if (!QFileInfo(m_curlPath).isExecutable()) {
        // From here on add() refuses every file, so the queue no longer grows.
        can_run = false;
        sendLogMessage(QStringLiteral("***ERROR*** Could not find cURL on your system - FTP WILL NOT BE AVAILABLE. "
                                      "Please contact Ostrel for advice."));
    }
}

// Port messages are ignored; files arrive through add() and its queued call instead.
void FTPThread::handlePortMessage(const PortMessage& message)
{
    Q_UNUSED(message);
}

// Stopping before starting replaces a pending scan, so there is never more than one waiting. The
// timer is made on first use, which is why this is called on the worker's thread and add() posts
// its call there.
void FTPThread::armRunTimer(double seconds)
{
    if (!RunTimer)
        RunTimer = Timers::make();
    RunTimer->stop();
    RunTimer->start(seconds, false, [this] { doProcessing(); });
}

double FTPThread::runTimerInterval() const
{
    return RunTimer && RunTimer->isActive() ? RunTimer->interval() : 0.0;
}

// No port at all does not count as quitting, so an upload can also run before the worker has one;
// only a port that exists and has been closed ends it.
bool FTPThread::quitting() const
{
    const PortRef own = port();
    return !own.isNull() && !own.isOpen();
}

void FTPThread::sendLogMessage(const QString& text)
{
    if (!Settings::FTPLog.get())
        return;
    const char* prefix = which_thread_am_i == 0 ? "FTP: " : which_thread_am_i == 1 ? "Aux. FTP: " : "Unknown FTP thread: ";
    UserLog::post(QString::fromLatin1(prefix) + text);
}

// ---------------------------------------------------------------------------
// The scan

void FTPThread::reportOverload()
{
    if (!m_overdriven)
        return;
    const QString text = Strings::get(QString::fromLatin1(kOverloadText));
    sendLogMessage(text);
    const double now = Clock::current().now();
    // At most one mail in 14400 seconds (four hours), though the log line above appears at each
    // scan that finds the flag set. The time is noted before the setting is read and before the
    // mail is tried, so a mail that is switched off or refused also waits out the interval.
    if (now - last_email_time > 14400) {
        last_email_time = now;
        if (Settings::sendAdminEmail.get()) {
            sendLogMessage(Strings::get(QStringLiteral("Sending admin alert email because of FTP overdrive.")));
            if (m_host->sendEmail(Strings::get(QStringLiteral("Skyloom Admin Alert (FTP Overdrive)")), text,
                                  Settings::Email1.get()))
                sendLogMessage(Strings::get(QStringLiteral("Admin alert sent to email address 1.")));
        }
    }
    m_overdriven = false;
}

// Copies the entries and leaves them queued, so a failed batch is still there for the next try.
// Only the first kBatchSize entries are looked at, and the first one decides the kind: with kinds
// 1, 2, 1 the batch is kind 1 at positions 0 and 2, and the kind 2 file waits for a later scan.
FTPThread::Batch FTPThread::takeBatch()
{
    Batch batch;
    QMutexLocker lock(&m_lock);
    const qint64 n = std::min<qint64>(qint64(myUploadArray.size()), kBatchSize);
    if (n == 0)
        return batch;
    batch.kind = myUploadArray[0].kind;
    for (qint64 i = 0; i < n; ++i) {
        if (myUploadArray[size_t(i)].kind != batch.kind)
            continue;
        batch.paths << myUploadArray[size_t(i)].path;
        batch.positions.push_back(i);
    }
    return batch;
}

void FTPThread::removeBatch(const Batch& batch)
{
    // Only this thread removes entries and the main thread only appends, so
    // the recorded positions still name the batch's entries; highest first
    // keeps the lower ones valid.
    QMutexLocker lock(&m_lock);
    // For positions 0 and 2, entry 2 goes first; erasing 0 first would shift the other file down
    // to position 1.
    for (auto it = batch.positions.rbegin(); it != batch.positions.rend(); ++it)
        if (*it < qint64(myUploadArray.size()))
            myUploadArray.erase(myUploadArray.begin() + *it);
}

void FTPThread::removeKind(int kind)
{
    QMutexLocker lock(&m_lock);
    std::erase_if(myUploadArray, [kind](const Entry& e) { return e.kind == kind; });
}

void FTPThread::doProcessing()
{
    reportOverload();
    const double now = Clock::current().now();

    // An empty queue ends the cycle. A file added just after this check is not stranded: the call
    // posted by add() runs on this thread once the scan is over, finds the timer stopped and arms
    // it.
    if (queueSize() == 0) {
        if (uploading) {
            // The extra second keeps the divisor above zero when a cycle ends at once. 60000 bytes
            // after 29 seconds give 60000 / 30 = 2000 bytes per second, which then sets the time
            // limits of the next cycle.
            const double elapsed = now - StartTime + 1;
            average_Bps = qint64(double(total_bytes_sent) / elapsed);
            sendLogMessage(Strings::format(QStringLiteral("Finished. Uploaded %i bytes in %i seconds at %i bytes per "
                                                          "second."),
                                           total_bytes_sent, qint64(elapsed), average_Bps));
            uploading = false;
        }
        // Idle until add() queues a file.
        if (RunTimer)
            RunTimer->stop();
        return;
    }
    // A cycle runs from the first scan that finds files to the first that finds none, so its start
    // time and byte count are reset only here and span several batches and retries.
    if (!uploading) {
        sendLogMessage(Strings::get(QStringLiteral("FTP upload starting.")));
        StartTime = now;
        total_bytes_sent = 0;
    }
    uploading = true;

    const Batch batch = takeBatch();
    QString folder;
    // Any other kind leaves the folder empty, and its files are dropped just below.
    if (batch.kind == 1)
        folder = Paths::expand(Settings::CustomWebPageSavePath1.get());
    else if (batch.kind == 2 || batch.kind == 3)
        folder = m_host->simpleWebPath();
    if (folder.isEmpty()) {
        removeBatch(batch);
        armRunTimer(10);
        return;
    }
    if (!QDir(folder + QLatin1Char('/')).exists()) {
        sendLogMessage(Strings::format(QStringLiteral("***Error*** FTP directory doesn't exist?. Path was: %@"), folder));
        removeBatch(batch);
        armRunTimer(10);
        return;
    }
    if (!QFileInfo::exists(batch.paths.first())) {
        sendLogMessage(Strings::get(QStringLiteral("FTP advice - file wasn't ready to upload - will try again "
                                                   "shortly. Path was: ")) +
                       batch.paths.first());
        removeBatch(batch);
        armRunTimer(10);
        return;
    }
    {
        // The size is read once so that the countdown stays even while add() appends. With 5 files
        // queued and 3 in the batch, the lines report 4, 3 and 2 files left.
        const qint64 size = queueSize();
        for (qint64 i = 0; i < qint64(batch.paths.size()); ++i) {
            const QString name = QFileInfo(batch.paths[int(i)]).fileName();
            const qint64 left = (size - 1) - i;
            sendLogMessage(left > 0 ? Strings::format(QStringLiteral("Uploading %@. (%i files left to upload.)"), name, left)
                                    : Strings::format(QStringLiteral("Uploading %@."), name));
        }
    }

    std::optional<QString> url, user, password;
    switch (batch.kind) {
    case 1:
        url = present(Settings::CustomWebFTPURL);
        user = present(Settings::CustomWebFTPUser);
        password = m_host->password(1);
        break;
    case 2:
        url = present(Settings::FTPURL);
        user = present(Settings::FTPUser);
        password = m_host->password(2);
        break;
    // Only kind 3 gets here, since kinds without a folder have already been dropped.
    default:
        url = QString::fromLatin1(kWundergroundWebcamServer);
        user = present(Settings::wundergroundCameraID);
        password = present(Settings::wundergroundCameraKey);
        break;
    }
    // Tests for absent values only; a setting stored as empty text passes and is left for curl to
    // fail on.
    const char* missing = !url ? "FTP ERROR 900: Not uploading as URL is blank."
                          : !user ? "FTP ERROR 901: Not uploading as FTP user name is blank."
                          : !password ? "FTP ERROR 902: Not uploading as FTP password is blank."
                                      : nullptr;
    if (missing) {
        // Only this account's files: the other account may be healthy.
        sendLogMessage(Strings::get(QString::fromLatin1(missing)));
        removeKind(batch.kind);
        armRunTimer(10);
        return;
    }

    qint64 total = 0;
    for (const QString& path : batch.paths)
        total += fileSize(path);
    // Blocks this thread until curl ends; files added meanwhile go to the back of the queue and do
    // not disturb the batch's positions.
    if (DoUploadArray(*url, folder, batch.paths, total, *user, *password)) {
        for (const QString& path : batch.paths) {
            const qint64 size = fileSize(path);
            // Two counts are kept: total_bytes_sent for the throughput of this cycle, and
            // bytes_sent as a running total that other threads read.
            total_bytes_sent += size;
            bytes_sent += quint64(size);
        }
        m_host->setFTPFail(false);
        removeBatch(batch);
        error_count = 0;
    } else {
        m_host->setFTPFail(true);
        // Failures 1 and 2 leave the batch queued, so the next scan sends it again from its first
        // file; failure 3 removes it and clears the count, so the next batch gets its own three
        // tries.
        ++error_count;
        const QString where = CurlUpload::loggable(*url);
        if (error_count <= 2) {
            sendLogMessage(Strings::format(QStringLiteral("FTP ERROR 910: Failed to complete upload %@ - retrying in 1 "
                                                          "second."),
                                           where));
        } else {
            sendLogMessage(Strings::format(QStringLiteral("FTP ERROR 911: Could not upload %@ - Aborting upload."),
                                           where));
            removeBatch(batch);
            error_count = 0;
        }
    }
    armRunTimer(1);
}

// ---------------------------------------------------------------------------
// One curl run

QString FTPThread::getUploadTimeStringWithSize(qint64 bytes) const
{
    qint64 limit = kFirstLimit;
    // Allows three times the expected duration. At 2000 bytes per second, 1000000 bytes give (500
    // + 1) * 3 = 1503 seconds, while 10000 bytes give 18, raised to 300. Without a measured rate,
    // or with one that rounded down to 0, the first limit stands and nothing is divided by zero.
    if (average_Bps > 0)
        limit = std::clamp((bytes / average_Bps + 1) * 3, kMinimumLimit, kMaximumLimit);
    return QString::number(limit);
}

bool FTPThread::DoUploadArray(const QString& url, const QString& localFolder, const QStringList& paths, qint64 size,
                              const QString& user, const QString& password)
{
    const QString limit = getUploadTimeStringWithSize(size);
    // A transfer below 10 bytes per second for 60 seconds is given up well before the full limit.
    // Silent mode with errors shown leaves just the error messages to log.
    QStringList args{QStringLiteral("-K"),  QStringLiteral("-"),  QStringLiteral("--fail-early"),
                     QStringLiteral("-Y"),  QStringLiteral("10"), QStringLiteral("-y"),
                     QStringLiteral("60"),  QStringLiteral("-m"), limit,
                     QStringLiteral("--disable-epsv"), QStringLiteral("--ftp-create-dirs")};
    args << CurlUpload::securityArguments("--ssl-reqd") << QStringLiteral("-s") << QStringLiteral("-S");
    // Passive mode. When the server's reply to PASV is already there as curl
    // (7.88) sends it, as it is from a near server, curl sets the data
    // connection up but only opens it when its own one-second poll runs out:
    // most files of a batch waited a second each. A NOOP ahead of each
    // transfer (its failure ignored) makes PASV the second command of the
    // step, so its reply is read on the next turn of curl's loop, which opens
    // the data connection at once. It costs one round trip per file; two
    // transfers at a time over two logins win that back on a far server.
    // After a failed run the worker keeps to one connection, for servers that
    // take only one login at a time.
    const bool passive = !args.contains(QStringLiteral("-P"));
    if (passive)
        args << QStringLiteral("-Q") << QStringLiteral("*NOOP");
    // A single file gains nothing from a second login.
    if (passive && !m_oneConnection && paths.size() > 1)
        args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QStringLiteral("2")
             << QStringLiteral("--no-progress-meter");
    m_lastArguments = args;

    // One upload file and one address per file, so each lands in its own
    // folder and no name is ever read as a list.
    std::optional<QByteArray> config = CurlUpload::configLine("user", user + QLatin1Char(':') + password);
    // curl matches upload files and addresses by their order, so each path must add exactly one of
    // both. One value that cannot be written discards the whole configuration, so no part of a
    // batch is sent.
    for (const QString& path : paths) {
        if (!config)
            break;
        const auto file = CurlUpload::configLine("upload-file", path);
        const auto target = CurlUpload::configLine("url", CurlUpload::uploadUrl(url, localFolder, path));
        if (file && target)
            *config += *file + *target;
        else
            config.reset();
    }
    if (!config) {
        // curl has not run, so m_oneConnection is left alone; the caller counts this like any
        // other failed try.
        m_status = kFTPError;
        sendLogMessage(Strings::get(QStringLiteral("FTP ERROR: a file name or the account holds a line break - not "
                                                   "uploading.")));
        return false;
    }

    m_status = kFTPUploading;
    QProcess curl;
    // Errors arrive on the standard error channel; merging it lets one readAll() collect them for
    // the log.
    curl.setProcessChannelMode(QProcess::MergedChannels);
    // Needs at least one path, which doProcessing() guarantees by returning early on an empty
    // queue.
    curl.setWorkingDirectory(QFileInfo(paths.first()).absolutePath());
    curl.start(m_curlPath, args);
    if (!curl.waitForStarted(10000)) {
        SL_DIAG(QStringLiteral("***Detected FTP task malfunction, handled. Error was: %1***").arg(curl.errorString()));
        m_status = kFTPError;
        sendLogMessage(CurlUpload::errorText(-1));
        return false;
    }
    curl.write(*config);
    // curl reads its configuration to the end of the input, so it would wait forever if the
    // channel stayed open.
    curl.closeWriteChannel();
    // curl keeps its own time limit; this one only catches a tool that hangs.
    QDeadlineTimer deadline(std::chrono::seconds(limit.toLongLong() + 60));
    // Waiting in slices of 250 ms lets a closing port stop the upload quickly. The wait also
    // returns false for a process that has already ended, hence the state check before the
    // deadline.
    while (!curl.waitForFinished(250)) {
        if (curl.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired() || quitting()) {
            curl.kill();
            curl.waitForFinished(2000);
            break;
        }
    }
    const QString output = QString::fromLatin1(curl.readAll()).trimmed();
    // A killed, crashed or still running process has no usable exit code and is reported as -1
    // below.
    const bool normal = curl.exitStatus() == QProcess::NormalExit && curl.state() == QProcess::NotRunning;
    if (normal && curl.exitCode() == 0) {
        m_status = kFTPIdle;
        return true;
    }
    m_status = kFTPError;
    // Nothing clears this again, so after one failed run the worker keeps to one connection.
    m_oneConnection = true;
    if (!output.isEmpty())
        sendLogMessage(output);
    const int code = normal ? curl.exitCode() : -1;
    sendLogMessage(CurlUpload::errorText(code));
    // Replaces the general error set above with the status that fits the exit code.
    m_status = CurlUpload::statusForExitCode(code);
    return false;
}
