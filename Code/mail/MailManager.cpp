/*
 * Queues mails and sends them one at a time by running an external script as a child process.
 * enqueue() gives each request a ticket and starts a worker thread on first need; workerLoop()
 * takes requests in order and hands them to sendEmail(const MailRequest&), which turns the
 * script's output into a result text. Separate locks guard the instances, the process-wide
 * configuration and each instance's queue, while m_sendLock is held through a whole send.
 * shutdown() closes an instance for good and limits how long its running send may last.
 */
#include "mail/MailManager.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <vector>

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

namespace {

// Guards g_current, g_controller and the list of retired instances.
std::mutex g_instanceLock;
MailManager* g_current = nullptr;
SkyloomController* g_controller = nullptr;

// Instances replaced by reset(), freed when the process ends.
struct RetiredInstances
{
    std::vector<MailManager*> instances;   // guarded by g_instanceLock
    ~RetiredInstances()
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        for (MailManager* m : instances)
            delete m;   // finishes what it still has queued
    }
};
RetiredInstances g_retired;

// Guards the host pointer, the script path and the time limit, which all instances share.
std::mutex g_configLock;
MailHost g_builtInHost;
MailHost* g_host = nullptr;
QString g_scriptPath;
int g_timeLimitMs = 180000;

// Tickets are unique across instances: a fresh instance never claims an old
// instance's mail.
std::atomic<qint64> g_lastTicket{0};

} // namespace

// ---------------------------------------------------------------------------
// Instance and configuration

MailManager::MailManager() = default;

MailManager::~MailManager()
{
    {
        // Set under the lock so that the worker can't miss it between testing its condition and
        // going to sleep. The worker still sends what is queued before it ends.
        std::lock_guard<std::mutex> g(m_queueLock);
        m_stop = true;
    }
    m_queueChanged.notify_all();
    // Not joinable when no mail was ever queued or shutdown() has already joined it.
    if (m_worker.joinable())
        m_worker.join();
}

MailManager& MailManager::sharedInstance()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (!g_current) {
        g_current = new MailManager;
        // Carries the controller over to an instance made after reset().
        g_current->myController = g_controller;
    }
    return *g_current;
}

void MailManager::reset()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    // The old instance stays alive until the process ends: a caller may still
    // hold it, and a send that still runs in it finishes there.
    if (g_current)
        g_retired.instances.push_back(g_current);
    g_current = nullptr;
}

void MailManager::setHost(MailHost* host)
{
    std::lock_guard<std::mutex> g(g_configLock);
    g_host = host;
}

MailHost& MailManager::host()
{
    std::lock_guard<std::mutex> g(g_configLock);
    // The reference is used after the lock is released, so a host given to setHost() must outlive
    // the sends that may still use it. A null host brings back the built-in one.
    return g_host ? *g_host : g_builtInHost;
}

// ---------------------------------------------------------------------------
// The built-in answers

void MailHost::logEntry(const QString& text)
{
    UserLog::post(text);
}

void MailHost::setEmailFail(bool) {}

QString MailHost::password()
{
    QString password;
    Keychain::sharedInstance().readPassword(QStringLiteral("emailPassword"), &password);
    return password;
}

QString MailHost::localized(const QString& key)
{
    return Strings::get(key);
}

std::optional<double> MailHost::dataConvertedAtIndex(int, qint64)
{
    return std::nullopt;
}

int MailHost::units(int)
{
    return 0;
}

double MailHost::currentTemperatureInUnits(bool)
{
    return -10000.0;
}

double MailHost::realTimeDataConverted(int)
{
    return -10000.0;
}

QString MailHost::unitsString(int)
{
    return QString();
}

QString MailHost::currentConditions(int)
{
    return QString();
}

QString MailHost::currentForecast()
{
    return QString();
}

QString MailHost::currentShortForecast()
{
    return QString();
}

QString MailHost::dailyRecordsAttachmentPath()
{
    return QString();
}

QString MailHost::monthlyRecordsAttachmentPath()
{
    return QString();
}

