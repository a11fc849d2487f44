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

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// The rain between two readings of the station's counter, in mm. The counter
// only grows; a fall is a reset and adds nothing, and so does a jump of 50 mm
// or more.
double rainBetween(double earlierTotal, double laterTotal)
{
    const double d = laterTotal - earlierTotal;
    return d > 0 && d < 50 ? d : 0.0;
}

} // namespace

// The rain of the minutes newest..oldest, in mm, by rainBetween.
double SkyloomDataManager::rainOverPeriod(int64_t newest, int64_t oldest, bool use_invalid)
{
    bool first = true;
    double previous = 0;
    double sum = 0;
    walkOldestFirst(oldest, newest, [&](int64_t, const MinuteSample& s) {
        if ((kindOf(s) != MinuteKind::Real && !use_invalid) || std::isnan(s.total_rain_in_mm))
            return;
        const double total = SampleKey::widen(SampleKey::TotalRain, s.total_rain_in_mm);
        if (first) {
            previous = total;
            first = false;
        } else if (total != previous) {
            sum += rainBetween(previous, total);
            previous = total;
        }
    });
    return std::max(sum, 0.0);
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
        read = read || (kindOf(s) == MinuteKind::Real && s.total_rain_in_mm < 1e6f);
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

int64_t SkyloomDataManager::midnightIndexOf(int64_t index)
{
    const auto p = LocalTime::split(double(getDateFromIndex(index).toMSecsSinceEpoch()) / 1000.0);
    return getIndexFromDate(fromSeconds(LocalTime::join(p.year, p.month, p.day)));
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
    // The minutes getDailyRainAtIndex reads for each index: from the minute
    // before its local midnight (the counter's starting point) to the index.
    std::vector<std::pair<DayOfIndex, size_t>> days;
    days.reserve(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) {
        const int64_t midnight = midnightIndexOf(indexes[i]);
        if (midnight >= indexes[i] && indexes[i] >= 0)
            days.push_back({{indexes[i], midnight + 1}, i});
    }
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
    // The days are read a stretch of minutes at a time, so that a long
    // series of close indexes takes no more memory than a short one; each
    // minute of a stretch once, however its days overlap.
    constexpr size_t kStretchMinutes = 1 << 17;
    std::vector<int64_t> minutes;
    std::vector<StretchMinute> read;
    for (size_t first = 0; first < days.size();) {
        minutes.clear();
        size_t last = first;
        for (; last < days.size() && minutes.size() < kStretchMinutes; ++last) {
            const DayOfIndex& day = days[last].first;
            for (int64_t k = minutes.empty() ? day.index : std::max(day.index, minutes.back() + 1); k <= day.before; ++k)
                minutes.push_back(k);
        }
        read.assign(minutes.size(), StretchMinute());
        readStoredMinutes(
            minutes,
            [&](size_t place, const MinuteSample& s) {
                read[place] = {true, SampleValidation::holdsSample(s.validation), kindOf(s) == MinuteKind::Real,
                               s.total_rain_in_mm};
            },
            uint64_t(1) << SampleKey::TotalRain);
        for (; first < last; ++first) {
            const auto& [day, place] = days[first];
            const size_t at = size_t(std::lower_bound(minutes.begin(), minutes.end(), day.index) - minutes.begin());
            values[place] = read[at].read ? dailyRainOfStretch(read, at, at + size_t(day.before - day.index), day)
                                          // A minute no month of the cache holds: as the store reads it.
                                          : getDailyRainAtIndex(day.index);
        }
    }
    return values;
}

// getDailyRainAtIndex of `day` from the minutes at..before of a stretch, as
// rainCounterRead and rainOverPeriod walk them, oldest first.
std::optional<double> SkyloomDataManager::dailyRainOfStretch(const std::vector<StretchMinute>& stretch, size_t at,
                                                             size_t before, const DayOfIndex& day)
{
    if (!stretch[at].holdsSample)
        return std::nullopt;
    bool counterRead = false;
    bool first = true;
    double previous = 0;
    double sum = 0;
    for (size_t j = before + 1; j-- > at;) {
        const StretchMinute& m = stretch[j];
        if (!m.real)
            continue;
        counterRead = counterRead || (j < before && m.totalRain < 1e6f);
        if (std::isnan(m.totalRain))
            continue;
        const double total = SampleKey::widen(SampleKey::TotalRain, m.totalRain);
        if (first) {
            previous = total;
            first = false;
        } else if (total != previous) {
            sum += rainBetween(previous, total);
            previous = total;
        }
    }
    if (!counterRead)
        return std::nullopt;
    return m_values->rainWithEdits(std::max(sum, 0.0), day.before - 1, day.index);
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
