/*
 * Runs the periodic upload: each pass checks the settings, takes a fresh sample, builds a report
 * and offers it to the configured servers in turn. The exchange is a chain of socket signals and
 * two timers, with m_exchange.step telling each handler what it is waiting for. A failed step
 * queues tryNextServer(); success or running out of servers leads to exchangeEnded(), which calls
 * finishPass() to arm the next pass. A pass that starts no exchange calls finishPass() itself. The
 * passcode lives in the keychain, with the plain setting as the fallback.
 */
#include "remote/uploads/cwop/CWOPUpdateThread.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/UserLog.h"

namespace {

const QString kPlainPasscodeKey = QStringLiteral("CWOPPassword");

UploadWorkerConfig cwopConfig()
{
    UploadWorkerConfig c;
    c.enableKey = Settings::CWOPEnabled.key();
    c.countdownLimit = CWOPUpdateThread::kCountdownLimit;
    c.helloId = kCWOPThreadHello;
    c.aliveId = kCWOPThreadAlive;
    c.aliveSeconds = 120;
    c.freshSeconds = 720;
    c.quietChecks = 1;
    return c;
}

Defaults& settings() { return Defaults::sharedInstance(); }

QString text(const char* key) { return Strings::get(QString::fromLatin1(key)); }
QString format(const char* key, const QString& arg) { return Strings::format(QString::fromLatin1(key), arg); }

// Spaces and control characters are refused too, as the range starts above 0x20. An empty string
// passes, so callers must test for that separately.
bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

class CWOPService final : public UploadService
{
public:
    UploadServiceId id() const override { return UploadServiceId::CWOP; }
    QString name() const override { return QStringLiteral("CWOP"); }
    UploadWorkerConfig config() const override { return cwopConfig(); }
    std::unique_ptr<UploadWorker> makeWorker(UploadHost& host) const override
    {
        return std::make_unique<CWOPUpdateThread>(host);
    }
};

} // namespace

const UploadService& CWOPUpdateThread::uploadService()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the workers that hold it.
    static const CWOPService service;
    return service;
}

CWOPUpdateThread::CWOPUpdateThread(UploadHost& host)
    : UploadWorker(uploadService(), host), m_random(std::random_device{}() ^ unsigned(Clock::current().now()))
{
}

CWOPUpdateThread::~CWOPUpdateThread()
{
    // The socket is a child of this object and is deleted by the QObject destructor, after the
    // members here are gone. Cutting its connections first keeps a late signal from running a
    // handler on a half-destroyed worker.
    if (sockfd)
        sockfd->disconnect(this);
}

void CWOPUpdateThread::movePasscodeToKeychain()
{
    Defaults& defaults = settings();
    // Only a passcode the user stored: the factory "-1" is no secret.
    if (!defaults.userValues().contains(kPlainPasscodeKey))
        return;
    // The setting is cleared only after the keychain has accepted the passcode. If the write fails
    // the setting stays, readPasscode() keeps finding it there, and a later start tries again.
    const QString plain = Settings::CWOPPassword.as<QString>();
    const Keychain::Status status =
        Keychain::sharedInstance().writePassword(QString::fromLatin1(kPasscodeAccount), plain);
    if (status != Keychain::Status::Success) {
        SL_DIAG(QStringLiteral("CWOP: the passcode could not be moved to the keychain (status %1)").arg(int(status)));
        return;
    }
    Settings::CWOPPassword.reset();
    SL_DIAG(QStringLiteral("CWOP: the passcode was moved from the settings to the keychain"));
}

QString CWOPUpdateThread::readPasscode()
{
    QString passcode;
    if (Keychain::sharedInstance().readPassword(QString::fromLatin1(kPasscodeAccount), &passcode) ==
        Keychain::Status::Success)
        return passcode;
    // Not moved yet, or never set: the setting (the factory "-1").
    return Settings::CWOPPassword.as<QString>();
}

bool CWOPUpdateThread::writePasscode(const QString& passcode)
{
    const bool stored = Keychain::sharedInstance().writePassword(QString::fromLatin1(kPasscodeAccount), passcode) ==
                        Keychain::Status::Success;
    // Once the keychain holds the new passcode, an older one in the setting must go, or
    // readPasscode() would return it whenever a keychain read failed.
    if (stored)
        Settings::CWOPPassword.reset();
    return stored;
}

QString CWOPUpdateThread::wxnowFile()
{
    return Paths::expand(Settings::webPath.get()) + QStringLiteral("/SLWeb/WXNOW.txt");
}

void CWOPUpdateThread::threadMethod()
{
    movePasscodeToKeychain();
    // The exchange code uses both timers without a null check, so they are made before the base
    // class method runs.
    StepTimer = Timers::make();
    PauseTimer = Timers::make();
    UploadWorker::threadMethod();
}

