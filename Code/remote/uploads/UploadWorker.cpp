/*
 * Runs the timed loop shared by the upload services. threadMethod() arms a first pass, and each
 * doProcessing() then parks, retries, counts down or calls the service's runPass() before the next
 * pass is armed. Other threads reach the loop through atomic values and queued calls, because the
 * timers belong to the worker's thread. At most one pass is pending, and a parked worker has none
 * until wake() or forceUpdate(). Helpers for reports, sample age and bounded replies serve the
 * subclasses.
 */
#include "remote/uploads/UploadWorker.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

// The callback holds its own share of the flag and a copy of the key, so it touches no member of
// the worker when it runs on another thread.
UploadWorker::UploadWorker(const UploadService& service, UploadHost& host)
    : m_service(service),
      m_config(service.config()),
      m_host(host),
      m_enabled(std::make_shared<std::atomic<bool>>(false))
{
    // Every pass asks for the switch: it is kept in the flag, refreshed on
    // the writer's thread by each change to the switch's group. The link ends
    // with the worker.
    SettingsChanges::follow(
        Settings::groupOf(m_config.enableKey), this,
        [flag = m_enabled, key = m_config.enableKey] { flag->store(Defaults::sharedInstance().boolForKey(key)); },
        Qt::DirectConnection);
}

UploadWorker::~UploadWorker() = default;

// Infinity gives the minimum as well, because the finite check comes before the upper bound.
double UploadWorker::boundedInterval(double seconds)
{
    if (!std::isfinite(seconds) || seconds < kMinimumInterval)
        return kMinimumInterval;
    return std::min(seconds, kMaximumInterval);
}

// An unset variable, an unreadable file and a file without certificates all give an empty list. At
// most 4 MiB are read.
QList<QSslCertificate> UploadWorker::extraCaCertificatesFromEnvironment()
{
    const QString path = qEnvironmentVariable("SKYLOOM_EXTRA_CA_FILE");
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SL_DIAG(QStringLiteral("SKYLOOM_EXTRA_CA_FILE could not be read: %1").arg(path));
        return {};
    }
    // A CA bundle is small; anything larger is not one.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.read(4 << 20), QSsl::Pem);
    if (certificates.isEmpty())
        SL_DIAG(QStringLiteral("SKYLOOM_EXTRA_CA_FILE holds no PEM certificate: %1").arg(path));
    return certificates;
}

// Opens or closes the gate without touching the user's saved switch, which SetRunState() changes.
// Closing takes effect at the next pass: an exchange under way is not cut off.
void UploadWorker::setRunState(bool running)
{
    thread_stop.store(!running);
    if (running)
        wake();
}

void UploadWorker::emergencyStop()
{
    thread_stop.store(true);
}

// 1 switches the service on, 0 switches it off and 2 asks for an upload now, leaving switch and
// state alone. Any other value returns without a report.
void UploadWorker::SetRunState(int state)
{
    Defaults& defaults = Defaults::sharedInstance();
    switch (state) {
    case 1:
        defaults.setObject(QStringLiteral("1"), m_config.enableKey);
        setState(UploadState::Running);
        wake();
        break;
    case 0:
        defaults.setObject(QStringLiteral("0"), m_config.enableKey);
        setState(UploadState::Disabled);
        break;
    case 2:
        forceUpdate();
        break;
    default:
        return;
    }
    runStateChanged(state);
    report(SentTime.load(), 0);
}

// Queued, so that the timers are touched only on the worker's thread. The pass replaces a pending
// one, and a parked worker starts again.
void UploadWorker::forceUpdate()
{
    QMetaObject::invokeMethod(this, [this] { armNextPass(0.2); }, Qt::QueuedConnection);
}

void UploadWorker::wake()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested on the worker's thread, when the call is delivered. A worker that already has
            // a pass pending keeps its time.
            if (m_parked)
                armNextPass(thread_wait);
        },
        Qt::QueuedConnection);
}

bool UploadWorker::passPending() const
{
    // Both timers are null until threadMethod() has run.
    return (StartTimer && StartTimer->isActive()) || (RunTimer && RunTimer->isActive());
}

void UploadWorker::park()
{
    // Nothing can change until the gate opens or the user starts the
    // service, and both wake the worker: no timer runs meanwhile.
    if (StartTimer)
        StartTimer->stop();
    if (RunTimer)
        RunTimer->stop();
    // Tells wake() that no pass is pending.
    m_parked = true;
}

