// Period totals (rain, wind run) and the day's running values.
#include "store/SkyloomDataManager.h"

#include "weather/DataSelector.h"
#include "store/LocalTime.h"
#include "store/PeriodBounds.h"
#include "weather/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kStatsItemGust = 6;

// The rain between two readings of the station's counter, in mm. The counter
// only grows; a fall is a reset and adds nothing, and so does a jump of 50 mm
// or more.
double rainBetween(double earlierTotal, double laterTotal)
{
    const double d = laterTotal - earlierTotal;
    return d > 0 && d < 50 ? d : 0.0;
}

// A reading of the rain counter: a real minute whose counter holds a value,
// not the store's number for none.
bool counterReading(MinuteKind kind, float total)
{
    return kind == MinuteKind::Real && total < 1e6f;
}

// The rain of the readings of the counter in a walk, oldest first, by
// rainBetween: each change from the reading before counts.
struct RainWalk
{
    bool first = true;
    double previous = 0;
    double sum = 0;
    // A minute's counter value as the store keeps it.
    void add(float stored)
    {
        if (std::isnan(stored))
            return;
        const double total = SampleKey::widen(SampleKey::TotalRain, stored);
        if (first) {
            previous = total;
            first = false;
        } else if (total != previous) {
            sum += rainBetween(previous, total);
            previous = total;
        }
    }
};

}  // namespace

// The rain of the minutes newest..oldest, in mm, by rainBetween.
double SkyloomDataManager::rainOverPeriod(int64_t newest, int64_t oldest, bool use_invalid, bool* read)
{
    RainWalk rain;
    bool counterRead = false;
    walkOldestFirst(oldest, newest, [&](int64_t k, const MinuteSample& s) {
        if (kindOf(s) == MinuteKind::Real || use_invalid)
            rain.add(s.total_rain_in_mm);
        counterRead = counterRead || (k < oldest && counterReading(kindOf(s), s.total_rain_in_mm));
    });
    if (read)
        *read = counterRead;
    return std::max(rain.sum, 0.0);
}

std::optional<double> SkyloomDataManager::rainWithEditsIfRead(int64_t newest, int64_t oldest)
{
    bool read = false;
    const double measured = rainOverPeriod(newest, oldest, false, &read);
    const double mm = m_values->rainWithEdits(measured, oldest - 1, newest);
    // Rain the user entered for a day without a reading of the counter is
    // the period's rain all the same.
    if (!read && mm == measured)
        return std::nullopt;
    return mm;
}

double SkyloomDataManager::getTotalPrecipitationOverPeriodUnconverted(double hours, int64_t startIndex,
                                                                    bool use_invalid)
{
    const int64_t start = PeriodBounds::startIndex(startIndex);
    return rainOverPeriod(start, start + PeriodBounds::minutes(hours) + 1, use_invalid);
}

double SkyloomDataManager::getTotalPrecipitationOverPeriod(double hours, int64_t startIndex, bool use_invalid)
{
    const int64_t start = PeriodBounds::startIndex(startIndex);
    const int64_t oldest = start + PeriodBounds::minutes(hours) + 1;
    double rain = rainOverPeriod(start, oldest, use_invalid);
    // The minute before the period is only the counter's starting point: the
    // edits are those of the days the period itself covers.
    rain = m_values->rainWithEdits(rain, oldest - 1, start);
    return convert(rain, kSelRainRate);
}

std::optional<double> SkyloomDataManager::getTotalPrecipitationOverPeriodIfRead(double hours, int64_t startIndex)
{
    const int64_t start = PeriodBounds::startIndex(startIndex);
    const std::optional<double> mm = rainWithEditsIfRead(start, start + PeriodBounds::minutes(hours) + 1);
    return mm ? std::optional<double>(convert(*mm, kSelRainRate)) : std::nullopt;
}