void MailManager::setScriptPath(const QString& path)
{
    std::lock_guard<std::mutex> g(g_configLock);
    g_scriptPath = path;
}

QString MailManager::scriptPath()
{
    std::lock_guard<std::mutex> g(g_configLock);
    // An empty path means the script in the program's resources.
    if (!g_scriptPath.isEmpty())
        return g_scriptPath;
    return Paths::resource(QStringLiteral("Support_Applications/send_email3.py"));
}

void MailManager::setSendTimeLimitMs(int ms)
{
    std::lock_guard<std::mutex> g(g_configLock);
    // Zero or a negative value restores the three-minute default.
    g_timeLimitMs = ms > 0 ? ms : 180000;
}

int MailManager::sendTimeLimitMs()
{
    std::lock_guard<std::mutex> g(g_configLock);
    return g_timeLimitMs;
}

void MailManager::set_controller(SkyloomController* controller)
{
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        // Kept twice: here for instances made later, and in the member for this one.
        g_controller = controller;
    }
    myController = controller;
    last_run_hour = Clock::current().nowAsDate().toLocalTime().time().hour();
}

bool MailManager::is_email_address_valid(int which) const
{
    if (which != 1 && which != 2)
        return false;
    // Only tests that the setting isn't empty; the form of the address is not looked at.
    return !Settings::EmailN.get(which).isEmpty();
}

// ---------------------------------------------------------------------------
// Queueing

bool MailManager::sendEmail(const QString& subject, const QString& content, const QString& address)
{
    return sendEmailWithContentToAddressAttachment(subject, content, address, QString());
}

bool MailManager::sendEmailWithContentToAddressAttachment(const QString& subject, const QString& content,
                                                          const QString& address, const QString& path)
{
    // True means the mail was queued, not that it was sent.
    return queueEmail(subject, content, address, path) != 0;
}

qint64 MailManager::queueEmail(const QString& subject, const QString& content, const QString& address,
                               const QString& path)
{
    // 0 can stand for "not queued" because tickets start at 1.
    if (address.isEmpty())
        return 0;
    if (Settings::emailSMTPServer.get().isEmpty())
        return 0;
    return enqueue(MailRequest{subject, content, address, path});
}

bool MailManager::sendEmailThreaded(const QString& subject, const QString& content, const QString& address,
                                    const QString& ignored, const QString& path)
{
    Q_UNUSED(ignored);
    // Goes straight to enqueue(), without the checks queueEmail() makes for an empty address or
    // server.
    return enqueue(MailRequest{subject, content, address, path}) != 0;
}

bool MailManager::sendEmail1(const QString& subject, const QString& content, const QString& address,
                             const QString& ignored, const QString& path)
{
    Q_UNUSED(ignored);
    // Sends on the calling thread: it blocks until the script ends or is stopped, first waiting
    // for any send the worker has under way. Here the result tells whether the mail was sent.
    return sendEmail(MailRequest{subject, content, address, path});
}

qint64 MailManager::enqueue(MailRequest request)
{
    std::lock_guard<std::mutex> g(m_queueLock);
    if (m_closed) {
        SL_DIAG(QStringLiteral("Mail: not sent, Skyloom is quitting: \"%1\"").arg(request.subject));
        return 0;
    }
    request.ticket = ++g_lastTicket;
    const qint64 ticket = request.ticket;
    m_queue.push_back(std::move(request));
    // Tested and started under the queue lock, so two callers can't start two workers.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { workerLoop(); });
    // Wakes all waiters because waitForIdle() sleeps on the same condition; waking a single one
    // might miss the worker.
    m_queueChanged.notify_all();
    return ticket;
}

bool MailManager::isPending(qint64 ticket)
{
    if (ticket == 0)
        return false;
    std::lock_guard<std::mutex> g(m_queueLock);
    // A mail being sent has left the queue but still counts as pending. workerLoop() moves the
    // ticket from the queue to m_sendingTicket under this lock, so a check never falls between the
    // two.
    if (m_busy > 0 && m_sendingTicket == ticket)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [ticket](const MailRequest& r) { return r.ticket == ticket; });
}

