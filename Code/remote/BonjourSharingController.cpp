#include "remote/BonjourSharingController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <chrono>

#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "platform/Zeroconf.h"
#include "remote/LegacyRecord.h"

namespace {

constexpr int kClientMs = 10000;  // a client that does not take its record in time is dropped

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Accepts on the server's thread and serves each client at once.
class LegacyListener : public QTcpServer
{
public:
    explicit LegacyListener(BonjourSharingController& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const std::string record = m_owner.recordForClient();
        if (!record.empty())
            socket->write(record.data(), qint64(record.size()));
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    }

private:
    BonjourSharingController& m_owner;
};

} // namespace

BonjourSharingController::BonjourSharingController() = default;

BonjourSharingController::~BonjourSharingController()
{
    stop();
}

BonjourSharingController& BonjourSharingController::sharedInstance()
{
    static BonjourSharingController instance;
    return instance;
}

void BonjourSharingController::setController(RemoteController* c)
{
    controller.store(c);
}

void BonjourSharingController::setListenAddress(const QHostAddress& address, quint16 firstPort, bool announce)
{
    m_address = address;
    m_firstPort = firstPort;
    m_announce = announce;
}

void BonjourSharingController::Init()
{
    UserLog::post(Strings::get(QStringLiteral("Starting server...")));
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Legacy data server"));
    auto* listener = new LegacyListener(*this);
    listener->moveToThread(m_thread);
    m_thread->start();

    quint16 bound = 0;
    QMetaObject::invokeMethod(
        listener,
        [&] {
            SL_DIAG(QStringLiteral("Legacy client server: Trying to bind to network port"));
            // The system's own bound on waiting connections: under a flood
            // a connect is queued rather than left to SYN retries.
            listener->setListenBacklogSize(SOMAXCONN);
            for (int i = 0; i < kPorts && !bound; ++i) {
                if (listener->listen(m_address, quint16(m_firstPort + i)))
                    bound = listener->serverPort();
            }
            if (!bound)
                SL_DIAG(QStringLiteral("Legacy client server: Failed to bind to network port error %1")
                            .arg(int(listener->serverError())));
        },
        Qt::BlockingQueuedConnection);
    listeningSocket = listener;
    if (!bound) {
        UserLog::post(Strings::get(QStringLiteral(
            "***COULD NOT BIND TO ANY PORT IN THE RANGE 49250 to 49254 - SKYLOOM LEGACY CLIENTS WILL NOT WORK***")));
        stop();
        return;
    }
    SL_DIAG(QStringLiteral("Legacy client server: Got network port"));
    m_port.store(bound);
    if (m_announce) {
        netService = std::make_unique<Zeroconf>();
        netService->publish(QStringLiteral("Skyloom Weather Data Server"), QStringLiteral("_slwds._tcp."), bound,
                            [this](Zeroconf::Failure failure) {
                                publicationFailed(failure == Zeroconf::Failure::NameCollision);
                            });
    }
}

void BonjourSharingController::publicationFailed(bool nameCollision)
{
    UserLog::post(Strings::get(
        nameCollision
            ? QStringLiteral(
                  "***COULD NOT START LEGACY WEATHER SERVER - THERE IS A SKYLOOM ALREADY RUNNING ON THIS NETWORK***")
            : QStringLiteral("***COULD NOT START LEGACY WEATHER SERVER - UNKNOWN ERROR***")));
    // Called on Avahi's thread: the listening socket closes on its own.
    if (QTcpServer* listener = listeningSocket) {
        m_port.store(0);
        QMetaObject::invokeMethod(listener, [listener] { listener->close(); }, Qt::QueuedConnection);
    }
}

void BonjourSharingController::weAreQuitting()
{
    netService.reset();
}

void BonjourSharingController::stop()
{
    netService.reset();
    if (!m_thread)
        return;
    if (QTcpServer* listener = listeningSocket) {
        QMetaObject::invokeMethod(
            listener,
            [listener] {
                listener->close();
                listener->deleteLater();  // with its clients
            },
            Qt::BlockingQueuedConnection);
    }
    listeningSocket = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port.store(0);
}

void BonjourSharingController::updateCurrentWeather(const WeatherSample& sample, const StationComms& comms)
{
    QMutexLocker locker(&m_lock);
    currentData = sample;
    currentComms = comms;
}

void BonjourSharingController::updateCurrentMinMax(const MinMaxRecord& today)
{
    QMutexLocker locker(&m_lock);
    clientMinMax = today;
}

std::string BonjourSharingController::recordForClient()
{
    bool refresh = false;
    {
        QMutexLocker locker(&m_lock);
        const double now = monotonicSeconds();
        if (m_extrasTime < 0 || now - m_extrasTime >= 1.0) {
            m_extrasTime = now;
            refresh = true;
        }
    }
    if (refresh) {
        if (RemoteController* c = controller.load()) {
            if (std::optional<LegacyExtras> extras = c->legacyExtras()) {
                QMutexLocker locker(&m_lock);
                m_extras = *extras;
            }
        }
    }
    WeatherSample sample;
    StationComms comms;
    MinMaxRecord today;
    LegacyExtras extras;
    {
        QMutexLocker locker(&m_lock);
        sample = currentData;
        comms = currentComms;
        today = clientMinMax;
        extras = m_extras;
    }
    return LegacyRecord::build(sample, comms, today, extras);
}