void SkyloomDataManager::walkCredited(int64_t oldest, int64_t newest, const CreditVisitor& visit)
{
    // The minutes just before the period tell how long the gap before its
    // first sample is; only the period's own minutes are handed on.
    const int64_t from = oldest + HourlyStatsFile::kLongestFilledGap;
    // The local midnights of the walk, oldest last: a day's first sample
    // stands in for no minute of the day before, as in the statistics.
    std::vector<int64_t> midnights;
    for (int64_t m = midnightIndexOf(std::max<int64_t>(newest, 0)); m <= from; m = midnightIndexOf(m + 1)) {
        if (!midnights.empty() && m <= midnights.back())
            break;
        midnights.push_back(m);
    }
    HourlyStatsFile::MinuteCredit credit;
    // No sample comes before a walk from the station's first one on.
    const int64_t first = firstSampleIndex();
    if (first <= from)
        credit.startStore();
    const MinuteSample* previous = nullptr;
    walkOldestFirst(from, newest, [&](int64_t k, const MinuteSample& s) {
        // The extra index before an older month's first minute reads that
        // minute a second time.
        if (&s == previous)
            return;
        previous = &s;
        while (!midnights.empty() && midnights.back() > k)
            midnights.pop_back();
        if (!midnights.empty() && midnights.back() == k)
            credit.startDay();
        const int minutes = credit.add(holdsSample(s));
        if (k <= oldest)
            visit(k, s, minutes);
    });
}

double SkyloomDataManager::windRunOverPeriod(double hours, int64_t startIndex, bool use_invalid, bool* read)
{
    const int64_t start = PeriodBounds::startIndex(startIndex);
    const int64_t oldest = start + PeriodBounds::minutes(hours) - 1;
    double km = 0;
    *read = false;
    walkCredited(oldest, start, [&](int64_t, const MinuteSample& s, int minutes) {
        if (std::isnan(s.windspeed_kmh) || !(use_invalid || holdsSample(s)))
            return;
        // The station's first sample is a reading of no wind run: 0.
        km += double(s.windspeed_kmh) * (use_invalid ? 1 : minutes) / 60.0;
        *read = true;
    });
    return km;
}

double SkyloomDataManager::getWindRunOverPeriodConverted(double hours, int64_t startIndex, bool use_invalid)
{
    bool read = false;
    const double km = windRunOverPeriod(hours, startIndex, use_invalid, &read);
    // Without a wind reading the period has no wind run, not a calm one.
    return read ? convert(km, kSelWindRun) : std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> SkyloomDataManager::getWindRunOverPeriodIfRead(double hours, int64_t startIndex)
{
    bool read = false;
    const double km = windRunOverPeriod(hours, startIndex, false, &read);
    return read ? std::optional<double>(convert(km, kSelWindRun)) : std::nullopt;
}

// Today's rain is the rain from the minute before local midnight (the
// counter's starting point) to the newest stored minute, in the first hour of
// the day as in any other: the month's and the year's totals count the same
// minutes. Before today's first stored minute no rain of today is stored, and
// a day whose minutes hold no reading of the rain counter has none unless the
// user entered its rain.
std::optional<double> SkyloomDataManager::getDailyRainConverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0)
        return std::nullopt;
    const std::optional<double> mm = rainWithEditsIfRead(0, start + 1);
    return mm ? std::optional<double>(convert(*mm, kSelRainRate)) : std::nullopt;
}

std::optional<double> SkyloomDataManager::getDailyRainUnconverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0)
        return std::nullopt;
    bool read = false;
    const double mm = rainOverPeriod(0, start + 1, false, &read);
    if (!read)
        return std::nullopt;
    return std::max(mm, 0.0);
}

// Today's rain as it stood at index 60, by the same rule: 0 while today had
// not begun then.
std::optional<double> SkyloomDataManager::getDailyRain1HourAgoConverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0 || !getDailyRainConverted())
        return std::nullopt;
    if (start < 60)
        return convert(0, kSelRainRate);
    const std::optional<double> mm = rainWithEditsIfRead(60, start + 1);
    return mm ? std::optional<double>(convert(*mm, kSelRainRate)) : std::nullopt;
}

double SkyloomDataManager::rainSince(int64_t oldest, double currentTotal)
{
    double mm = rainOverPeriod(0, oldest, false);
    QMutexLocker locker(&m_lock);
    const MinuteSample& s = getSampleByIndex(0);
    if (&s != &m_void && s.validation != SampleValidation::Empty && !std::isnan(s.total_rain_in_mm))
        mm += rainBetween(SampleKey::widen(SampleKey::TotalRain, s.total_rain_in_mm), currentTotal);
    return mm;
}

double SkyloomDataManager::getDailyRainWithCurrent(double currentTotalRainMM)
{
    return dailyRainWithCurrent(getDailyRainConverted().value_or(convert(0, kSelRainRate)), currentTotalRainMM);
}

