#pragma once
// The log of remote-control requests behind the status window's "requests in
// the last hour": time stamps (seconds since 1 January 2001), oldest first.
// Appended on the server's thread, trimmed and counted on the main thread,
// every access under one lock.
#include <QList>
#include <QMutex>

class RCPRequestLog
{
public:
    static constexpr qsizetype kMaxStamps = 3001;

    // Records the current time unless the log already holds more than 3000
    // stamps; writes the stamp to the diagnostics log.
    void logRCPRequest();
    // Removes every stamp more than 3600 seconds older than now.
    void updateRCPLogArrayCount();
    qsizetype getNumberOFRCPAccesses() const;

private:
    mutable QMutex m_mutex;
    QList<double> RCPLogArray;
};