void CWOPUpdateThread::runStateChanged(int state)
{
    // Queued, so the pass is armed from the event loop of the thread this object lives in and not
    // inside the caller's stack.
    if (state == 1 || state == 2)
        QMetaObject::invokeMethod(this, [this] { armNextPass(0.2); }, Qt::QueuedConnection);
}

// Spreads the interval by up to 5 % either way: with b at 600 seconds j is below 30, so the result
// lies between 570 and 630. The five-minute minimum applies before the spread, so a b of 300 can
// still give a wait of about 285 seconds.
double CWOPUpdateThread::jitteredInterval()
{
    const double minutes = std::max(double(Settings::CWOPUpdateTime.get()), kMinimumMinutes);
    const double b = boundedInterval(minutes * 60.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double j = b / 20.0 * unit(m_random);
    return unit(m_random) > 0.5 ? b + j : b - j;
}

bool CWOPUpdateThread::runPass()
{
    if (!enabled()) {
        setState(UploadState::Disabled);
        report(SentTime.load(), 0);
        park();
        return true;
    }
    // Drawn before any check, so finishPass() has a wait to use whichever way the pass ends.
    thread_wait = jitteredInterval();
    // An ID or passcode that is not of their form would change the APRS-IS
    // session (a line break ends the login early): nothing is sent.
    if (!CWOPPacket::isValidStationID(Settings::CWOPStationID.get()) ||
        !CWOPPacket::isValidPasscode(readPasscode()))
        setState(UploadState::IdentityMissing);
    if (!Settings::locationSet.get())
        setState(UploadState::Rejected);

    // The state is read back here, so the identity and location checks above take effect through
    // blocksUploads() and not through an early return.
    const bool mayUpload = !blocksUploads(current_state.load()) && m_host.hasFirstSampleBeenTaken() &&
                           !m_host.isHistoricalDLInProgress();
    if (mayUpload) {
        m_sample = m_host.getImmediateSample();
        if (sampleIsFresh(m_sample)) {
            setState(UploadState::Running);
            // When an exchange has started, exchangeEnded() will call finishPass(). Falling
            // through as well would arm the next pass while the servers are still being tried.
            if (doUpload())
                return true;  // the exchange ends the pass
        } else {
            SL_DIAG(QStringLiteral("CWOP - no weather from main thread (may be busy) - not sending just now."));
        }
    }
    finishPass();
    return true;
}

void CWOPUpdateThread::finishPass()
{
    // Replaces the drawn interval with a short one after every server has failed. This depends on
    // the state being set before finishPass() is called, as exchangeEnded() does.
    if (current_state.load() == UploadState::AllServersFailed)
        thread_wait = kRetryAfterFailure;
    if (enabled()) {
        const int total = int(thread_wait);
        // Fractions of a second are dropped for the log line only: a wait of 634.7 seconds is
        // shown as 10 minutes and 34 seconds, while the timer gets the full value.
        const int m = total / 60, s = total % 60;
        if (m == 0)
            sendLogMessage(Strings::format(text("Next transmission in %i seconds."), s));
        else if (m == 1)
            sendLogMessage(Strings::format(text("Next transmission in %i minute, %i seconds."), m, s));
        else
            sendLogMessage(Strings::format(text("Next transmission in %i minutes and %i seconds."), m, s));
    }
    report(SentTime.load(), 0);
    armNextPass(thread_wait);
}

bool CWOPUpdateThread::doUpload()
{
    CWOPPacket::Input in;
    in.stationID = Settings::CWOPStationID.get();
    in.latitude = Settings::locLatitude.get();
    in.longitude = Settings::locLongitude.get();
    in.rain24hInches = m_host.get24HrRainInches();
    in.hardwareCode = m_host.getWDHardwareCode();
    in.nowUtc = Clock::current().now();
    in.omit.temperature = Settings::CWOPDontSendTemperature.get();
    in.omit.wind = Settings::CWOPDontSendWind.get();
    in.omit.rain = Settings::CWOPDontSendRain.get();
    in.omit.pressure = Settings::CWOPDontSendPressure.get();
    in.omit.humidity = Settings::CWOPDontSendHumidity.get();
    const CWOPPacket::Report packet = CWOPPacket::build(in, m_sample);
    for (const QString& line : packet.omissionLogLines)
        sendLogMessage(line);

    // Counts reports built, not delivered: it goes up before the check for missing data and before
    // any server is contacted.
    sent_packets.fetch_add(1);
    setState(UploadState::Transmitting);
    report(SentTime.load(), 0);
    // Comes before the missing check, so the text file is also written for a report that is then
    // held back.
    saveTextFile(packet.text);
    if (packet.missing) {
        sendLogMessage(text("Not sending due to missing data. Check Skyloom Status from Tools menu."));
        sendLogMessage(text("Sensor data error - data not sent, will retry later..."));
        setState(UploadState::DataError);
        report(SentTime.load(), 0);
        return false;
    }
    // The passcode is read again here. If it has become invalid since runPass() checked it,
    // loginLine() returns an empty line and writeLine() fails the step.
    sendCWOP(CWOPPacket::loginLine(in.stationID, readPasscode()), packet.text);
    return true;
}

void CWOPUpdateThread::saveTextFile(const QByteArray& report)
{
    if (!Settings::CWOPSaveWXNOW.get())
        return;
    const QString file = wxnowFile();
    const QString folder = QFileInfo(file).path();
    // mkdir() creates the last folder only, so the web folder above it must exist already;
    // otherwise the error is logged and no file is written.
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder)) {
        sendLogMessage(format("***Error*** Couldn't make directory for CWOP file. Path was: %@", folder));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a program
    // reading WXNOW.txt does not see half a report, and a failed write leaves the old file in
    // place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(report) != report.size() || !out.commit())
        sendLogMessage(format("***Error*** Couldn't write CWOP file. File was: %@", file));
}

