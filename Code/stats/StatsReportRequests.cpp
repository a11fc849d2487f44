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
}

void StatsReportRequests::workerReady()
{
    if (!waiting())
        return;
    // An answer owed by a worker that has gone will never come: the request
    // goes to the new one.
    m_sent = m_send && m_send(m_wanted);
}

void StatsReportRequests::answered()
{
    // Each answer replaces the whole text: once one has come, a newer one
    // still on its way replaces it in turn.
    m_wanted = -1;
    m_sent = false;
}

void StatsReportRequests::check(double now)
{
    if (!waiting())
        return;
    if (!m_sent)
        m_sent = m_send && m_send(m_wanted);
    if (m_logged || now - m_since < m_limit)
        return;
    m_logged = true;
    if (m_log)
        m_log(Strings::format(QStringLiteral("***Warning*** The statistics report (display type %d) was not ready "
                                             "after %d seconds; it is shown when the statistics thread answers."),
                              m_wanted, int(std::lround(m_limit))));
}
