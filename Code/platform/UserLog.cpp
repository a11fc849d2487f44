/*
 * Hands each log entry to the installed sink, or to the diagnostics log while none is set.
 */
#include "platform/UserLog.h"

#include <QMutex>

#include "platform/Diagnostics.h"

namespace {

struct SinkHolder
{
    QMutex lock;
    UserLog::Sink sink;
};

SinkHolder& holder()
{
    static SinkHolder h;
    return h;
}

void deliver(const QString& text, bool noSpeech)
{
    UserLog::Sink sink;
    {
        SinkHolder& h = holder();
        QMutexLocker locker(&h.lock);
        // Copied under the lock but called after it is released, so a sink may itself post or call
        // setSink() without deadlock.
        sink = h.sink;
    }
    if (sink)
        sink(text, noSpeech);
    else
        SL_DIAG(text);
}

} // namespace

namespace UserLog {

void setSink(Sink sink)
{
    SinkHolder& h = holder();
    QMutexLocker locker(&h.lock);
    h.sink = std::move(sink);
}

void post(const QString& text)
{
    deliver(text, false);
}

void postNoSpeech(const QString& text)
{
    deliver(text, true);
}

} // namespace UserLog