std::optional<double> SkyloomDataManager::getDailyRainWithCurrentIfRead(double currentTotalRainMM)
{
    // Before today's first stored minute the counter now is today's first
    // reading. It counts on from yesterday's last minute, where the day's
    // count starts once its first minute is stored, and from no older one.
    if (getStartIndexOfToday() < 0)
        return minuteIndex().indexOf(today()) == -1 ? dailyRainWithCurrent(convert(0, kSelRainRate), currentTotalRainMM)
                                                    : convert(0, kSelRainRate);
    const std::optional<double> today = getDailyRainConverted();
    if (!today)
        return std::nullopt;
    return dailyRainWithCurrent(*today, currentTotalRainMM);
}

double SkyloomDataManager::dailyRainWithCurrent(double today, double currentTotalRainMM)
{
    double newestTotal;
    {
        QMutexLocker locker(&m_lock);
        const MinuteSample& s = getSampleByIndex(0);
        if (&s == &m_void || s.validation == SampleValidation::Empty || std::isnan(s.total_rain_in_mm))
            return today;
        newestTotal = SampleKey::widen(SampleKey::TotalRain, s.total_rain_in_mm);
    }
    // The current reading counts as one more minute: a counter that fell
    // since the newest stored minute adds nothing.
    return today + convert(rainBetween(newestTotal, currentTotalRainMM), kSelRainRate);
}

int SkyloomDataManager::fileMonthsOf(int64_t newest, int64_t oldest, FileMonthSpan months[2])
{
    int pieces = 0;
    for (int64_t k = oldest; k >= newest; ++pieces) {
        int ys, ms;
        if (pieces == 2 || !findMonthSlot(k, &ys, &ms))
            return 0;
        const MonthCacheSlot& m = m_cache.years[ys].months[ms];
        const int year = m_cacheYear - ys;
        const int month = ms + 1;
        if (m.end_index == 0 || m.samples || (m_month && m_loadedYear == year && m_loadedMonth == month))
            return 0;
        months[pieces] = {year, month, m.start_index, m.end_index};
        k = m.end_index - 1;
    }
    return pieces;
}

int64_t SkyloomDataManager::dayRainStartOf(int64_t* index)
{
    // The extra index before an older month's first minute reads that minute.
    if (repeatsFirstMinute(*index))
        --*index;
    LocalTime::Parts midnight = partsOfIndex(*index);
    midnight.hour = midnight.minute = 0;
    const int64_t before = indexOfParts(midnight) + 1;
    // On the first of an older month that is the extra index, which reads the
    // day's own first minute: the minute before it is the month before's last.
    return repeatsFirstMinute(before) ? before + 1 : before;
}

int64_t SkyloomDataManager::midnightIndexOf(int64_t index)
{
    LocalTime::Parts midnight = partsOfIndex(index);
    midnight.hour = midnight.minute = midnight.second = 0;
    return indexOfParts(midnight);
}

SkyloomDataManager::DayRainMarks SkyloomDataManager::dayRainMarks(int64_t day, int64_t generation)
{
    QMutexLocker locker(&m_dayRainMarks.lock);
    if (m_dayRainMarks.generation != generation)
        return {};
    return m_dayRainMarks.days.value(day);
}

void SkyloomDataManager::keepDayRainMarks(int64_t day, int64_t generation, const DayRainMarks& marks)
{
    // A day's marks are some 600 bytes: fifty years of days at most.
    constexpr qsizetype kMostDays = 50 * 366;
    QMutexLocker locker(&m_dayRainMarks.lock);
    if (generation < m_dayRainMarks.generation)
        return;  // walked in a state of the store since replaced
    if (generation > m_dayRainMarks.generation || m_dayRainMarks.days.size() >= kMostDays) {
        m_dayRainMarks.days.clear();
        m_dayRainMarks.generation = generation;
    }
    m_dayRainMarks.days.insert(day, marks);
}

int64_t SkyloomDataManager::resumableHour(const DayRainMarks& marks, int64_t from, int64_t next)
{
    // The hours that end at or after minute `from` of the day and before
    // minute `next`, the latest first.
    for (int64_t hour = next / 60 - 1; hour >= 0 && hour * 60 + 59 >= from; --hour)
        if (marks[size_t(hour)].set)
            return hour;
    return -1;
}

std::optional<double> SkyloomDataManager::getDailyRainAtIndex(int64_t index)
{
    const int64_t before = dayRainStartOf(&index);
    // Between two samples the day's rain stands as the earlier one left it.
    if (before <= index || !readingStandsAt(index))
        return std::nullopt;
    bool read = false;
    const double mm = rainOverPeriod(index, before, false, &read);
    if (!read)
        return std::nullopt;
    return m_values->rainWithEdits(mm, before - 1, index);
}

