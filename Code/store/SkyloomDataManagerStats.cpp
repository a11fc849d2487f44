// What the statistics cache asks of the store beyond its lookups.
#include "store/SkyloomDataManager.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

bool SkyloomDataManager::rebuildHourlyStats(int year, int month)
{
    QMutexLocker locker(&m_lock);
    const QString path = getNewPathForYear(year, month, false);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QString hrs = path + QStringLiteral(".hrs");
    if (m_month && m_loadedYear == year && m_loadedMonth == month)
        return calcStats(hrs);
    const bool hadMonth = m_month != nullptr;
    const int keptYear = m_loadedYear, keptMonth = m_loadedMonth;
    if (hadMonth) {
        if (m_dirty)
            saveDataSet();
        releaseMonth();
    }
    load_dict_from_pv2_file(path, month, year);
    bool ok = false;
    if (m_month) {
        ok = calcStats(hrs);
        releaseMonth();
    }
    if (hadMonth)
        ensureMonthLoaded(keptYear, keptMonth);
    return ok;
}

bool SkyloomDataManager::hourSoFar(int64_t index, HourlyStatsItem (&items)[HourlyStatsFile::kItems])
{
    const LocalTime::Parts p = partsOfIndex(index);
    return itemsSince(index + p.minute, p.hour == 0, index, items);
}

bool SkyloomDataManager::daySoFar(int64_t index, HourlyStatsItem (&items)[HourlyStatsFile::kItems])
{
    LocalTime::Parts midnight = partsOfIndex(index);
    midnight.hour = midnight.minute = midnight.second = 0;
    return itemsSince(indexOfParts(midnight), true, index, items);
}

bool SkyloomDataManager::minutesOfSpan(int64_t first, int64_t last, HourlyStatsItem (&items)[HourlyStatsFile::kItems])
{
    const LocalTime::Parts p = partsOfIndex(first);
    return itemsSince(first, p.hour == 0 && p.minute == 0, last, items);
}

bool SkyloomDataManager::itemsSince(int64_t first, bool dayStart, int64_t index,
                                    HourlyStatsItem (&items)[HourlyStatsFile::kItems])
{
    // The minutes just before the first tell the builder how long the gap
    // before its first reading is and where the rain counter stood.
    const int64_t from = first + HourlyStatsFile::kLongestFilledGap;
    const bool storeBegins = firstSampleIndex() <= from;
    QMutexLocker locker(&m_lock);
    if (index < 0 || index >= m_cache.start_index || first < index)
        return false;
    HourlyStatsFile::HourBuilder builder;
    // No sample comes before a walk from the station's first one on.
    if (storeBegins)
        builder.startStore();
    for (int64_t k = from; k >= index; --k) {
        if (k == first && dayStart)
            builder.startDay();
        const MinuteSample& m = getSampleByIndex(k);
        float values[SampleKey::Count];
        std::memcpy(values, &m, sizeof values);
        SampleSlot slot;
        slot.validation = m.validation;
        for (int key = 0; key < SampleKey::Count; ++key)
            if (std::isfinite(values[key]) && key != SampleKey::Visibility)
                slot.set(key, values[key]);
        // Only the minutes from the first on count towards the items; the
        // minute of an extreme stays within its field.
        builder.add(slot, k > first ? 0 : int(std::min<int64_t>(first - k, 32767)));
    }
    builder.items(items);
    return true;
}
