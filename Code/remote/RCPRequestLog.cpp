/*
 * Keeps request stamps in memory, up to kMaxStamps. Counting does not trim, so
 * updateRCPLogArrayCount() has to run before getNumberOFRCPAccesses() for the count to cover just
 * the last hour.
 */
#include "remote/RCPRequestLog.h"

#include <fmt/format.h>

#include "platform/Clock.h"
#include "remote/RemoteLog.h"

namespace {
// Seconds from 1970 to the reference date of 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;

double referenceNow()
{
    return Clock::current().now() - kReferenceDateOffset;
}
} // namespace

void RCPRequestLog::logRCPRequest()
{
    const double stamp = referenceNow();
    {
        QMutexLocker locker(&m_mutex);
        // A full log skips the diagnostics line too, until a trim makes room.
        if (RCPLogArray.size() >= kMaxStamps)
            return;
        RCPLogArray.append(stamp);
    }
    RemoteLog::shared().write(QString::fromStdString(fmt::format("RCP: request at {:.6f}", stamp)));
}

void RCPRequestLog::updateRCPLogArrayCount()
{
    const double now = referenceNow();
    QMutexLocker locker(&m_mutex);
    // Runs backwards so that removeAt() shifts only entries already checked.
    for (qsizetype i = RCPLogArray.size() - 1; i >= 0; --i) {
        if (now - RCPLogArray.at(i) > 3600.0)
            RCPLogArray.removeAt(i);
    }
}

qsizetype RCPRequestLog::getNumberOFRCPAccesses() const
{
    QMutexLocker locker(&m_mutex);
    return RCPLogArray.size();
}