void MailManager::shutdown(int graceMs)
{
    std::deque<MailRequest> dropped;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_closed = true;
        m_stop = true;
        // With the queue emptied, the worker ends after its current send. The dropped mails are
        // logged below, once the lock is released.
        dropped.swap(m_queue);
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        // Measured on the steady clock, so a change of the system time doesn't move it. A negative
        // grace counts as 0, which ends a running send at its next check.
        m_quitDeadlineMs = now + std::max(0, graceMs);
    }
    m_queueChanged.notify_all();
    for (const MailRequest& r : dropped)
        SL_DIAG(QStringLiteral("Mail: not sent, Skyloom is quitting: \"%1\"").arg(r.subject));
    // This can outlast graceMs: the send looks at the deadline between slices of up to 100 ms,
    // then gives a killed script up to 10 seconds to go.
    if (m_worker.joinable())
        m_worker.join();
}

void MailManager::shutdownShared(int graceMs)
{
    MailManager* current;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        current = g_current;
        g_current = nullptr;
        // Like a replaced instance, a shut one is freed when the process ends
        // (its worker is joined below, so nothing runs in it by then).
        if (current)
            g_retired.instances.push_back(current);
    }
    // Called without g_instanceLock, since it may block for seconds and sharedInstance() would
    // have to wait as long.
    if (current)
        current->shutdown(graceMs);
}

bool MailManager::quitDeadlinePassed() const
{
    const qint64 deadline = m_quitDeadlineMs.load();
    // 0 means that no shutdown has been asked for.
    if (deadline == 0)
        return false;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return now >= deadline;
}

