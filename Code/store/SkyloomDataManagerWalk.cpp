// Walks over the cached minutes between two sample indexes, month by month.
#include "store/SkyloomDataManager.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {
constexpr int64_t kYieldEvery = 30000;
// A walk over more months than this reads the older months that the cache
// does not hold beside it, one at a time, instead of into the cache: a walk
// over a year or more leaves the cache, and the memory it takes, as it was.
// Shorter walks (the recent days and weeks that are walked again and again)
// keep their months in the cache.
constexpr int64_t kCachedWalkMonths = 3;
}

// Index k runs from `oldest` down to `newest`. Within one month the records
// follow each other, so each stretch costs one slot lookup. Indexes the cache
// does not hold (beyond the oldest month, or in months older than its 50 year
// slots) are passed over.
void SkyloomDataManager::walkOldestFirst(int64_t oldest, int64_t newest, const SampleVisitor& visit)
{
    int64_t k = oldest;
    const int64_t to = std::max<int64_t>(newest, 0);
    int64_t sinceYield = 0;
    const bool passing = oldest - to > kCachedWalkMonths * kMonthRecords;
    OwnMonth own;
    for (;;) {
        {
            QMutexLocker locker(&m_lock);
            if (!m_cache.initted)
                return;
            k = std::min(k, m_cache.start_index);
            if (k < to)
                return;
            int ys, ms;
            if (!findMonthSlot(k, &ys, &ms)) {
                // Jump to the newest index below k that a month holds.
                int64_t next = -1;
                for (const YearCacheSlot& y : m_cache.years)
                    for (const MonthCacheSlot& m : y.months)
                        if (m.start_index != -1 && m.start_index < k)
                            next = std::max(next, m.start_index);
                if (next == -1)
                    return;
                k = next;
                continue;
            }
            MonthCacheSlot& m = m_cache.years[ys].months[ms];
            const bool current = m.end_index == 0;
            const MinuteSample* records;
            if (passing && !current && !m.samples) {
                records = passingMonth(ys, ms, own);
            } else {
                initCacheData(ys, ms);
                records = m.samples.get();
            }
            const int64_t last = std::max(to, m.end_index);
            if (records) {
                for (; k >= last; --k) {
                    int64_t b = current ? m.start_index - k : m.start_index - 1 - k;
                    if (b < 0)
                        b = 0;
                    if (b >= kMonthRecords)
                        continue;
                    visit(k, records[b]);
                    ++sinceYield;
                }
            }
            k = last - 1;
        }
        if (sinceYield >= kYieldEvery) {
            sinceYield = 0;
            // Windows keep drawing during a long walk before the boot ends
            // (only the main thread's events: a worker's walk yields nothing).
            const QCoreApplication* app = QCoreApplication::instance();
            if (app && QThread::currentThread() == app->thread())
                m_host->stillWorking();
        }
    }
}
