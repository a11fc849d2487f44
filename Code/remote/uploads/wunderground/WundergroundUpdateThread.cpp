/*
 * Runs the upload passes of one worker against two HTTPS addresses. Each pass either sends one
 * stored slot of a gap or the current sample, never both. doUpload builds the query and starts the
 * request, and the outcome comes back through replyEnded or requestFailed. The passes and these
 * callbacks share doingHistorical and historicalUploadDate: the date is set before an upload, and
 * an accepted reply writes it to the last-upload file, which later tells how long a gap is. The
 * password is moved to the keychain before the base class's thread method runs.
 */
#include "remote/uploads/wunderground/WundergroundUpdateThread.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <cmath>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/UserLog.h"

namespace {

const char* const kNormalEndpoint = "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php";
const char* const kRealTimeEndpoint = "https://rtupdate.wunderground.com/weatherstation/updateweatherstation.php";

UploadWorkerConfig wundergroundConfig()
{
    UploadWorkerConfig c;
    c.enableKey = Settings::wundergroundEnabled.key();
    c.countdownLimit = WundergroundUpdateThread::kCountdownLimit;
    c.helloId = kWundergroundThreadHello;
    c.aliveId = kWundergroundThreadAlive;
    c.aliveSeconds = 118;
    c.freshSeconds = 720;
    return c;
}

// The address must be bare because doUpload appends "?" and the query to it as text. An address
// with a query of its own would end up with two, and after a fragment the whole query would become
// part of that fragment and not be sent. doUpload checks the endpoint again with this before each
// request.
bool isHttpsAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && !url.hasQuery() &&
           !url.hasFragment() && url.userInfo().isEmpty();
}

// An unset or empty variable gives the fallback silently. A value that fails the check also gives
// the fallback, with a diagnostics line that names the variable but not its value.
QUrl endpointFromEnvironment(const char* variable, const char* fallback)
{
    const QString text = qEnvironmentVariable(variable);
    if (!text.isEmpty()) {
        const QUrl url(text, QUrl::StrictMode);
        if (isHttpsAddress(url))
            return url;
        SL_DIAG(QStringLiteral("%1 is not an https address; the service's own address is used")
                    .arg(QLatin1String(variable)));
    }
    return QUrl(QString::fromLatin1(fallback));
}

// How a date shows in the catch-up log lines.
QString logDate(double secondsSince1970)
{
    // The fraction of a second is dropped and the time is given in UTC, which is why the offset
    // can be fixed text: 999900 shows as "1970-01-12 13:45:00 +0000".
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secondsSince1970)) * 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

class WundergroundService final : public UploadService
{
public:
    UploadServiceId id() const override { return UploadServiceId::Wunderground; }
    QString name() const override { return QStringLiteral("Wunderground"); }
    UploadWorkerConfig config() const override { return wundergroundConfig(); }
    std::unique_ptr<UploadWorker> makeWorker(UploadHost& host) const override
    {
        return std::make_unique<WundergroundUpdateThread>(host, WundergroundUpdateThread::endpointsFromEnvironment());
    }
};

} // namespace

const UploadService& WundergroundUpdateThread::uploadService()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The constructor passes the same object to the base class.
    static const WundergroundService service;
    return service;
}

// The base class is initialised before the members, so it reads extraCaCertificates while
// endpoints is still whole; the move into m_endpoints comes after that.
WundergroundUpdateThread::WundergroundUpdateThread(UploadHost& host, Endpoints endpoints)
    : HttpUploadWorker(uploadService(), host,
                       Limits{kServiceTimeout, kRequestIdleTimeout, WundergroundRequest::kMaxReplyBytes,
                              UploadState::OtherError},
                       endpoints.extraCaCertificates),
      m_endpoints(std::move(endpoints))
{
}

WundergroundUpdateThread::~WundergroundUpdateThread() = default;

WundergroundUpdateThread::Endpoints WundergroundUpdateThread::endpointsFromEnvironment()
{
    Endpoints e;
    e.normal = endpointFromEnvironment("SKYLOOM_WU_URL", kNormalEndpoint);
    e.realTime = endpointFromEnvironment("SKYLOOM_WU_RT_URL", kRealTimeEndpoint);
    e.extraCaCertificates = extraCaCertificatesFromEnvironment();
    return e;
}