void MailManager::workerLoop()
{
    for (;;) {
        MailRequest request;
        {
            std::unique_lock<std::mutex> g(m_queueLock);
            // Stopping alone doesn't end the loop; it returns only when the queue is empty as
            // well. So the destructor lets waiting mails go out, while shutdown() takes them away
            // first.
            m_queueChanged.wait(g, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            request = m_queue.front();
            m_queue.pop_front();
            // Counted in the same locked step as the removal; otherwise waitForIdle() could see an
            // empty queue and no work while this mail is still unsent.
            ++m_busy;
            m_sendingTicket = request.ticket;
        }
        // Runs without the queue lock, so callers can queue mails and ask about tickets during a
        // long send.
        sendEmail(request);
        {
            std::lock_guard<std::mutex> g(m_queueLock);
            --m_busy;
            m_sendingTicket = 0;
        }
        // Tells waitForIdle() to look again.
        m_queueChanged.notify_all();
    }
}

void MailManager::waitForIdle()
{
    std::unique_lock<std::mutex> g(m_queueLock);
    m_queueChanged.wait(g, [this] { return m_queue.empty() && m_busy == 0; });
}

QString MailManager::resultString() const
{
    // The same lock is held through a send, so this waits for a running send and returns its
    // result.
    std::lock_guard<std::mutex> g(m_sendLock);
    return result_string;
}

// ---------------------------------------------------------------------------
// Sending

QString MailManager::stampedBody(const QString& content, double now)
{
    return content + QStringLiteral("\n\nSkyloom TimeStamp: ")
           + formatTime(QStringLiteral("%H:%M:%S %d-%b-%y"), now);
}

QString MailManager::classifyFailure(const QString& output)
{
    // The text from the last "(" on is kept for errors not matched below: "failed (61, 'refused')"
    // becomes "Error: (61, 'refused')". Output without a "(" is put down to the arguments before
    // any other test, and after that the first match wins.
    const qsizetype paren = output.lastIndexOf(QLatin1Char('('));
    if (paren < 0)
        return QStringLiteral("Badly formatted args.");
    if (output.contains(QLatin1String("[Errno 8]")))
        return QStringLiteral("Error: Mail server not found.");
    if (output.contains(QLatin1String("[Errno 60]")))
        return QStringLiteral("Error: Server did not respond.");
    if (output.contains(QLatin1String("STARTTLS extension not supported")))
        return QStringLiteral("Error: Authentication not supported by server.");
    if (output.contains(QLatin1String("timeout")))
        return QStringLiteral("Error: Connection timed-out.");
    return QStringLiteral("Error: ") + output.mid(paren);
}

bool MailManager::sendEmail(const MailRequest& request)
{
    // Stamped when the send is taken up, not when the mail was queued; time spent waiting for
    // m_sendLock below is not counted.
    const QString body = stampedBody(request.content, Clock::current().now());
    MailHost& h = host();
    const QString script = scriptPath();
    const int limit = sendTimeLimitMs();

    // Held to the end of the method: it keeps the worker and direct callers from sending at once
    // and guards result_string. The mail settings are read after it, so they are those in force
    // when this send's turn comes.
    std::lock_guard<std::mutex> sendGuard(m_sendLock);

    const QString sender = Settings::emailFromSL.get();
    const QString server = Settings::emailSMTPServer.get();
    const QString user = Settings::emailUserName.get();
    const bool auth = Settings::emailAuth.get();
    const qint64 port = Settings::emailSMTPPort.get();
    QString password;
    // The host is asked for a password only when authentication is on.
    if (auth)
        password = h.password();

    // The seventh argument stays empty: the password goes on standard input.
    const QStringList args{sender,
                           request.address,
                           request.subject,
                           body,
                           server,
                           user,
                           QString(),
                           QString::number(port),
                           auth ? QStringLiteral("1") : QStringLiteral("0"),
                           request.attach_path};

    bool success = true;
    bool started = true;
    QString output;
    QString failureText;

    QProcess proc;
    proc.setProgram(script);
    proc.setArguments(args);
    proc.setWorkingDirectory(QFileInfo(script).absolutePath());
    // Error output joins normal output, so a script's traceback is caught by the test for any
    // output below.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(QIODevice::ReadWrite);
    if (!proc.waitForStarted(30000)) {
        SL_DIAG(QStringLiteral("***Detected email malfunction, handled. Error was: %1***").arg(proc.errorString()));
        success = false;
        started = false;
        failureText = QStringLiteral("Error: The mail script could not be started.");
    } else {
        // One line on standard input, as command-line arguments show up in process listings.
        // Closing the channel afterwards gives the script an end of file instead of an endless
        // wait.
        if (auth)
            proc.write(password.toUtf8() + '\n');
        proc.closeWriteChannel();
        // Waited for in slices: a quit ends the send once its grace is over.
        QDeadlineTimer limitTimer(limit);
        bool finished = false;
        bool endedAtQuit = false;
        for (;;) {
            // With 250 ms left the slices are about 100, 100 and 50 ms.
            const int slice = int(std::clamp<qint64>(limitTimer.remainingTime(), 0, 100));
            // waitForFinished() returns false for a process that has already ended, so the state
            // is checked as well.
            if (proc.waitForFinished(slice) || proc.state() == QProcess::NotRunning) {
                finished = true;
                break;
            }
            // Tested before the quit deadline: when both have passed, the send is reported as
            // timed out.
            if (limitTimer.hasExpired())
                break;
            if (quitDeadlinePassed()) {
                endedAtQuit = true;
                break;
            }
        }
        if (!finished) {
            // The wait after kill() lets the process end before its output is read and `proc` is
            // destroyed.
            proc.kill();
            proc.waitForFinished(10000);
        }
        output = QString::fromUtf8(proc.readAll()).trimmed();
        // Masked before the output reaches a log or the result text. The test matters: an empty
        // search string matches between all characters and would fill the text with masks.
        if (!password.isEmpty())
            output.replace(password, QStringLiteral("********"));
        if (endedAtQuit) {
            success = false;
            SL_DIAG(QStringLiteral("***Mail Failed with error: Skyloom quit before the mail script finished; it was stopped. %1")
                        .arg(output));
            failureText = QStringLiteral("Error: Skyloom quit before the mail was sent.");
        } else if (!finished) {
            success = false;
            SL_DIAG(QStringLiteral("***Mail Failed with error: the mail script did not finish within %1 ms and was stopped. %2")
                        .arg(limit).arg(output));
            // From here on the script ended by itself. Success means that it printed nothing and
            // returned 0; output is tested first because its text says more than the status.
            failureText = QStringLiteral("Error: Connection timed-out.");
        } else if (!output.isEmpty()) {
            success = false;
            SL_DIAG(QStringLiteral("***Mail Failed with error: %1").arg(output));
            failureText = classifyFailure(output);
        } else if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
            success = false;
            // -1 stands for a script that crashed and so has no exit code of its own.
            SL_DIAG(QStringLiteral("***Mail Failed with error: the mail script ended with status %1")
                        .arg(proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1));
            failureText = QStringLiteral("Error: The mail script failed.");
        }
    }

    if (success) {
        result_string = QStringLiteral("No error.");
    } else {
        result_string = failureText;
        // A script that never started is reported through the diagnostics and the result text, not
        // in the user's log.
        if (started)
            sendLogMessage(QStringLiteral("***Mail Failed: %1***").arg(failureText));
    }
    // A deadline other than 0 means that shutdown() has begun.
    if (m_quitDeadlineMs.load() != 0)
        SL_DIAG(QStringLiteral("Mail: result of the send at quit (\"%1\"): %2")
                    .arg(request.subject, success ? QStringLiteral("No error.") : failureText));
    // Called with m_sendLock held, like the log entry above, so a host must not call
    // resultString() or send directly from either; it would wait for itself.
    h.setEmailFail(!success);
    return success;
}