std::vector<std::optional<double>> SkyloomDataManager::getDailyRainSeries(const std::vector<int64_t>& indexes)
{
    std::vector<std::optional<double>> values(indexes.size());
    // Each index with the counter's starting point of its local day (the
    // minute before the day's first), oldest first: the indexes of one day
    // share one walk.
    struct Asked
    {
        int64_t before;
        int64_t index;
        size_t place;
    };
    std::vector<Asked> asked;
    asked.reserve(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) {
        int64_t index = indexes[i];
        const int64_t before = dayRainStartOf(&index);
        if (before > index && index >= 0)
            asked.push_back({before, index, i});
    }
    std::sort(asked.begin(), asked.end(), [](const Asked& a, const Asked& b) {
        return a.before != b.before ? a.before > b.before : a.index > b.index;
    });
    // The months the cache does not hold are read from their files a minute
    // at a time, only the lines of the minutes walked, each month once, and
    // outside the store's lock.
    PassingReader reader(uint64_t(1) << SampleKey::TotalRain);
    std::vector<size_t> copies;
    for (size_t first = 0; first < asked.size();) {
        size_t last = first;
        while (last < asked.size() && asked[last].before == asked[first].before)
            ++last;
        const int64_t before = asked[first].before;
        const int64_t newest = asked[last - 1].index;
        if (before >= kDirectReadIndex) {
            // Far enough back getSampleByIndex reads minutes that no month of
            // the cache holds, which the walk of the day passes over.
            for (; first < last; ++first)
                values[asked[first].place] = getDailyRainAtIndex(asked[first].index);
            continue;
        }
        // The walk of rainOverPeriod, oldest first, from the counter's
        // starting point to the newest index asked of the day.
        bool counterRead = false;
        RainWalk rain;
        auto step = [&](int64_t k, int32_t validation, float totalRain) {
            const MinuteKind kind = SampleValidation::kindOf(validation);
            counterRead = counterRead || (k < before && counterReading(kind, totalRain));
            if (kind == MinuteKind::Real)
                rain.add(totalRain);
            for (; first < last && asked[first].index == k; ++first) {
                if (!counterRead || kind == MinuteKind::None)
                    continue;
                // A filled copy: whether a reading stands for it is told below.
                if (kind == MinuteKind::Filled)
                    copies.push_back(asked[first].place);
                values[asked[first].place] = std::max(rain.sum, 0.0);
            }
        };
        FileMonthSpan files[2];
        int64_t generation = 0;
        int pieces = 0;
        {
            QMutexLocker locker(&m_lock);
            if (!m_cache.initted)
                sampleCacheInit();
            generation = m_storeGeneration;
            pieces = fileMonthsOf(newest, before, files);
            if (pieces == 0) {
                // A day that the cache or the month in memory holds.
                for (int64_t k = before; first < last; --k) {
                    const MinuteSample* s = nullptr;
                    if (passingMinute(k, reader, &s) == kExtraIndex)
                        passingMinute(k - 1, reader, &s);
                    step(k, s->validation, s->total_rain_in_mm);
                }
                continue;
            }
        }
        // A day that only month files hold, one or two; the day itself is in
        // the newer. Its minutes are the slots day.start - 1 - k of its file,
        // and the walk as it stood after each of its hours is marked.
        const FileMonthSpan& day = files[pieces - 1];
        const int64_t daySlot = (day.start - 1 - newest) / 1440 * 1440;
        const int64_t dayKey = int64_t(day.year) * 10000 + day.month * 100 + daySlot / 1440 + 1;
        DayRainMarks marks = dayRainMarks(dayKey, generation);
        bool marked = false;
        auto slotOfDay = [&](int64_t k) { return k < before && k < day.start ? day.start - 1 - k : int64_t(-1); };
        for (int64_t k = before; first < last && k >= newest; --k) {
            // Where an hour ends after this minute and before the next one
            // asked, the walk goes on from the latest such hour's mark.
            if (const int64_t from = slotOfDay(k); from >= daySlot) {
                const int64_t hour = resumableHour(marks, from - daySlot, slotOfDay(asked[first].index) - daySlot);
                if (hour >= 0) {
                    const DayRainMark& m = marks[size_t(hour)];
                    rain = {m.first, m.previous, m.sum};
                    counterRead = m.counterRead;
                    k = day.start - 1 - (daySlot + hour * 60 + 59);
                    continue;
                }
            }
            const FileMonthSpan* f = k >= files[0].end                 ? &files[0]
                                     : pieces > 1 && k >= files[1].end ? &files[1]
                                                                       : nullptr;
            // The extra index before a month's first minute reads that minute.
            const int64_t b = f ? std::max<int64_t>(f->start - 1 - k, 0) : kMonthRecords;
            if (b >= kMonthRecords) {
                step(k, SampleValidation::Empty, 0);
                continue;
            }
            const SampleSlot& slot = fileMinute(reader, *f, generation, b);
            step(k, slot.validation,
                 slot.has(SampleKey::TotalRain) ? slot.values[SampleKey::TotalRain]
                                                : SampleKey::cacheDefault(SampleKey::TotalRain));
            if (const int64_t s = slotOfDay(k); s >= daySlot && s % 60 == 59 && k >= day.end) {
                DayRainMark& m = marks[size_t((s - daySlot) / 60)];
                if (!m.set) {
                    m = {true, rain.first, counterRead, rain.previous, rain.sum};
                    marked = true;
                }
            }
        }
        if (marked)
            keepDayRainMarks(dayKey, generation, marks);
        first = last;  // the walk ends at the day's newest minute asked
    }
    for (const size_t place : copies)
        if (!readingStandsAt(indexes[place]))
            values[place].reset();
    // Each value with the day's edits, outside the store's lock.
    for (const Asked& a : asked)
        if (values[a.place])
            values[a.place] = m_values->rainWithEdits(*values[a.place], a.before - 1, a.index);
    return values;
}

