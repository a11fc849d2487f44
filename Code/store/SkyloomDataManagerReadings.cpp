// The readings that the steps of a walk over the past stand for.
#include "store/SkyloomDataManager.h"

#include <QFile>

#include <algorithm>

namespace {

// Whether a stored minute holds a reading taken at that minute: a real one or
// a repeat of one. A filled minute is a copy of a neighbour's reading (the one
// before it, or after a gap the next one), which is no reading of its own.
bool takenThere(int32_t validation)
{
    return SampleValidation::holdsSample(validation);
}

}  // namespace

// A month the cache does not hold, read from its file a minute at a time.
struct SkyloomDataManager::PassingReader::Month
{
    int year = 0;
    int month = 0;
    int64_t generation = -1;  // the store's state it was read in
    // The file's bytes. The buffer is kept for the next month and never
    // cleared: only the bytes read are looked at.
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    MonthFile::Minutes minutes;
};

SkyloomDataManager::PassingReader::PassingReader(uint64_t keys) : m_keys(keys) {}
SkyloomDataManager::PassingReader::~PassingReader() = default;

SkyloomDataManager::PassingReader::Month&
SkyloomDataManager::PassingReader::month(int year, int month, int64_t generation, SkyloomDataManager& store)
{
    for (std::unique_ptr<Month>& m : m_months) {
        if (m && m->year == year && m->month == month && m->generation == generation) {
            // The one asked for last goes first: the other gives way next.
            std::swap(m, m_months[0]);
            return *m_months[0];
        }
    }
    std::swap(m_months[0], m_months[1]);
    if (!m_months[0])
        m_months[0] = std::make_unique<Month>();
    Month& m = *m_months[0];
    m.year = year;
    m.month = month;
    m.generation = generation;
    // A file that cannot be read, or holds no version, reads as empty
    // minutes, as it does when read whole.
    qint64 got = 0;
    const QString path = store.getNewPathForYear(year, month, false);
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const qint64 size = std::min<qint64>(file.size(), MonthFile::kReadLimit);
        if (m.capacity < size_t(size)) {
            // Room for a somewhat longer month too, within the read limit.
            m.capacity = std::min<size_t>(size_t(size) + size_t(size) / 8, size_t(MonthFile::kReadLimit));
            m.text.reset(new char[m.capacity]);
        }
        while (got < size) {
            const qint64 n = file.read(m.text.get() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    m.minutes.open(std::string_view(m.text.get(), size_t(got)), month, year, m_keys);
    return m;
}

int32_t SkyloomDataManager::passingMinute(int64_t k, PassingReader& reader, const MinuteSample** record)
{
    int ys, ms;
    auto answer = [record](const MinuteSample& s) {
        if (record)
            *record = &s;
        return s.validation;
    };
    if (!findMonthSlot(k, &ys, &ms))
        return answer(getSampleByIndex(k));
    MonthCacheSlot& m = m_cache.years[ys].months[ms];
    const bool current = m.end_index == 0;
    if (!current && k == m.start_index)
        return kExtraIndex;
    const int64_t b = current ? m.start_index - k : m.start_index - 1 - k;
    if (b < 0 || b >= kMonthRecords)
        return answer(getSampleByIndex(k));
    if (m.samples || current) {
        initCacheData(ys, ms);
        return answer(m.samples ? m.samples[b] : m_void);
    }
    const int year = m_cacheYear - ys;
    const int month = ms + 1;
    // The month dictionary, when it holds this month, is newer than the file.
    if (m_month && m_loadedYear == year && m_loadedMonth == month) {
        const int64_t n =
            std::min<int64_t>({m_month->number_of_samples, kMonthRecords, int64_t(m_month->sampleArray.size())});
        if (b >= n) {
            reader.m_record = MinuteSample{};
            return answer(reader.m_record);
        }
        const SampleSlot& s = m_month->sampleArray[size_t(b)];
        if (!record)
            return s.validation;
        s.toMinuteSample(reader.m_record);
        return answer(reader.m_record);
    }
    MonthFile::Minutes& minutes = reader.month(year, month, m_storeGeneration, *this).minutes;
    if (!record)
        return minutes.validation(b);
    minutes.read(b).toMinuteSample(reader.m_record);
    return answer(reader.m_record);
}

const SampleSlot& SkyloomDataManager::fileMinute(PassingReader& reader, const FileMonthSpan& month, int64_t generation,
                                                 int64_t slot)
{
    return reader.month(month.year, month.month, generation, *this).minutes.read(slot);
}

SkyloomDataManager::StepReading SkyloomDataManager::readingAtStep(int64_t index, int64_t oldest, PassingReader& reader)
{
    QMutexLocker locker(&m_lock);
    // The first reading from index `from` on, a minute at a time towards
    // older minutes (`older`) or newer ones, at most `reach` minutes on and
    // not beyond index `bound`; and how many minutes on it lies.
    struct Found
    {
        int64_t index = -1;
        int minutes = 0;
    };
    auto find = [&](int64_t from, bool older, int reach, int64_t bound) {
        int minutes = 0;
        for (int64_t k = from; minutes <= reach && (older ? k <= bound : k >= bound); k += older ? 1 : -1) {
            const int32_t v = passingMinute(k, reader);
            if (v == kExtraIndex)
                continue;
            if (takenThere(v))
                return Found{k, minutes};
            ++minutes;
        }
        return Found{};
    };
    const Found at = find(index, true, kReadingReach, oldest);
    if (at.index < 0)
        return {};
    if (at.minutes > 0) {
        // The sampling period in force when the reading was taken: the
        // minutes since the reading before it, which may lie before the
        // period; after a stop, until the reading after it, which lies
        // after the step. Neither: the reading stands for its own minute.
        int period = 0;
        const Found before = find(at.index + 1, true, kReadingReach - 1, INT64_MAX);
        if (before.index >= 0) {
            period = before.minutes + 1;
        } else {
            const Found after = find(index - 1, false, kReadingReach - at.minutes - 1, 0);
            if (after.index >= 0)
                period = at.minutes + 1 + after.minutes;
        }
        if (at.minutes > period)
            return {};
    }
    const MinuteSample* record = nullptr;
    passingMinute(at.index, reader, &record);
    return {at.index, record};
}

bool SkyloomDataManager::holdsSample(const MinuteSample& s)
{
    return SampleValidation::holdsSample(s.validation);
}

const MinuteSample* SkyloomDataManager::standingRecord(int64_t index)
{
    const MinuteSample& s = getSampleByIndex(index);
    if (&s == &m_void || kindOf(s) == MinuteKind::None)
        return nullptr;
    if (holdsSample(s))
        return &s;
    // A filled copy: the minutes to the nearest sample on each side, each
    // side looked at no further than the gap may reach. The extra index
    // before an older month's first minute is no minute of its own.
    constexpr int kReach = HourlyStatsFile::kLongestFilledGap;
    auto minutesToSample = [&](int step) {
        int minutes = 0;
        for (int64_t k = index + step; k >= 0 && minutes < kReach; k += step) {
            if (repeatsFirstMinute(k))
                continue;
            ++minutes;
            const MinuteSample& m = getSampleByIndex(k);
            if (&m == &m_void)
                break;
            if (holdsSample(m))
                return minutes;
        }
        return kReach + 1;
    };
    const int newer = minutesToSample(-1);
    if (newer > kReach)
        return nullptr;
    return newer + minutesToSample(1) <= kReach ? &s : nullptr;
}

bool SkyloomDataManager::readingStandsAt(int64_t index)
{
    QMutexLocker locker(&m_lock);
    return standingRecord(index) != nullptr;
}

std::optional<double> SkyloomDataManager::standingReadingAt(int key, int64_t index)
{
    QMutexLocker locker(&m_lock);
    const MinuteSample* s = standingRecord(index);
    return s ? carriedReading(*s, key) : std::nullopt;
}

std::optional<double> SkyloomDataManager::readingAtIndex(int key, int64_t index)
{
    QMutexLocker locker(&m_lock);
    return storedReading(getSampleByIndex(index), key);
}

bool SkyloomDataManager::holdsMinute(int64_t index, PassingReader& reader)
{
    QMutexLocker locker(&m_lock);
    // The extra index before an older month's first minute reads that
    // minute once more.
    const MinuteSample* record = nullptr;
    if (passingMinute(index, reader, &record) == kExtraIndex)
        passingMinute(index - 1, reader, &record);
    return record && kindOf(*record) != MinuteKind::None;
}
