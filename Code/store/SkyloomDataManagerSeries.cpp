// Long series of stored values, read without taking the month cache over.
#include "store/SkyloomDataManager.h"

#include <QHash>

#include <algorithm>
#include <functional>

std::vector<std::optional<double>> SkyloomDataManager::getStoredChannelSeries(int channelType,
                                                                              const std::vector<int64_t>& indexes)
{
    std::vector<std::optional<double>> values(indexes.size());
    // Of the month files only the quantities storedChannelValue reads.
    auto bit = [](int key) { return key < 0 ? uint64_t(0) : uint64_t(1) << key; };
    const uint64_t keys = channelType == 500 ? bit(SampleKey::Temperature) | bit(SampleKey::Dewpoint)
        : channelType == 501                 ? bit(SampleKey::Temperature) | bit(SampleKey::RH)
                                             : bit(storedKeyOfChannel(channelType));
    readStoredMinutes(
        indexes, [&](size_t place, const MinuteSample& s) { values[place] = storedChannelValue(s, channelType); },
        keys);
    return values;
}

void SkyloomDataManager::readStoredMinutes(const std::vector<int64_t>& indexes, const PlacedMinuteVisitor& visit,
                                           uint64_t keys)
{
    // The minutes of one month that only its file holds, with their places
    // in `indexes`.
    struct FileMonth
    {
        int year = 0;
        int month = 0;
        QString path;
        std::vector<int64_t> minutes;
        std::vector<size_t> places;
    };
    std::vector<FileMonth> files;
    {
        QMutexLocker locker(&m_lock);
        if (!m_cache.initted)
            sampleCacheInit();
        QHash<int, size_t> fileOf;  // year slot x 12 + month slot -> files
        for (size_t i = 0; i < indexes.size(); ++i) {
            const int64_t k = indexes[i];
            // Nothing is stored beyond the oldest month's first minute, at
            // the cache's start (the oldest usable index keeps a margin
            // short of it).
            if (k > m_cache.start_index)
                continue;
            int ys, ms;
            if (!findMonthSlot(k, &ys, &ms)) {
                if (k >= kDirectReadIndex)
                    visit(i, getSampleByIndex(k));
                continue;
            }
            MonthCacheSlot& m = m_cache.years[ys].months[ms];
            const bool current = m.end_index == 0;
            // As sampleCacheReadByIndex: the minute's place in its month.
            const int64_t b = std::max<int64_t>(current ? m.start_index - k : m.start_index - 1 - k, 0);
            if (b >= kMonthRecords)
                continue;
            const int year = m_cacheYear - ys;
            const int month = ms + 1;
            if (m.samples || current) {
                initCacheData(ys, ms);
                if (m.samples)
                    visit(i, m.samples[b]);
                continue;
            }
            if (m_month && m_loadedYear == year && m_loadedMonth == month) {
                // The month in memory is newer than its file.
                const int64_t held = std::min<int64_t>(
                    {m_month->number_of_samples, kMonthRecords, int64_t(m_month->sampleArray.size())});
                if (b < held) {
                    MinuteSample s;
                    m_month->sampleArray[size_t(b)].toMinuteSample(s);
                    visit(i, s);
                }
                continue;
            }
            const int key = ys * 12 + ms;
            if (!fileOf.contains(key)) {
                fileOf.insert(key, files.size());
                files.push_back({year, month, getNewPathForYear(year, month, false), {}, {}});
            }
            FileMonth& file = files[fileOf.value(key)];
            file.minutes.push_back(b);
            file.places.push_back(i);
        }
    }
    std::vector<char> buffer;
    std::vector<SampleSlot> read;
    std::vector<int64_t> unique;
    for (const FileMonth& f : files) {
        // A file that cannot be read holds no minutes, as when a walk passes it.
        // Each minute once: the extra index before a month's first minute
        // reads that minute too. Rising indexes ask a month's minutes in
        // falling order, each once, and are read as they come.
        unique = f.minutes;
        const bool asAsked = std::adjacent_find(unique.begin(), unique.end(), std::less_equal<>()) == unique.end();
        if (!asAsked) {
            std::sort(unique.begin(), unique.end());
            unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        }
        if (f.path.isEmpty()
            || MonthFile::readMinutes(f.path, f.month, f.year, unique, read, buffer, keys) != MonthFile::Status::Ok)
            continue;
        for (size_t j = 0; j < f.minutes.size(); ++j) {
            const auto at =
                asAsked ? ptrdiff_t(j) : std::lower_bound(unique.begin(), unique.end(), f.minutes[j]) - unique.begin();
            MinuteSample s;
            read[size_t(at)].toMinuteSample(s);
            visit(f.places[j], s);
        }
    }
}