void WundergroundUpdateThread::movePasswordToKeychain()
{
    const QString plain = Settings::wundergroundStationPwd.get();
    if (plain.isEmpty())
        return;
    // The keychain is written first and the setting cleared only on success. If the write fails,
    // or the program stops between the two steps, the setting still holds the password and the
    // next start tries again.
    const Keychain::Status status =
        Keychain::sharedInstance().writePassword(QString::fromLatin1(kPasswordAccount), plain);
    if (status != Keychain::Status::Success) {
        SL_DIAG(QStringLiteral("Wunderground: the station password could not be moved to the keychain (status %1)")
                    .arg(int(status)));
        return;
    }
    Settings::wundergroundStationPwd.reset();
    SL_DIAG(QStringLiteral("Wunderground: the station password was moved from the settings to the keychain"));
}

QString WundergroundUpdateThread::readPassword() const
{
    // Asked for anew at each use, in runPass and in doUpload, so a changed password takes effect
    // without restarting the worker.
    QString password;
    const Keychain::Status status =
        Keychain::sharedInstance().readPassword(QString::fromLatin1(kPasswordAccount), &password);
    if (status == Keychain::Status::Success)
        return password;
    // Not moved yet (the keyring refused it): the older setting still holds it.
    return Settings::wundergroundStationPwd.get();
}

QString WundergroundUpdateThread::lastUploadFolder()
{
    return Paths::applicationSupport() + QStringLiteral("/SkyloomTemp");
}

QString WundergroundUpdateThread::lastUploadFile()
{
    return lastUploadFolder() + QStringLiteral("/SkyloomLastWundergroundUpload.plist");
}

void WundergroundUpdateThread::threadMethod()
{
    // Done here, on the worker's thread, because the keyring may make the caller wait, and before
    // the base class takes over so that the passes find the password already moved.
    movePasswordToKeychain();
    HttpUploadWorker::threadMethod();
}

void WundergroundUpdateThread::handlePortMessage(const PortMessage& message)
{
    Q_UNUSED(message);
    SL_DIAG(QStringLiteral("Wunderground: Unhandled port message."));
}

// One pass: settle the interval, check the identity, then try a catch-up step and send live data
// only if no such step ran. The result is true just for a pass spent on catch-up, which has armed
// its own next pass.
bool WundergroundUpdateThread::runPass()
{
    if (!enabled()) {
        setState(UploadState::Disabled);
        return false;
    }
    const bool realTime = Settings::wundergroundRapdFire.get();
    // The real-time rate is kept in seconds and the normal one in minutes, hence the factor: a
    // normal rate of 5 gives 300 seconds before bounding.
    thread_wait = realTime ? boundedInterval(Settings::wundergroundUpdateRFRate.get())
                           : boundedInterval(Settings::wundergroundUpdateRate.get() * 60.0);
    if (Settings::wundergroundStationID.get().isEmpty())
        setState(UploadState::IdentityMissing);
    // This comes after the ID check, so when both are missing the password state is the one set
    // last.
    if (readPassword().isEmpty())
        setState(UploadState::PasswordMissing);
    // A missing ID or password, or one the service rejected, stops the
    // uploads until the user starts the service again.
    if (blocksUploads(current_state.load()))
        return false;

    // Catch-up waits until the station has delivered a first sample, is not in the middle of
    // sampling and has working communication. Until then the pass goes on to the live sample.
    const bool mayCatchUp =
        m_host.hasFirstSampleBeenTaken() && !m_host.isSamplingInProgress() && m_host.getCommsFlag();
    if (mayCatchUp && handleHistoricalUpload())
        return true;

    // The live path sets the same field as catch-up, since setLastUploadDate stores whatever it
    // holds. An accepted live upload thereby moves the start of any later gap up to now.
    historicalUploadDate = Clock::current().now();
    m_liveSample = m_host.getImmediateSample();
    if (sampleIsFresh(m_liveSample))
        doUpload(realTime, m_liveSample, historicalUploadDate);
    else
        SL_DIAG(QStringLiteral("Wunderground - no up to date weather data."));
    return false;
}

