// What the statistics cache asks of the store beyond its lookups.
#include "store/SkyloomDataManager.h"

#include <QFileInfo>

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
    const int64_t hourStart = index + p.minute;
    // The minutes just before the hour tell the builder how long the gap
    // before its first reading is and where the rain counter stood.
    const int64_t from = hourStart + HourlyStatsFile::kLongestFilledGap;
    QMutexLocker locker(&m_lock);
    if (index < 0 || index >= m_cache.start_index)
        return false;
    HourlyStatsFile::HourBuilder builder;
    for (int64_t k = from; k >= index; --k) {
        if (k == hourStart && p.hour == 0)
            builder.startDay();
        const MinuteSample& m = getSampleByIndex(k);
        float values[SampleKey::Count];
        std::memcpy(values, &m, sizeof values);
        SampleSlot slot;
        slot.validation = m.validation;
        for (int key = 0; key < SampleKey::Count; ++key)
            if (std::isfinite(values[key]) && key != SampleKey::Visibility)
                slot.set(key, values[key]);
        // Only the minutes of the hour count towards its items.
        builder.add(slot, k > hourStart ? 0 : int(hourStart - k));
    }
    builder.items(items);
    return true;
}
