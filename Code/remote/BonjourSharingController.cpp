#include "remote/BonjourSharingController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "platform/Zeroconf.h"
#include "remote/AddressTurns.h"
#include "remote/GuardedTcpServer.h"
#include "remote/LegacyRecord.h"

namespace {

// Records sent in one turn of the server's thread before it accepts again.
constexpr int kRecordsPerTurn = 32;
// What a client may send, and have read and dropped, before it is closed.
constexpr qint64 kMaxDroppedBytes = 1 << 20;

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The remote-control server's bounds on its sockets, for clients that take
// one record: a client that does not take its record and close in 10
// seconds is dropped; what a client sends is only dropped, and its buffer is
// small.
GuardedTcpServer::Limits legacyLimits()
{
    GuardedTcpServer::Limits limits;
    limits.readBufferBytes = 4096;
    limits.requestMs = 10000;
    return limits;
}

// Accepts on the server's thread within the bounds of GuardedTcpServer (at
// most 32 sockets from one address and 256 in all, with room kept for a new
// client) and serves the clients by turns of their addresses, a bounded
// number in each turn of the thread: a flood of connections from one address
// is refused beyond its share and waits behind every other address. The
// record goes straight to the network; what it does not take at once (the
// unsent output of a socket is never more than one record, at most 8000
// bytes) waits in the socket within the client's time.
class LegacyListener : public GuardedTcpServer
{
public:
    explicit LegacyListener(BonjourSharingController& owner) : GuardedTcpServer(legacyLimits()), m_owner(owner)
    {
        setLogName(QStringLiteral("Legacy client server"));
        connect(this, &QTcpServer::newConnection, this, [this] { take(); });
    }

private:
    void take()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            m_waiting.push(socket->peerAddress(), socket);
        }
        nextTurn();
    }

    void nextTurn()
    {
        if (m_turnDue || m_waiting.empty())
            return;
        m_turnDue = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_turnDue = false;
                serve();
            },
            Qt::QueuedConnection);
    }

    void serve()
    {
        int served = 0;
        while (served < kRecordsPerTurn) {
            auto next = m_waiting.take();
            if (!next)
                break;
            // Gone while it waited: closed by the client, its time or a new client.
            if (QTcpSocket* socket = next->second) {
                send(*socket);
                ++served;
            }
        }
        nextTurn();
    }

    void send(QTcpSocket& socket)
    {
        const int fd = int(socket.socketDescriptor());
        const std::string record = m_owner.recordForClient();
        const qsizetype size = qsizetype(record.size());
        qsizetype sent = 0;
        if (size > 0) {
            const ssize_t n = ::send(fd, record.data(), size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent = qsizetype(n);
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                sent = size;  // the client has gone
        }
        if (sent < size)
            socket.write(record.data() + sent, size - sent);
        closeAfterRecord(socket);
    }

    // An orderly close after the record. A socket closed while bytes the
    // client sent lie unread is reset, and a reset can throw away the
    // record before the client has read it. So the sending side is shut once
    // the record has gone (the client sees the end of the stream), and what
    // the client sent, then or later, is read and dropped until it closes
    // its side; the socket then closes with nothing unread. A client that
    // keeps it open is closed when its time runs out, one that sends more
    // than kMaxDroppedBytes at once.
    static void closeAfterRecord(QTcpSocket& socket)
    {
        QPointer<QTcpSocket> s(&socket);
        auto dropped = std::make_shared<qint64>(0);
        auto drop = [s, dropped] {
            char bytes[4096];
            while (s && s->bytesAvailable() > 0) {
                const qint64 n = s->read(bytes, sizeof bytes);
                if (n <= 0)
                    break;
                *dropped += n;
                if (*dropped > kMaxDroppedBytes) {
                    s->abort();
                    return;
                }
            }
        };
        auto shutWhenSent = [s] {
            if (s && s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(s->socketDescriptor()), SHUT_WR);
        };
        QObject::connect(&socket, &QIODevice::readyRead, &socket, drop);
        QObject::connect(&socket, &QIODevice::bytesWritten, &socket, shutWhenSent);
        drop();
        shutWhenSent();
    }

    BonjourSharingController& m_owner;
    AddressTurns<QPointer<QTcpSocket>> m_waiting;  // accepted, not yet sent their record
    bool m_turnDue = false;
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

int BonjourSharingController::openSockets()
{
    int open = 0;
    if (auto* listener = static_cast<GuardedTcpServer*>(listeningSocket.load()))
        QMetaObject::invokeMethod(
            listener, [&] { open = listener->openSockets(); }, Qt::BlockingQueuedConnection);
    return open;
}

void BonjourSharingController::updateCurrentWeather(const WeatherSample& sample, const StationComms& comms)
{
    QMutexLocker locker(&m_lock);
    currentData = sample;
    currentComms = comms;
    ++m_version;
}

void BonjourSharingController::updateCurrentMinMax(const MinMaxRecord& today)
{
    QMutexLocker locker(&m_lock);
    clientMinMax = today;
    ++m_version;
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
                ++m_version;
            }
        }
    }
    WeatherSample sample;
    StationComms comms;
    MinMaxRecord today;
    LegacyExtras extras;
    quint64 version = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_recordVersion == m_version)
            return m_record;
        sample = currentData;
        comms = currentComms;
        today = clientMinMax;
        extras = m_extras;
        version = m_version;
    }
    std::string record = LegacyRecord::build(sample, comms, today, extras);
    QMutexLocker locker(&m_lock);
    if (m_version == version) {
        m_record = record;
        m_recordVersion = version;
    }
    return record;
}
