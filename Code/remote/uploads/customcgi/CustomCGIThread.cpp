/*
 * Uploads weather samples to the address in the settings, one HTTP request per pass. runPass
 * checks the switch, the address, the sample's age and its content; doUpload then joins address
 * and query pieces and starts the request. How the request ended is settled in replyEnded,
 * requestFailed or requestUnanswered, which count acceptances and correct the bytes sent. The text
 * of the day's highs and lows is shared between threads, so it is replaced and picked up under
 * m_dailyLock.
 */
#include "remote/uploads/customcgi/CustomCGIThread.h"

#include <limits>

#include <QUrl>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"

namespace {

UploadWorkerConfig customCGIConfig()
{
    UploadWorkerConfig c;
    c.enableKey = Settings::CustomCGIEnabled.key();
    // The countdown takes one pass a second, so the first upload comes about 30 seconds after the
    // gate opens.
    c.countdownLimit = CustomCGIThread::kCountdownLimit;
    c.helloId = kCustomCGIThreadHello;
    c.aliveId = 0;
    // A sample must be younger than two minutes to pass sampleIsFresh.
    c.freshSeconds = 120;
    return c;
}

class CustomCGIService final : public UploadService
{
public:
    UploadServiceId id() const override { return UploadServiceId::CustomCGI; }
    QString name() const override { return QStringLiteral("CustomCGI"); }
    UploadWorkerConfig config() const override { return customCGIConfig(); }
    std::unique_ptr<UploadWorker> makeWorker(UploadHost& host) const override
    {
        return std::make_unique<CustomCGIThread>(host, UploadWorker::extraCaCertificatesFromEnvironment());
    }
};

} // namespace

// Built on the first call and kept until the program ends, because workers hold a reference to it.
// Being static, it can be called before the worker's base class is constructed.
const UploadService& CustomCGIThread::uploadService()
{
    static const CustomCGIService service;
    return service;
}

// The reply limit and its state are the ones classifyReply uses, so an overlong reply is named the
// same way in both places.
CustomCGIThread::CustomCGIThread(UploadHost& host, QList<QSslCertificate> extraCaCertificates)
    : HttpUploadWorker(uploadService(), host,
                       Limits{kServiceTimeout, kRequestIdleTimeout, CustomCGIRequest::kMaxReplyBytes,
                              UploadState::ReplyTooLong},
                       std::move(extraCaCertificates))
{
}

CustomCGIThread::~CustomCGIThread() = default;

void CustomCGIThread::updateDailyHiLows()
{
    // Today's minutes; before the first of them is stored the day has no
    // highs and lows, and the requests carry none.
    const int64_t older = m_host.startIndexOfToday();
    // A negative index means today has no stored minute yet; dropping the set keeps yesterday's
    // highs and lows out of today's requests.
    if (older < 0) {
        QMutexLocker lock(&m_dailyLock);
        m_daily.reset();
        return;
    }
    CustomCGIRequest::UserUnits units;
    units.temperature = Settings::temperatureUnitsMenu.get();
    units.pressure = Settings::pressureUnitsMenu.get();
    units.windspeed = Settings::windspeedUnitsMenu.get();

    // The set is built without the lock, so the worker does not wait for eleven statistics
    // queries. A row without a value adds nothing to it.
    auto pieces = std::make_shared<QByteArray>();
    for (const CustomCGIRequest::DailyRow& row : CustomCGIRequest::kDailyRows) {
        StatsQuery q;
        q.query_type = row.queryType;
        q.data_selector = row.dataSelector;
        q.older_index = older;
        q.newer_index = 0;
        q.location = 0;
        const StatsQueryReply reply = m_host.handleQuery(q);
        *pieces += CustomCGIRequest::dailyPiece(row, reply.value, reply.time, units);
    }
    // Only the pointer changes under the lock; an upload that already took the old set keeps it
    // alive until it is done.
    QMutexLocker lock(&m_dailyLock);
    m_daily = std::move(pieces);
}

QByteArray CustomCGIThread::dailyHiLows() const
{
    QMutexLocker lock(&m_dailyLock);
    return m_daily ? *m_daily : QByteArray();
}

