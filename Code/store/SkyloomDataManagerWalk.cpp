// Walks over the cached minutes between two sample indexes, month by month.
#include "store/SkyloomDataManager.h"

#include <algorithm>

namespace {
constexpr int64_t kYieldEvery = 30000;
}

bool SkyloomDataManager::walkOldestFirst(int64_t oldest, int64_t newest, const SampleVisitor& visit)
{
    if (oldest < newest)
        return true;
    return walkSamples(oldest, newest, -1, visit);
}

bool SkyloomDataManager::walkNewestFirst(int64_t newest, int64_t oldest, const SampleVisitor& visit)
{
    if (oldest < newest)
        return true;
    return walkSamples(newest, oldest, +1, visit);
}

// Index k moves by `direction` from `from` to `to`. Within one month the
// records follow each other, so each stretch costs one slot lookup. Indexes
// the cache does not hold (beyond the oldest month, or in months older than
// its 50 year slots) are passed over.
bool SkyloomDataManager::walkSamples(int64_t from, int64_t to, int direction, const SampleVisitor& visit)
{
    int64_t k = from;
    int64_t sinceYield = 0;
    for (;;) {
        {
            QMutexLocker locker(&m_lock);
            if (!m_cache.initted)
                return true;
            const int64_t held = m_cache.start_index;
            if (direction < 0) {
                k = std::min(k, held);
                if (k < std::max<int64_t>(to, 0))
                    return true;
            } else {
                k = std::max<int64_t>(k, 0);
                if (k > std::min(to, held))
                    return true;
            }
            int ys, ms;
            if (!findMonthSlot(k, &ys, &ms)) {
                // Jump to the nearest index in the walk's direction that a month holds.
                int64_t next = direction < 0 ? -1 : INT64_MAX;
                for (const YearCacheSlot& y : m_cache.years)
                    for (const MonthCacheSlot& m : y.months) {
                        if (m.start_index == -1)
                            continue;
                        if (direction < 0 && m.start_index < k)
                            next = std::max(next, m.start_index);
                        if (direction > 0 && m.end_index > k)
                            next = std::min(next, m.end_index);
                    }
                if (next == -1 || next == INT64_MAX)
                    return true;
                k = next;
                continue;
            }
            MonthCacheSlot& m = m_cache.years[ys].months[ms];
            initCacheData(ys, ms);
            const int64_t last = direction < 0 ? std::max(to, m.end_index) : std::min(to, m.start_index);
            if (m.samples) {
                const bool current = m.end_index == 0;
                for (; direction < 0 ? k >= last : k <= last; k += direction) {
                    int64_t b = current ? m.start_index - k : m.start_index - 1 - k;
                    if (b < 0)
                        b = 0;
                    if (b >= kMonthRecords)
                        continue;
                    if (!visit(k, m.samples[b]))
                        return false;
                    ++sinceYield;
                }
            }
            k = last + direction;
        }
        if (sinceYield >= kYieldEvery) {
            sinceYield = 0;
            if (m_hooks.areWeBooted && !m_hooks.areWeBooted() && m_hooks.processEvents)
                m_hooks.processEvents();
        }
    }
}

int64_t SkyloomDataManager::firstRealIndexFrom(int64_t index)
{
    QMutexLocker locker(&m_lock);
    int64_t found = -1;
    walkNewestFirst(index, m_cache.start_index - 1, [&](int64_t k, const MinuteSample& s) {
        if (s.validation != SampleValidation::Real)
            return true;
        found = k;
        return false;
    });
    return found;
}