std::optional<double> SkyloomDataManager::get24HrRain()
{
    return getTotalPrecipitationOverPeriodIfRead(24, 0);
}

double SkyloomDataManager::getLastKnownRawRainInMM()
{
    QMutexLocker locker(&m_lock);
    const int64_t k = firstSampleWhere(1, INT64_MAX, [](const MinuteSample& s) {
        return kindOf(s) == MinuteKind::Real && !std::isnan(s.total_rain_in_mm);
    });
    return k < 0 ? 0 : getSampleByIndex(k).total_rain_in_mm;
}

// One item of today's statistics, fetched once per stored sample and units.
// The statistics are asked without the store's lock held (they take locks of
// their own).
double SkyloomDataManager::dailyStatsItem(int item, double& cache, bool& valid, uint64_t& unitsWord)
{
    const uint64_t units = Units::current().pack();
    {
        QMutexLocker locker(&m_lock);
        if (valid && unitsWord == units)
            return cache;
    }
    double value = 0;
    if (!m_values->dailyStatMaximum(0, item, &value))
        value = 0;
    QMutexLocker locker(&m_lock);
    cache = value;
    unitsWord = units;
    valid = true;
    return value;
}

// Walked once per stored sample, units and day: the same minutes the wind
// run by bearing of today reads.
double SkyloomDataManager::getDailyWindRun()
{
    const uint64_t units = Units::current().pack();
    const int64_t start = getStartIndexOfToday();
    const double updated = m_timeOfLatestUpdate;
    {
        QMutexLocker locker(&m_lock);
        if (daily_windrun_valid_flag && m_dailyWindrunUnits == units && m_dailyWindrunStart == start)
            return daily_windrun;
    }
    const double run = start < 0 ? std::numeric_limits<double>::quiet_NaN()
                                 : getWindRunOverPeriodConverted(double(start + 1) / 60.0, 0, false);
    QMutexLocker locker(&m_lock);
    if (m_timeOfLatestUpdate != updated)
        return run;  // a sample came in meanwhile: the next ask walks again
    daily_windrun = run;
    m_dailyWindrunUnits = units;
    m_dailyWindrunStart = start;
    daily_windrun_valid_flag = true;
    return run;
}

double SkyloomDataManager::getDailyMaxWindSpeedConverted()
{
    // The statistics' day of index 0 is an earlier day until today's first
    // minute is stored.
    if (getStartIndexOfToday() < 0)
        return std::numeric_limits<double>::quiet_NaN();
    return dailyStatsItem(kStatsItemGust, daily_max_windspeed, daily_max_windspeed_valid_flag,
                          m_dailyMaxWindspeedUnits);
}

void SkyloomDataManager::tellDataManagerUnitsHaveChanged()
{
    QMutexLocker locker(&m_lock);
    daily_windrun_valid_flag = false;
    daily_max_windspeed_valid_flag = false;
}
