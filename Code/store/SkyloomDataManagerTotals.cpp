// Period totals (rain, wind run) and the day's running values.
#include "store/SkyloomDataManager.h"

#include "weather/DataSelector.h"
#include "store/LocalTime.h"
#include "store/PeriodBounds.h"
#include "weather/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
double SkyloomDataManager::rainOverPeriod(int64_t newest, int64_t oldest, bool use_invalid)
{
    RainWalk rain;
    walkOldestFirst(oldest, newest, [&](int64_t, const MinuteSample& s) {
        if (kindOf(s) == MinuteKind::Real || use_invalid)
            rain.add(s.total_rain_in_mm);
    });
    return std::max(rain.sum, 0.0);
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
    if (!rainCounterRead(start, start + PeriodBounds::minutes(hours)))
        return std::nullopt;
    return getTotalPrecipitationOverPeriod(hours, startIndex, false);
}

double SkyloomDataManager::windRunOverPeriod(double hours, int64_t startIndex, bool use_invalid, bool* read)
{
    const int64_t start = PeriodBounds::startIndex(startIndex);
    double km = 0;
    *read = false;
    walkOldestFirst(start + PeriodBounds::minutes(hours) - 1, start, [&](int64_t, const MinuteSample& s) {
        if ((use_invalid || kindOf(s) == MinuteKind::Real || kindOf(s) == MinuteKind::Filled)
            && !std::isnan(s.windspeed_kmh)) {
            km += s.windspeed_kmh / 60.0;
            *read = true;
        }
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
// a day whose minutes hold no reading of the rain counter has none.
std::optional<double> SkyloomDataManager::getDailyRainConverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0 || !rainCounterRead(0, start))
        return std::nullopt;
    return getTotalPrecipitationOverPeriod(double(start) / 60.0, 0, false);
}

bool SkyloomDataManager::rainCounterRead(int64_t newest, int64_t oldest)
{
    bool read = false;
    walkOldestFirst(oldest, newest, [&](int64_t, const MinuteSample& s) {
        read = read || counterReading(kindOf(s), s.total_rain_in_mm);
    });
    return read;
}

double SkyloomDataManager::getDailyRainUnconverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0)
        return 0;
    return std::max(getTotalPrecipitationOverPeriodUnconverted(double(start) / 60.0, 0, false), 0.0);
}

// Today's rain as it stood at index 60, by the same rule: 0 while today had
// not begun then.
std::optional<double> SkyloomDataManager::getDailyRain1HourAgoConverted()
{
    const int64_t start = getStartIndexOfToday();
    if (start < 0 || !rainCounterRead(0, start))
        return std::nullopt;
    if (start < 60)
        return convert(0, kSelRainRate);
    if (!rainCounterRead(60, start))
        return std::nullopt;
    return getTotalPrecipitationOverPeriod(double(start - 60) / 60.0, 60, false);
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

int64_t SkyloomDataManager::midnightIndexOf(int64_t index)
{
    const auto p = LocalTime::split(momentOfIndex(index));
    return indexOfParts(LocalTime::split(LocalTime::join(p.year, p.month, p.day)));
}

std::optional<double> SkyloomDataManager::getDailyRainAtIndex(int64_t index)
{
    {
        QMutexLocker locker(&m_lock);
        if (!SampleValidation::holdsSample(getSampleByIndex(index).validation))
            return std::nullopt;
    }
    const int64_t midnight = midnightIndexOf(index);
    if (midnight < index || !rainCounterRead(index, midnight))
        return std::nullopt;
    return m_values->rainWithEdits(rainOverPeriod(index, midnight + 1, false), midnight, index);
}

std::vector<std::optional<double>> SkyloomDataManager::getDailyRainSeries(const std::vector<int64_t>& indexes)
{
    std::vector<std::optional<double>> values(indexes.size());
    // Each index with the minute before its local midnight (the counter's
    // starting point), oldest first: the indexes of one day share one walk.
    struct Asked
    {
        int64_t before;
        int64_t index;
        size_t place;
    };
    std::vector<Asked> asked;
    asked.reserve(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) {
        const int64_t midnight = midnightIndexOf(indexes[i]);
        if (midnight >= indexes[i] && indexes[i] >= 0)
            asked.push_back({midnight + 1, indexes[i], i});
    }
    std::sort(asked.begin(), asked.end(), [](const Asked& a, const Asked& b) {
        return a.before != b.before ? a.before > b.before : a.index > b.index;
    });
    // The months the cache does not hold are read from their files a minute
    // at a time, only the lines of the minutes walked, each month once, and
    // outside the store's lock.
    PassingReader reader(uint64_t(1) << SampleKey::TotalRain);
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
        // The walk of rainCounterRead and rainOverPeriod, oldest first, from
        // the minute before midnight to the newest index asked of the day.
        bool counterRead = false;
        RainWalk rain;
        auto step = [&](int64_t k, int32_t validation, float totalRain) {
            const MinuteKind kind = SampleValidation::kindOf(validation);
            counterRead = counterRead || (k < before && counterReading(kind, totalRain));
            if (kind == MinuteKind::Real)
                rain.add(totalRain);
            for (; first < last && asked[first].index == k; ++first)
                if (SampleValidation::holdsSample(validation) && counterRead)
                    values[asked[first].place] = std::max(rain.sum, 0.0);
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
        // A day that only month files hold, one or two.
        for (int64_t k = before; first < last; --k) {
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
        }
    }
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
