/*
 * Probes the device, opens and closes its socket, and fetches conditions for the polls. Where a
 * method waits on the network, it copies what it needs under the lock, lets go, waits, and locks
 * again to store the outcome. A successful probe sets the address fetch() uses; a failed one
 * clears it until a later probe succeeds.
 */
#include "WLLConnection.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

#include "WLLAddress.h"
#include "WLLHost.h"
#include "WLLHttpExchange.h"

WLLConnection::WLLConnection(WLLHost& host)
    : m_host(host)
    , m_comms(host)
{
}

void WLLConnection::setWaits(int answerMs, int connectMs, int pauseMs)
{
    QMutexLocker lock(&m_lock);
    m_answerWaitMs = answerMs;
    m_connectWaitMs = connectMs;
    m_pauseMs = pauseMs;
}

int WLLConnection::initialiseComms(const QString& address)
{
    if (address.isEmpty()) {
        QMutexLocker lock(&m_lock);
        mCommsPath.clear();
        m_handle = -1;
        return -1;
    }
    int waitMs;
    {
        QMutexLocker lock(&m_lock);
        waitMs = m_answerWaitMs;
    }
    const bool ok = m_comms.testForStation(address, waitMs);

    QMutexLocker lock(&m_lock);
    if (ok) {
        mCommsPath = address;
        // A handle above 0 is a socket from awake(). It is closed before 0 replaces it, since the
        // handle would no longer show it as open.
        if (m_handle > 0)
            m_comms.closeSocket();
        m_handle = 0;
    } else {
        mCommsPath.clear();
        m_handle = -1;
    }
    // Kept after a failed probe too, when mCommsPath is empty, so that resetSLABS() still has an
    // address to try.
    mSavedCommsPath = address;
    return ok ? 0 : -1;
}

bool WLLConnection::testForStation(const QString& address)
{
    int waitMs;
    {
        QMutexLocker lock(&m_lock);
        waitMs = m_answerWaitMs;
    }
    return m_comms.testForStation(address, waitMs);
}

bool WLLConnection::isOpen()
{
    QMutexLocker lock(&m_lock);
    return m_handle != -1;
}

// Writes `data`, which may be null, only on success; a failed exchange leaves the caller's object
// as it was.
bool WLLConnection::fetch(QJsonObject* data)
{
    QString path;
    int waitMs;
    {
        QMutexLocker lock(&m_lock);
        path = mCommsPath;
        waitMs = m_answerWaitMs;
    }
    if (path.isEmpty())
        return false;
    const WLLHttpExchange::Result r = WLLHttpExchange::run(WLLAddress::parse(path), waitMs);
    if (!r.ok) {
        m_host.console(QStringLiteral("Conn Err: %1").arg(r.error));
        return false;
    }
    if (data)
        *data = r.data;
    return true;
}

void WLLConnection::sleep()
{
    QMutexLocker lock(&m_lock);
    if (m_handle == -1)
        return;
    m_comms.closeSocket();
    m_handle = -1;
}

void WLLConnection::pause()
{
    int ms;
    {
        QMutexLocker lock(&m_lock);
        ms = m_pauseMs;
    }
    // In short slices, so that a program that is quitting is not held up.
    QThread* self = QThread::currentThread();
    // The minimum keeps the last slice from overshooting: 120 ms is slept as 50, 50 and 20.
    for (int slept = 0; slept < ms && !self->isInterruptionRequested(); slept += 50)
        QThread::msleep(ulong(std::min(50, ms - slept)));
}

void WLLConnection::awake()
{
    const QString address = m_host.stringSetting(QStringLiteral("stationIPAddress1"));
    int waitMs;
    {
        QMutexLocker lock(&m_lock);
        waitMs = m_connectWaitMs;
    }
    const int fd = address.isEmpty() ? -1 : m_comms.connectTcp(address, waitMs);
    QMutexLocker lock(&m_lock);
    // With no address in the settings this is -1, so isOpen() is false. mCommsPath is not touched
    // here.
    m_handle = fd;
}

bool WLLConnection::resetSLABS()
{
    m_host.console(QStringLiteral("WeatherLinkLive - resetting"));
    QString saved;
    {
        QMutexLocker lock(&m_lock);
        saved = mSavedCommsPath;
    }
    return initialiseComms(saved) != -1;
}

int WLLConnection::handle() const
{
    QMutexLocker lock(&m_lock);
    return m_handle;
}

QString WLLConnection::commsPath() const
{
    QMutexLocker lock(&m_lock);
    return mCommsPath;
}

QString WLLConnection::savedCommsPath() const
{
    QMutexLocker lock(&m_lock);
    return mSavedCommsPath;
}
