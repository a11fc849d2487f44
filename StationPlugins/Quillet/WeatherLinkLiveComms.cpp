/*
 * Checks that a device answers at an address and opens the plain TCP connection whose descriptor
 * stands for an awake driver. Both ways in parse the address and look up its host name before they
 * touch the network, and report failures on the host's console. The probe runs one HTTP exchange
 * and keeps nothing. connectTcp() works on a local descriptor and stores it under m_lock only
 * after the connection has succeeded, so the lock is never held while waiting.
 */
#include "WeatherLinkLiveComms.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>
#include <QtDebug>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "WLLAddress.h"
#include "WLLHost.h"
#include "WLLHttpExchange.h"

WeatherLinkLiveComms::WeatherLinkLiveComms(WLLHost& host)
    : m_host(host)
{
}

WeatherLinkLiveComms::~WeatherLinkLiveComms()
{
    closeSocket();
}

bool WeatherLinkLiveComms::testForStation(const QString& address, int waitMs)
{
    if (address.isEmpty())
        return false;
    const WLLAddress a = WLLAddress::parse(address);
    if (!a.isValid()) {
        m_host.console(QStringLiteral("Not a host name or IP address: %1").arg(address));
        return false;
    }
    // fromName() blocks until the lookup ends, and that time is not part of waitMs. Its addresses
    // only show that the name is known; the exchange below is given the parsed address.
    const QHostInfo info = QHostInfo::fromName(a.host());
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        m_host.console(QStringLiteral("DNS lookup failed. Host %1 is not known.").arg(a.host()));
        qWarning().noquote() << QStringLiteral("WLIP Driver: Host, %1, not known ").arg(a.host())
                             << info.errorString();
        return false;
    }
    m_host.console(QStringLiteral("Request started"));
    const WLLHttpExchange::Result r = WLLHttpExchange::run(a, waitMs);
    // The status and the result are reported separately: an answer with status 200 can still fail,
    // and then both lines appear. Only r.ok decides the return value.
    if (r.httpStatus == 200)
        m_host.console(QStringLiteral("connection state is 200 - all okay"));
    if (!r.ok)
        m_host.console(QStringLiteral("Conn Err: %1").arg(r.error));
    return r.ok;
}

int WeatherLinkLiveComms::connectTcp(const QString& address, int waitMs)
{
    if (address.isEmpty())
        return -1;
    const WLLAddress a = WLLAddress::parse(address);
    if (!a.isValid()) {
        m_host.console(QStringLiteral("Not a host name or IP address: %1").arg(address));
        return -1;
    }
    const QHostInfo info = QHostInfo::fromName(a.host());
    QHostAddress target;
    // The first IPv4 address wins; without one, the first address of the list is used. A list of
    // IPv6, IPv4, IPv4 therefore gives its second entry.
    for (const QHostAddress& h : info.addresses()) {
        if (h.protocol() == QAbstractSocket::IPv4Protocol) {
            target = h;
            break;
        }
        if (target.isNull())
            target = h;
    }
    if (info.error() != QHostInfo::NoError || target.isNull()) {
        m_host.console(QStringLiteral("DNS lookup failed. Host %1 is not known.").arg(a.host()));
        qWarning().noquote() << QStringLiteral("WLIP Driver: Host, %1, not known ").arg(a.host())
                             << info.errorString();
        return -1;
    }

    // Large enough for either address family, and zeroed so that fields not set below hold no
    // leftover bytes.
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    socklen_t length = 0;
    int family = AF_INET;
    if (target.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&storage);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(a.tcpPort());
        // toIPv4Address() returns the number in host byte order, so it needs htonl(). The IPv6
        // bytes further down are already in network order and are copied as they are.
        sin->sin_addr.s_addr = htonl(target.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        family = AF_INET6;
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&storage);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(a.tcpPort());
        const Q_IPV6ADDR v6 = target.toIPv6Address();
        std::memcpy(&sin6->sin6_addr, &v6, sizeof v6);
        length = sizeof(sockaddr_in6);
    }

    // Non-blocking, so that connect() returns at once and the wait below can be cut short.
    // SOCK_CLOEXEC keeps the descriptor from passing to programs this process starts.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Read before anything is logged, because later calls may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        m_host.console(QStringLiteral("Cannot open socket on %1.").arg(a.host()));
        qWarning().noquote() << QStringLiteral("WLIP Driver: Cannot open socket on %1 ").arg(a.host()) << why;
        return -1;
    }

    // Every failure after socket() has to leave through here, since fd is not stored yet and would
    // stay open. The error comes in as a value because logging may change errno.
    auto fail = [&](const QString& prefix, int err) {
        qWarning().noquote() << prefix.arg(a.host()) << QString::fromLocal8Bit(std::strerror(err));
        m_host.console(QStringLiteral("Cannot connect to host: %1.").arg(a.host()));
        ::close(fd);
        return -1;
    };

    // EINPROGRESS is the normal answer of a non-blocking connect and means the outcome is still to
    // come.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 && errno != EINPROGRESS)
        return fail(QStringLiteral("WLIP Driver: Cannot connect to host: %1 "), errno);

    // Waited for in short slices, so that a program that is quitting
    // (interruption requested on this thread) is not held up.
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        // With waitMs at 250 the slices are about 100, 100 and 50 ms. The remaining time is worked
        // out anew on each pass, so signals that interrupt poll() do not lengthen the wait.
        const int slice = int(std::min<qint64>(100, std::max<qint64>(0, deadline.remainingTime())));
        ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0 || deadline.hasExpired() || QThread::currentThread()->isInterruptionRequested())
            break;
    }
    // A ready value of 0 means the time ran out or an interruption was requested; both are
    // reported as ETIMEDOUT.
    if (ready <= 0)
        return fail(QStringLiteral("WLIP Driver: Cannot connect to host: %1 "), ready == 0 ? ETIMEDOUT : errno);

    // poll() also wakes when the connection was refused, so being ready does not prove success.
    // SO_ERROR holds the real outcome, with 0 for connected.
    int pending = 0;
    socklen_t pendingLength = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) != 0)
        pending = errno;
    if (pending != 0)
        return fail(QStringLiteral("WLL Driver: Cannot connect to host: %1 "), pending);

    QMutexLocker lock(&m_lock);
    // An earlier socket is closed only now, so a failed attempt leaves it in place. The returned
    // descriptor still belongs to this object, and callers must not close it.
    if (m_sockfd >= 0)
        ::close(m_sockfd);
    m_sockfd = fd;
    m_portIsOpen = true;
    return fd;
}

int WeatherLinkLiveComms::sockfd() const
{
    QMutexLocker lock(&m_lock);
    // A snapshot: another thread may close or replace the socket as soon as the lock is released.
    return m_sockfd;
}

bool WeatherLinkLiveComms::portIsOpen() const
{
    QMutexLocker lock(&m_lock);
    return m_portIsOpen;
}

void WeatherLinkLiveComms::closeSocket()
{
    QMutexLocker lock(&m_lock);
    if (m_sockfd >= 0)
        ::close(m_sockfd);
    // Resetting to -1 makes a second call harmless. The system may give the old number to another
    // file, which a repeated close would then hit.
    m_sockfd = -1;
    m_portIsOpen = false;
}