bool MailManager::sendLogMessage(const QString& text)
{
    log(QStringLiteral("Mail: %1").arg(text));
    return true;
}

void MailManager::log(const QString& text) const
{
    host().logEntry(text);
}

// ---------------------------------------------------------------------------
// Texts

QString MailManager::localized(const QString& key)
{
    return host().localized(key);
}

QString MailManager::formatText(const QString& key, const QString& builtIn, const QVariantList& args)
{
    if (!key.isEmpty()) {
        const QString entry = localized(key);
        // An entry equal to its key counts as missing. One whose placeholders don't match the
        // built-in text is passed over too, because the arguments are laid out for the built-in
        // text.
        if (entry != key && Strings::placeholdersMatch(entry, builtIn))
            return Strings::fill(entry, args);
    }
    return Strings::fill(builtIn, args);
}

QString MailManager::formatTime(const QString& pattern, double secondsSince1970)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)).toLocalTime();
    // The C locale keeps month names in English whatever the user's language.
    const QLocale c = QLocale::c();
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern[i];
        // A "%" at the very end has no letter after it and is copied as it stands.
        if (ch != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += ch;
            continue;
        }
        // Steps over the letter as well: "%H:%M" at five past two in the afternoon gives "14:05".
        const QChar k = pattern[++i];
        switch (k.unicode()) {
        case 'H': out += c.toString(t, QStringLiteral("HH")); break;
        case 'M': out += c.toString(t, QStringLiteral("mm")); break;
        case 'S': out += c.toString(t, QStringLiteral("ss")); break;
        case 'd': out += c.toString(t, QStringLiteral("dd")); break;
        case 'm': out += c.toString(t, QStringLiteral("MM")); break;
        case 'b': out += c.toString(t, QStringLiteral("MMM")); break;
        case 'y': out += c.toString(t, QStringLiteral("yy")); break;
        case 'Y': out += c.toString(t, QStringLiteral("yyyy")); break;
        case '%': out += QLatin1Char('%'); break;
        // An unknown code is kept whole, so "%q" stays "%q".
        default: out += QLatin1Char('%'); out += k; break;
        }
    }
    return out;
}

QString MailManager::locationName(int where) const
{
    if (where < 0 || where > 2)
        return QString();
    // Location 0 is the station itself; 1 and 2 read the numbered settings 2 and 3.
    return where == 0 ? Settings::stationName() : Settings::LocationN.get(where + 1);
}