// Returns false on every path, which leaves it to the base class to arm the next pass after
// thread_wait seconds.
bool CustomCGIThread::runPass()
{
    if (!enabled()) {
        setState(UploadState::Disabled);
        return false;
    }
    // Read at each pass, so a new rate takes effect without a restart.
    thread_wait = boundedInterval(Settings::CustomCGIUpdateRate.get());
    // The address is checked afresh at every pass: filling it in makes the
    // next pass upload.
    if (Settings::CustomCGIURL.get().trimmed().isEmpty()) {
        setState(UploadState::IdentityMissing);
        // Nothing was sent, so the report repeats the time already stored.
        report(SentTime.load(), 0);
        return false;
    }
    // Kept in a member so that doUpload sends the very sample that was tested here.
    m_sample = m_host.getImmediateSample();
    if (!sampleIsFresh(m_sample))
        return false;
    // On a missing reading, readingToSend has already set the state and written the log; the other
    // branch only has to report.
    if (readingToSend(CustomCGIRequest::carriesReading(m_sample), Strings::get(QStringLiteral("Custom HTTP upload"))))
        doUpload();
    else
        report(SentTime.load(), 0);
    return false;
}

void CustomCGIThread::doUpload()
{
    const QString address = Settings::CustomCGIURL.get().trimmed();
    std::shared_ptr<const QByteArray> daily;
    {
        // Copies the pointer and lets go of the lock before the request text is built.
        QMutexLocker lock(&m_dailyLock);
        daily = m_daily;
    }
    const double delta3 = m_host.pressureDelta3Unconverted();
    const QByteArray pieces =
        CustomCGIRequest::buildPieces(m_sample, Clock::current().now(), Settings::send_local_CB.get(),
                                      delta3, daily ? *daily : QByteArray());
    // Plain joining: an address ending in "?id=5" continues as "?id=5&dateutc=...". The address
    // itself must therefore open the query.
    const QString text = address + QString::fromLatin1(pieces);

    // Reported before the address is checked, so the controller gets the full text even when it is
    // then refused.
    setState(UploadState::Running);
    report(0, AverageTime.load(), text);

    // As typed: the tolerant reading mends stray spaces of a typed address.
    const QUrl url(text, QUrl::TolerantMode);
    if (!hasNetwork() || !CustomCGIRequest::isUsableAddress(url)) {
        // Only http and https: a file: address or another scheme is not opened.
        setState(UploadState::BadAddress);
        report(0, AverageTime.load());
        return;
    }
    if (!startRequest(url))
        return;
    // Counts the characters of the address and its query, not the HTTP headers. The length is
    // remembered so that takeBackLength can undo this addition.
    data_sent_length = uint64_t(text.size());
    bytes_sent.fetch_add(data_sent_length);
    report(0, AverageTime.load());
}

// Errors not listed, such as a connection closed by the server, stay ConnectionFailed and keep
// their bytes counted; a host that was not found gives ServerNotFound and takes them back.
// `takeBackLength` may be null.
UploadRunState CustomCGIThread::connectionErrorState(QNetworkReply::NetworkError error, bool* takeBackLength)
{
    UploadRunState state = UploadState::ConnectionFailed;
    switch (error) {
    case QNetworkReply::HostNotFoundError: state = UploadState::ServerNotFound; break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: state = UploadState::BadAddress; break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: state = UploadState::NoInternet; break;
    default: break;
    }
    // Only the failures that never reached the server take the request's
    // length off the bytes sent.
    if (takeBackLength)
        *takeBackLength = state != UploadState::ConnectionFailed;
    return state;
}

UploadRunState CustomCGIThread::replyState(const QByteArray& body) const
{
    return CustomCGIRequest::classifyReply(body);
}

UploadRunState CustomCGIThread::failureState(QNetworkReply::NetworkError error) const
{
    return connectionErrorState(error, nullptr);
}

// The smaller of the two is subtracted so the unsigned counter cannot wrap: a length of 300
// against a count of 200 takes off 200. The length is not cleared, so call this at most once per
// request.
void CustomCGIThread::takeBackLength()
{
    bytes_sent.fetch_sub(std::min<uint64_t>(data_sent_length, bytes_sent.load()));
}

// bad_packets counts accepted uploads here. An answered request without acceptance loses its bytes
// again.
void CustomCGIThread::replyEnded(UploadRunState state)
{
    if (state == UploadState::Running)
        bad_packets.fetch_add(1);
    else
        takeBackLength();
}

// The state alone is not used; the error is classified again to learn whether the bytes are to be
// taken back.
void CustomCGIThread::requestFailed(UploadRunState state, QNetworkReply::NetworkError error)
{
    Q_UNUSED(state);
    bool takeBack = false;
    connectionErrorState(error, &takeBack);
    if (takeBack)
        takeBackLength();
}

// A request that got no answer counts as not sent.
void CustomCGIThread::requestUnanswered()
{
    takeBackLength();
}
