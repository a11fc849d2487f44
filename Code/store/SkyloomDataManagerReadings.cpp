// The readings that the steps of a walk over the past stand for.
#include "store/SkyloomDataManager.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>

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
    // Reach and spacing are counted in real minutes, from the readings' own
    // times: a day's indexes count its wall-clock minutes, so that the hour
    // the clocks skip lies between two readings as 60 indexes without a
    // minute, and in the hour they repeat the indexes of the two passes
    // interleave.
    constexpr int64_t reach = kReadingReach;
    const LocalTime::MinuteIndex minutes = minuteIndex();
    // The real minute (minutes since 1970) of an index's wall-clock minute
    // (in the repeated hour, the pass the C library takes).
    auto wallMinute = [&](int64_t k) {
        const LocalTime::Parts p = minutes.partsOf(k);
        return int64_t(std::floor(LocalTime::join(p.year, p.month, p.day, p.hour, p.minute) / 60.0));
    };
    // The real minute of the reading at a slot that
    // holds one; INT64_MIN for none.
    auto readingMinute = [&](int64_t k) {
        if (!takenThere(passingMinute(k, reader)))
            return INT64_MIN;
        const MinuteSample* record = nullptr;
        passingMinute(k, reader, &record);
        if (record && record->time_of_sample > 0)
            return int64_t(std::floor(record->time_of_sample / 60.0));
        return wallMinute(k);
    };
    // The index of the wall-clock minute `back` real minutes before (after,
    // when negative) the real minute `m`, at least `reach` indexes from
    // `from` in that direction: more where the clocks skip minutes between.
    auto span = [&](int64_t from, int64_t m, int64_t back) {
        const int64_t k = minutes.indexOf(LocalTime::split(double(m - back) * 60.0));
        return back > 0 ? std::max(from + reach, k) : std::min(from - reach, k);
    };
    // The first slot from `from` on towards older minutes (`older`) or newer
    // ones whose reading `accept` takes, within `reach` indexes, or where the
    // clocks skip minutes as far as `reach` real minutes from the real minute
    // `m` (asked for only when the usual reach holds none), and not beyond
    // index `bound`; its index and reading's minute, or -1.
    struct Found
    {
        int64_t index = -1;
        int64_t minute = INT64_MIN;
    };
    auto first = [&](int64_t from, bool older, int64_t bound, auto m, auto accept) {
        const int64_t dir = older ? 1 : -1;
        int64_t last = from + dir * reach;
        bool extended = false;
        for (int64_t k = from; older ? k <= std::min(last, bound) : k >= std::max(last, bound); k += dir) {
            const int64_t minute = readingMinute(k);
            if (minute != INT64_MIN && accept(minute))
                return Found{k, minute};
            if (k == last && !extended) {
                extended = true;
                last = span(from, m(), dir * reach);
            }
        }
        return Found{};
    };

    // The reading: the newest stored at or before the step's wall-clock
    // minute, no further back than `reach` real minutes and inside the period.
    const Found reading = first(
        index, true, oldest, [&] { return wallMinute(index); }, [](int64_t) { return true; });
    const int64_t at = reading.index, r = reading.minute;
    if (at < 0)
        return {};
    if (at != index) {
        // The step's real minute: in the repeated hour, the pass nearest the
        // reading. Where the clocks leave the minutes between alone, the
        // indexes count them.
        const LocalTime::Parts step = minutes.partsOf(index);
        int64_t since = at - index;
        const LocalTime::Parts counted = LocalTime::split(double(r + since) * 60.0);
        if (counted.day != step.day || counted.hour != step.hour || counted.minute != step.minute)
            since = int64_t(std::floor(LocalTime::momentNear(step, double(r) * 60.0) / 60.0)) - r;
        // The sampling period in force when the reading was taken: the real
        // minutes since the reading before it, which may lie before the
        // period; after a stop, until the reading after it. Neither: the
        // reading stands for its own minute. The first found either way is
        // the nearest in time: a slot further on holds a later pass of the
        // repeated hour only, at least 45 minutes away.
        auto fromR = [r] { return r; };
        int64_t period = 0;
        const Found before = first(at + 1, true, INT64_MAX, fromR, [r](int64_t m) { return m < r && r - m <= reach; });
        if (before.index >= 0) {
            period = r - before.minute;
        } else {
            const Found after = first(at - 1, false, 0, fromR, [r](int64_t m) { return m > r && m - r <= reach; });
            if (after.index >= 0)
                period = after.minute - r;
        }
        if (since < 0 || since > reach || since > period)
            return {};
    }
    const MinuteSample* record = nullptr;
    passingMinute(at, reader, &record);
    return {at, record};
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
