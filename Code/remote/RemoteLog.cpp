/*
 * Limits lines by one-second windows, each opened by a write() after the last ran out. The sink
 * runs with m_mutex held, so it must not call back into the same log.
 */
#include "remote/RemoteLog.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"

RemoteLog::RemoteLog(std::function<void(const QString&)> sink) : m_sink(std::move(sink)) {}

RemoteLog& RemoteLog::shared()
{
    static RemoteLog log;
    return log;
}

void RemoteLog::setSink(std::function<void(const QString&)> sink)
{
    QMutexLocker locker(&m_mutex);
    m_sink = std::move(sink);
}

void RemoteLog::emitLine(const QString& text)
{
    if (m_sink)
        m_sink(text);
    else
        SL_DIAG(text);
}

void RemoteLog::write(const QString& text)
{
    QMutexLocker locker(&m_mutex);
    const double now = Clock::current().now();
    // A clock set back also opens a window; otherwise suppression could last until it caught up.
    if (m_windowStart < 0 || now - m_windowStart >= 1.0 || now < m_windowStart) {
        m_windowStart = now;
        m_inWindow = 0;
        if (m_suppressed > 0) {
            emitLine(QStringLiteral("RCP: %1 log lines left out (more than %2 a second)")
                         .arg(m_suppressed)
                         .arg(kLinesPerSecond));
            m_suppressed = 0;
        }
    }
    // Of 25 lines in one window, 5 are dropped and reported by the next window's first write().
    if (m_inWindow >= kLinesPerSecond) {
        ++m_suppressed;
        return;
    }
    ++m_inWindow;
    emitLine(text);
}
