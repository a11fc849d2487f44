// Walks over the cached minutes between two sample indexes, month by month.
#include "store/SkyloomDataManager.h"

#include <algorithm>

namespace {
constexpr int64_t kYieldEvery = 30000;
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
            initCacheData(ys, ms);
            const int64_t last = std::max(to, m.end_index);
            if (m.samples) {
                const bool current = m.end_index == 0;
                for (; k >= last; --k) {
                    int64_t b = current ? m.start_index - k : m.start_index - 1 - k;
                    if (b < 0)
                        b = 0;
                    if (b >= kMonthRecords)
                        continue;
                    visit(k, m.samples[b]);
                    ++sinceYield;
                }
            }
            k = last - 1;
        }
        if (sinceYield >= kYieldEvery) {
            sinceYield = 0;
            if (m_hooks.areWeBooted && !m_hooks.areWeBooted() && m_hooks.processEvents)
                m_hooks.processEvents();
        }
    }
}
