/*
 * Hands out the current time through one process-wide clock pointer, which another thread may swap
 * while readers use it; the release store makes the new clock's setup visible to the acquiring
 * load.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
}

QDateTime Clock::nowAsDate() const
{
    // The cast drops what is left below a millisecond: 1.2345 s becomes 1234 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(now() * 1000.0));
}

Clock& Clock::current()
{
    return *g_clock.load(std::memory_order_acquire);
}

void Clock::setCurrent(Clock* clock)
{
    g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

double SystemClock::now() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
