#include "stats/StatsReportRequests.h"

#include "platform/Strings.h"

#include <cmath>

StatsReportRequests::StatsReportRequests(Send send, Log log, double limitSeconds)
    : m_send(std::move(send)), m_log(std::move(log)), m_limit(limitSeconds)
{
}

void StatsReportRequests::request(int displayType, double now)
{
    m_wanted = displayType;
    m_since = now;
    m_logged = false;
    m_sent = m_send && m_send(displayType);
    if (m_sent)
        ++m_inFlight;
}

void StatsReportRequests::workerReady()
{
    if (!held())
        return;
    // Answers owed by a worker that has gone will never come.
    m_inFlight = 0;
    m_sent = m_send && m_send(m_wanted);
    if (m_sent)
        ++m_inFlight;
}

void StatsReportRequests::answered()
{
    if (m_inFlight > 0)
        --m_inFlight;
    // The newest request is answered once every request sent is.
    if (m_sent && m_inFlight == 0) {
        m_wanted = -1;
        m_sent = false;
    }
}

void StatsReportRequests::check(double now)
{
    if (!waiting())
        return;
    if (!m_sent) {
        m_sent = m_send && m_send(m_wanted);
        if (m_sent)
            ++m_inFlight;
    }
    if (m_logged || now - m_since < m_limit)
        return;
    m_logged = true;
    if (m_log)
        m_log(Strings::format(QStringLiteral("***Warning*** The statistics report (display type %d) was not ready "
                                             "after %d seconds; it is shown when the statistics thread answers."),
                              m_wanted, int(std::lround(m_limit))));
}
