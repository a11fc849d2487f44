// The readings that the steps of a walk over the past stand for.
#include "store/SkyloomDataManager.h"

#include <algorithm>

namespace {

// Whether a stored minute holds a sample taken at that minute: a real one or
// a repeat. A filled minute is a copy of a neighbour's (the one before it, or
// after a gap the next one), which is no sample of its own.
bool takenThere(const MinuteSample& s)
{
    return SkyloomDataManager::holdsSample(s);
}

// The record of index k, read through `own` for a month the cache does not
// hold; nullptr at the extra index before an older month's first minute,
// which is that minute once more.
const MinuteSample* recordAt(SkyloomDataManager& dm, int64_t k, SkyloomDataManager::OwnMonth& own)
{
    const MinuteSample* first = nullptr;
    if (dm.sampleRunPassingBy(k, &first, own) > 0)
        return first;
    return dm.repeatsFirstMinute(k) ? nullptr : &dm.getSampleByIndex(k);
}

// The newest reading from index `from` back, at most `reach` minutes back,
// and how many minutes back it lies.
struct Found
{
    int64_t index = -1;
    int minutes = 0;
    const MinuteSample* record = nullptr;
};

Found newestReading(SkyloomDataManager& dm, int64_t from, int reach, SkyloomDataManager::OwnMonth& own)
{
    int minutes = 0;
    for (int64_t k = from; minutes <= reach; ++k) {
        const MinuteSample* s = recordAt(dm, k, own);
        if (!s)
            continue;
        if (takenThere(*s))
            return {k, minutes, s};
        ++minutes;
    }
    return {};
}

}  // namespace

SkyloomDataManager::StepReading SkyloomDataManager::readingAtStep(int64_t index, int periodMinutes, OwnMonth& own)
{
    QMutexLocker locker(&m_lock);
    const Found at = newestReading(*this, index, kReadingReach, own);
    if (at.index < 0)
        return {};
    if (at.minutes <= std::clamp(periodMinutes, 1, kReadingReach))
        return {at.index, at.record};
    // Further back than the program's period: the reading still stands for
    // the step where the readings around it were taken that far apart (an
    // archive, an earlier period), not after a stop.
    const Found before = newestReading(*this, at.index + 1, kReadingReach - 1, own);
    if (before.index < 0 || before.minutes + 1 < at.minutes)
        return {};
    // The look further back may have read another month into `own`.
    return {at.index, recordAt(*this, at.index, own)};
}

bool SkyloomDataManager::holdsSample(const MinuteSample& s)
{
    return SampleValidation::holdsSample(s.validation);
}

bool SkyloomDataManager::holdsMinute(int64_t index, OwnMonth& own)
{
    QMutexLocker locker(&m_lock);
    const MinuteSample* first = nullptr;
    return kindOf(sampleRunPassingBy(index, &first, own) > 0 ? *first : getSampleByIndex(index)) != MinuteKind::None;
}