// Sends at most one slot per call and keeps its place in historicalUploadDate between calls. A run
// begins when the last accepted upload is at least 1920 seconds old and goes on until the next
// slot is less than 300 seconds back. False means that catch-up is off or not due, and the caller
// then sends live data.
bool WundergroundUpdateThread::handleHistoricalUpload()
{
    if (!Settings::wundergroundEnableHistoricalUploads.get()) {
        // Switching the setting off in the middle of a run ends it, and the slots left over are
        // not sent.
        doingHistorical = false;
        return false;
    }
    const bool logging = Settings::wundergroundEnableHistoricalLogging.get();
    if (!doingHistorical) {
        const double last = getLastUploadDate();
        if (Clock::current().now() - last < kCatchUpAfterSeconds)
            return false;
        doingHistorical = true;
        // Rounds down to a slot boundary, so the run starts at or just before the last upload:
        // 1000000 / 300 is 3333.3, which gives 3333 * 300 = 999900.
        historicalUploadDate = std::floor(last / kCatchUpSlotSeconds) * kCatchUpSlotSeconds;
    }
    // Read before this step's upload changes the state, so the wait depends on how the previous
    // one ended: 3 seconds to get through a long gap quickly, or 60 when the state is DataError or
    // beyond.
    armNextPass(current_state.load() < UploadState::DataError ? 3.0 : 60.0);

    // Cleared first so that no value of the previous slot can be sent under this slot's date.
    m_historicalSample = WeatherSample{};
    const QDateTime slot =
        QDateTime::fromMSecsSinceEpoch(qint64(historicalUploadDate) * 1000, Qt::UTC);
    if (m_host.getHistoricalSample(&m_historicalSample, slot)) {
        if (logging)
            sendLogMessage(Strings::format(QStringLiteral("Uploading historical data to Wunderground for %@"),
                                           logDate(historicalUploadDate)));
        doUpload(false, m_historicalSample, historicalUploadDate);
    } else if (logging) {
        sendLogMessage(Strings::format(QStringLiteral("***No data to upload to Wunderground for %@***"),
                                       logDate(historicalUploadDate)));
    }
    // The run moves on whether or not the slot had data; otherwise a single empty slot would hold
    // it up for good.
    historicalUploadDate += kCatchUpSlotSeconds;
    // With now at 1002000, the step for 1001400 moves on to 1001700, which is 300 seconds back, so
    // the run continues. The step for 1001700 moves on to 1002000 and ends it.
    if (Clock::current().now() - historicalUploadDate < kCatchUpSlotSeconds) {
        if (logging)
            sendLogMessage(Strings::get(QStringLiteral("Finished uploading historical data to Wunderground.")));
        doingHistorical = false;
    }
    return true;
}

bool WundergroundUpdateThread::makeLastUploadFolder()
{
    // mkdir below creates just the last folder of the path, so the folder above it has to be there
    // first.
    m_host.checkDataDirectory();
    const QString folder = lastUploadFolder();
    if (QFileInfo::exists(folder))
        return true;
    if (QDir().mkdir(folder))
        return true;
    sendLogMessage(Strings::format(
        QStringLiteral("***Error*** Couldn't make directory for temporary files. Path was: %@"), folder));
    return false;
}

// Gives the current time whenever no usable date is stored. The gap then counts as zero, so a
// first run or a damaged file starts no catch-up.
double WundergroundUpdateThread::getLastUploadDate()
{
    const double now = Clock::current().now();
    if (!makeLastUploadFolder())
        return now;
    const QVariant stored = PropertyList::readFile(lastUploadFile()).toMap().value(QStringLiteral("lastUploadTime"));
    bool ok = false;
    const double last = stored.toDouble(&ok);
    const bool isNumber = stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong ||
                          stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::ULongLong;
    return isNumber && ok && std::isfinite(last) ? last : now;
}

void WundergroundUpdateThread::setLastUploadDate()
{
    // Zero means that no upload date has been set yet. Storing it would make the next gap reach
    // back to 1970.
    if (historicalUploadDate == 0 || !makeLastUploadFolder())
        return;
    QString error;
    const QVariantMap dict{{QStringLiteral("lastUploadTime"), historicalUploadDate}};
    if (!PropertyList::writeFile(lastUploadFile(), dict, PropertyList::Format::Xml, false, &error))
        SL_DIAG(QStringLiteral("Wunderground: the last-upload file could not be written: %1").arg(error));
}