void UploadWorker::threadMethod()
{
    StartTimer = Timers::make();
    RunTimer = Timers::make();
    // The first pass comes after one second; doProcessing() arms the later ones on RunTimer.
    StartTimer->start(1.0, false, [this] { doProcessing(); });
    if (m_config.aliveId != 0) {
        AliveTimer = Timers::make();
        AliveTimer->start(m_config.aliveSeconds, true, [this] { sendThreadAliveMessage(); });
    }
    setState(enabled() ? UploadState::WaitingToStart : UploadState::Disabled);
    report(SentTime.load(), 0);
    sendHelloMessage();
}

void UploadWorker::sendHelloMessage()
{
    sendToController(m_config.helloId);
}

void UploadWorker::sendThreadAliveMessage()
{
    sendToController(m_config.aliveId);
}

void UploadWorker::armNextPass(double seconds)
{
    // One pass is pending at a time: a new one replaces the first pass too.
    m_parked = false;
    if (StartTimer)
        StartTimer->stop();
    if (RunTimer)
        RunTimer->start(seconds, false, [this] { doProcessing(); });
}

// The order of the checks matters: a closed gate parks even during an exchange, and no countdown
// step or new upload starts while one is under way.
void UploadWorker::doProcessing()
{
    if (thread_stop.load()) {
        park();
        return;
    }
    if (exchangeInProgress()) {
        armNextPass(inProgressRetrySeconds());
        return;
    }
    const UploadRunState state = current_state.load();
    // From WaitingToStart (0) with a limit of 29 the state rises by one each second, and the pass
    // that finds 29 goes on to runPass(). Running (200) and Disabled (100) lie above that limit,
    // so a service switched on later skips the countdown.
    if (state < m_config.countdownLimit) {
        setState(state + 1);
        armNextPass(1.0);
        report(SentTime.load(), 0);
        return;
    }
    // On true nothing is armed here: the next pass is left to runPass().
    if (runPass())
        return;
    if (enabled())
        armNextPass(thread_wait);
    else
        park();
}

// A time or average of 0 tells the host that there is no new value. The accepted count is taken
// from bad_packets.
void UploadWorker::report(double timeSent, double averageTime, const QString& url) const
{
    UploadReport r;
    r.service = m_service.id();
    r.state = current_state.load();
    r.packetsSent = sent_packets.load();
    r.packetsAcked = bad_packets.load();
    r.bytesSent = bytes_sent.load();
    r.timeSent = timeSent;
    r.averageTime = averageTime;
    r.url = url;
    m_host.report(r);
}

// Call it once per ended request, after sent_packets was raised: two uploads that took 1 s and 3 s
// give 2.0.
void UploadWorker::addFlightTime()
{
    CumulativeFlightTime += Clock::current().now() - SentTime.load();
    const uint64_t sent = sent_packets.load();
    AverageTime.store(sent ? CumulativeFlightTime / double(sent) : 0.0);
}

bool UploadWorker::sampleIsFresh(const WeatherSample& sample) const
{
    if (sample.time <= 0)
        return false;
    // With a limit of 720 s an age of 719.9 is fresh and 720 is not.
    const double age = std::trunc(Clock::current().now() - sample.time);
    return age < m_config.freshSeconds;
}

// The state is set on every miss, but the user log gets one message per gap: a reading clears the
// flag, so the next gap is told again.
bool UploadWorker::readingToSend(bool carriesReading, const QString& service)
{
    if (carriesReading) {
        m_saidNoReading = false;
        return true;
    }
    setState(UploadState::DataError);
    if (!m_saidNoReading)
        UserLog::post(Strings::format(
            QStringLiteral("%@: %@"), service,
            Strings::get(QStringLiteral("No reading of the station to send; nothing is uploaded until there is one."))));
    m_saidNoReading = true;
    return false;
}

bool UploadWorker::blocksUploads(UploadRunState state)
{
    return state == UploadState::IdentityMissing || state == UploadState::PasswordMissing ||
           state == UploadState::Rejected;
}

bool UploadWorker::isHttpResponse(QNetworkReply::NetworkError error)
{
    const int e = int(error);
    // Qt keeps 201 to 299 for errors made from HTTP 4xx replies and 401 to 499 for 5xx ones, so a
    // server did answer. Codes such as HostNotFoundError (3) mean that no reply came.
    return e == 0 || (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
}

// Each read asks for no more than the room left: with 1000 of 1024 bytes held, at most 24 are
// taken.
void UploadWorker::readBounded(QNetworkReply& reply, QByteArray& into, qint64 maxBytes)
{
    while (into.size() < maxBytes && reply.bytesAvailable() > 0)
        into += reply.read(maxBytes - into.size());
}

void UploadWorker::abandon(QPointer<QNetworkReply>& reply)
{
    if (QNetworkReply* r = reply.data()) {
        // Disconnected first, because abort() emits finished() and would call back into the
        // worker. deleteLater() is needed since this can run inside one of the reply's own
        // signals.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    reply = nullptr;
}