bool CWOPUpdateThread::sendLogMessage(const QString& line)
{
    if (Settings::CWOPLogOperationCheckBox.get())
        UserLog::post(Strings::format(QStringLiteral("CWOP: %@"), line));
    return true;
}

// ---- the exchange with the servers ----

void CWOPUpdateThread::sendCWOP(const QByteArray& login, const QByteArray& report)
{
    sendLogMessage(text("Starting connection..."));
    // Resets the server number to 0, and tryNextServer() counts up before use, so each report
    // starts with server 1.
    m_exchange = Exchange{};
    m_exchange.active = true;
    m_exchange.login = login;
    m_exchange.report = report;
    tryNextServer();
}

void CWOPUpdateThread::tryNextServer()
{
    dropSocket();
    // With five servers the sixth call ends the exchange. The number is raised before the settings
    // are read, so a server with an unusable host or port is passed over like one that refused.
    if (++m_exchange.server > kServers) {
        sendLogMessage(text(" ***FAILED***"));
        exchangeEnded(UploadState::AllServersFailed);
        return;
    }
    const int k = m_exchange.server;
    m_exchange.host = Settings::CWOPURLN.get(k).trimmed();
    const qint64 port = Settings::CWOPURLNPort.get(k);
    sendLogMessage(format("Trying to connect to %@.", m_exchange.host));
    // The port range must hold before the cast to quint16 below, which would otherwise wrap: 65537
    // would become port 1.
    if (m_exchange.host.isEmpty() || m_exchange.host.size() > kMaxHostLength || !isAscii(m_exchange.host) ||
        port < 1 || port > 65535) {
        serverFailed(format("DNS lookup failed. Host %@ is not known.", m_exchange.host));
        return;
    }
    QTcpSocket* socket = new QTcpSocket(this);
    sockfd = socket;
    // Nothing the server says is needed: it is read and dropped.
    socket->setReadBufferSize(4096);
    connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->skip(socket->bytesAvailable()); });
    connect(socket, &QTcpSocket::connected, this, &CWOPUpdateThread::socketConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &CWOPUpdateThread::socketError);
    connect(socket, &QTcpSocket::bytesWritten, this, &CWOPUpdateThread::bytesWritten);
    // The handlers, the step and the timer are in place before connectToHost(), so a signal it
    // raises at once already finds the right step.
    m_exchange.step = Step::Connecting;
    // The limit covers the host look-up and the connection.
    StepTimer->start(kStepLimit, false, [this] { stepTimedOut(); });
    socket->connectToHost(m_exchange.host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

void CWOPUpdateThread::serverFailed(const QString& logLine)
{
    StepTimer->stop();
    PauseTimer->stop();
    sendLogMessage(logLine);
    // Queued because callers go on using the socket after this returns, and may be inside one of
    // its signals, while tryNextServer() drops it. It also keeps a run of bad hosts from nesting
    // calls. Each failure must get here only once, as every queued call moves on by one server.
    QMetaObject::invokeMethod(this, [this] { tryNextServer(); }, Qt::QueuedConnection);
}

void CWOPUpdateThread::stepTimedOut()
{
    if (!m_exchange.active)
        return;
    if (m_exchange.step == Step::Connecting)
        serverFailed(format("Cannot connect to host: %@.", m_exchange.host));
    else
        serverFailed(format("Sending data to %@ failed.", m_exchange.host));
    // Drops the socket now instead of waiting for the queued attempt, so a late signal from it
    // cannot report a second failure.
    dropSocket();
}

void CWOPUpdateThread::socketConnected()
{
    // Ignores a signal from a socket that has since been replaced, or one arriving in another
    // step.
    if (sender() != sockfd.data() || m_exchange.step != Step::Connecting)
        return;
    StepTimer->stop();
    sendLogMessage(format("Connecting to %@.", m_exchange.host));
    m_exchange.step = Step::PauseBeforeLogin;
    PauseTimer->start(kPauseBeforeLogin, false, [this] { writeLine(m_exchange.login, Step::Login); });
}

void CWOPUpdateThread::socketError()
{
    QTcpSocket* socket = sockfd.data();
    if (!socket || sender() != socket || !m_exchange.active)
        return;
    const QAbstractSocket::SocketError error = socket->error();
    // The server may close once the report is in.
    if (m_exchange.step == Step::PauseAfterReport && error == QAbstractSocket::RemoteHostClosedError)
        return;
    SL_DIAG(QStringLiteral("CWOPThread: %1 (%2)").arg(socket->errorString(), m_exchange.host));
    if (m_exchange.step == Step::Connecting)
        serverFailed(error == QAbstractSocket::HostNotFoundError
                         ? format("DNS lookup failed. Host %@ is not known.", m_exchange.host)
                         : format("Cannot connect to host: %@.", m_exchange.host));
    else
        serverFailed(format("Sending data to %@ failed.", m_exchange.host));
    // Further signals from this socket would queue another attempt and skip a server. It is
    // deleted later, by dropSocket().
    socket->disconnect(this);
}

void CWOPUpdateThread::writeLine(const QByteArray& line, Step step)
{
    QTcpSocket* socket = sockfd.data();
    if (!socket)
        return;
    // Set before the write, because bytesWritten() uses the step to tell whether the login or the
    // report has gone out.
    m_exchange.step = step;
    // write() only puts the line into the socket's buffer; a full count here means accepted, and
    // bytesWritten() reports the progress. An empty line is refused, as no bytesWritten signal
    // would follow it.
    if (line.isEmpty() || socket->state() != QAbstractSocket::ConnectedState ||
        socket->write(line) != line.size()) {
        serverFailed(format("Sending data to %@ failed.", m_exchange.host));
        socket->disconnect(this);
        return;
    }
    StepTimer->start(kStepLimit, false, [this] { stepTimedOut(); });
}

void CWOPUpdateThread::bytesWritten()
{
    QTcpSocket* socket = sockfd.data();
    // The signal can come several times for one line. The step is complete only when the buffer is
    // empty, which means the data went to the system, not that the server accepted it.
    if (!socket || sender() != socket || socket->bytesToWrite() > 0)
        return;
    if (m_exchange.step == Step::Login) {
        StepTimer->stop();
        m_exchange.step = Step::PauseAfterLogin;
        PauseTimer->start(kPauseAfterLogin, false, [this] { writeLine(m_exchange.report, Step::Report); });
    } else if (m_exchange.step == Step::Report) {
        StepTimer->stop();
        sendLogMessage(format("Sending data to %@. Success.", m_exchange.host));
        m_exchange.step = Step::PauseAfterReport;
        PauseTimer->start(kPauseAfterReport, false, [this] {
            // The socket is looked up again when the timer fires, as the pointer may have become
            // null during the pause.
            if (QTcpSocket* s = sockfd.data())
                s->disconnectFromHost();
            sendLogMessage(text("Finished."));
            // The state records which server took the report: server 3 gives RunningServer1 + 2.
            exchangeEnded(UploadState::RunningServer1 + m_exchange.server - 1);
        });
    }
}

void CWOPUpdateThread::dropSocket()
{
    if (QTcpSocket* socket = sockfd.data()) {
        // Disconnected before abort(), whose signals would otherwise run the handlers here.
        // deleteLater() allows for being called from one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    sockfd = nullptr;
}

void CWOPUpdateThread::exchangeEnded(UploadRunState state)
{
    StepTimer->stop();
    PauseTimer->stop();
    if (QTcpSocket* socket = sockfd.data()) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    sockfd = nullptr;
    // exchangeInProgress() reads this flag, so it is cleared before finishPass() arms the next
    // pass.
    m_exchange.active = false;
    m_exchange.step = Step::Idle;
    setState(state);
    // Adds to the counter that acks() hands out, for end states from Running to 255.
    if (state >= UploadState::Running && state <= 255)
        bad_packets.fetch_add(1);
    report(SentTime.load(), 0);
    finishPass();
}