// Starts one request and returns; the result arrives later through replyEnded or requestFailed.
// The query is complete before the request starts, so the sample is not needed afterwards. Each
// early return leaves nothing under way.
void WundergroundUpdateThread::doUpload(bool realTime, const WeatherSample& sample, double date)
{
    WundergroundRequest::Options options;
    options.realTime = realTime;
    options.realTimeInterval = boundedInterval(Settings::wundergroundUpdateRFRate.get());
    options.uploadIndoor = Settings::wundergroundUploadIndoor.get();
    // Checked before the password is read and the running state set, so an empty sample causes no
    // request. In a catch-up run the caller still goes on to the next slot.
    if (!readingToSend(WundergroundRequest::carriesReading(sample, options), QStringLiteral("Wunderground"))) {
        report(0, AverageTime.load());
        return;
    }
    const WundergroundRequest::Identity identity{Settings::wundergroundStationID.get(),
                                                 readPassword()};
    const QByteArray query = WundergroundRequest::buildQuery(identity, sample, date, options);
    if (Settings::com_ostrel_wunderground_log.get())
        SL_DIAG(QStringLiteral("Wunderground:  ") + QString::fromLatin1(WundergroundRequest::loggableQuery(query)));

    setState(doingHistorical ? UploadState::RunningHistorical : UploadState::Running);
    report(0, AverageTime.load());

    const QUrl& endpoint = realTime ? m_endpoints.realTime : m_endpoints.normal;
    // Joined as bytes because buildQuery has already percent-encoded its values, and a second
    // encoding would turn each "%" into "%25". Strict parsing then refuses a malformed result
    // instead of repairing it.
    const QByteArray address = endpoint.toEncoded() + '?' + query;
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!hasNetwork() || !isHttpsAddress(endpoint) || !url.isValid()) {
        // No request can be made (an address that is not https, say).
        setState(UploadState::NoConnection);
        report(0, AverageTime.load());
        return;
    }
    if (!startRequest(url))
        return;
    // The length of the address with its query, not counting HTTP headers. replyEnded adds it to
    // the total only once the service has accepted the upload.
    data_sent_length = uint64_t(address.size());
    report(0, AverageTime.load());
}

UploadRunState WundergroundUpdateThread::replyState(const QByteArray& body) const
{
    return WundergroundRequest::classifyReply(body);
}

UploadRunState WundergroundUpdateThread::failureState(QNetworkReply::NetworkError error) const
{
    // Only these two errors count as having no internet. Others, such as a refused connection or
    // an unknown host, are reported as a failed connection.
    const bool offline =
        error == QNetworkReply::NetworkSessionFailedError || error == QNetworkReply::TemporaryNetworkFailureError;
    return offline ? UploadState::NoInternet : UploadState::ConnectionFailed;
}

void WundergroundUpdateThread::replyEnded(UploadRunState state)
{
    // Remembered before the flag can be cleared below, so that the outcome is still logged as one
    // of catch-up.
    const bool wasCatchingUp = doingHistorical;
    if (state == UploadState::Running) {
        bytes_sent.fetch_add(data_sent_length);
        bad_packets.fetch_add(1);
        setLastUploadDate();
    } else {
        // Ending the run makes the next pass read the last-upload file again, so catch-up restarts
        // from the last stored date and not from the slot reached in memory.
        doingHistorical = false;
    }
    if (wasCatchingUp)
        logCatchUpOutcome(state);
}

void WundergroundUpdateThread::requestFailed(UploadRunState state, QNetworkReply::NetworkError error)
{
    Q_UNUSED(error);
    const bool wasCatchingUp = doingHistorical;
    // As with a refused reply, the next pass works out the gap again from the stored date.
    doingHistorical = false;
    if (wasCatchingUp)
        logCatchUpOutcome(state);
}

void WundergroundUpdateThread::logCatchUpOutcome(UploadRunState state)
{
    const bool logging =
        Settings::wundergroundEnableHistoricalLogging.get();
    switch (state) {
    case UploadState::Running:
        if (logging)
            sendLogMessage(Strings::get(QStringLiteral("Historical record upload OK")));
        break;
    // A rejected password is logged even with catch-up logging off, because the user has to act on
    // it. The other outcomes follow the setting.
    case UploadState::Rejected:
        sendLogMessage(Strings::get(
            QStringLiteral("Historical record upload FAILED - password error - retrying in 1 minute.")));
        break;
    case UploadState::UnreadableReply:
        if (logging)
            sendLogMessage(Strings::get(
                QStringLiteral("Historical record upload FAILED - no reply from server - retrying in 1 minute")));
        break;
    default:
        if (logging)
            sendLogMessage(Strings::get(QStringLiteral("Historical record upload FAILED - retrying in 1 minute")));
        break;
    }
}

bool WundergroundUpdateThread::sendLogMessage(const QString& text)
{
    UserLog::post(Strings::format(QStringLiteral("Wunderground: %@"), text));
    return true;
}
