// What the statistics cache asks of the store beyond its lookups.
#include "store/SkyloomDataManager.h"

#include <QFileInfo>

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
