// Period minima and maxima over the stored minutes, and the year so far kept
// as running figures between samples.
#include "store/SkyloomDataManager.h"

#include "weather/DataSelector.h"
#include "store/LocalTime.h"
#include "store/PeriodBounds.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kMinSentinel = 10000;
constexpr double kMaxSentinel = -10000;
constexpr double kCloudBaseMinSentinel = 1000000;
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using W = MinMaxWalk;
using R = MinMaxRecord;

// A quantity of a record: the SampleKey of a stored value, or kDerived plus
// the walk's derived quantity.
constexpr int kDerived = W::kValues;
constexpr int kQuantities = W::kValues + W::DerivedCount;

double now() { return Clock::current().now(); }

// Where a quantity lives in a MinMaxRecord.
struct ItemRef
{
    double* min = nullptr;
    double* max = nullptr;
    int64_t* maxIndex = nullptr;
    int64_t* minIndex = nullptr;
};

struct MainFields
{
    int quantity;
    double R::*min;
    double R::*max;
    int64_t R::*maxIndex;
    int64_t R::*minIndex;
};

#define SL_MINMAX_FIELDS(q, name) {q, &R::min_##name, &R::max_##name, &R::max_##name##_index, &R::min_##name##_index}
const MainFields kMain[] = {
    SL_MINMAX_FIELDS(SampleKey::Temperature, temp), SL_MINMAX_FIELDS(SampleKey::Dewpoint, dew),
    SL_MINMAX_FIELDS(SampleKey::Windspeed, windspeed), SL_MINMAX_FIELDS(SampleKey::Pressure, pressure),
    SL_MINMAX_FIELDS(SampleKey::Windchill, windchill), SL_MINMAX_FIELDS(SampleKey::RH, rh),
    SL_MINMAX_FIELDS(SampleKey::Precipitation, precipitation), SL_MINMAX_FIELDS(SampleKey::Windgust, windgust),
    SL_MINMAX_FIELDS(SampleKey::IntTemperature, int_temp), SL_MINMAX_FIELDS(SampleKey::IntRH, int_hum),
    SL_MINMAX_FIELDS(SampleKey::Solar, solar_radiation), SL_MINMAX_FIELDS(SampleKey::UV, uv),
    SL_MINMAX_FIELDS(SampleKey::MonthlyRain, monthly_rain), SL_MINMAX_FIELDS(SampleKey::YearlyRain, yearly_rain),
    SL_MINMAX_FIELDS(SampleKey::DailyET, daily_et), SL_MINMAX_FIELDS(SampleKey::MonthlyET, monthly_et),
    SL_MINMAX_FIELDS(SampleKey::YearlyET, yearly_et),
    SL_MINMAX_FIELDS(kDerived + W::CloudBase, cloudbase), SL_MINMAX_FIELDS(kDerived + W::HeatIndex, heatindex),
};
#undef SL_MINMAX_FIELDS

struct Group
{
    int first;
    int count;
    MinMaxItem* (*items)(R&);
};
const Group kGroups[] = {
    {SampleKey::H1, 8, [](R& r) { return r.aux_rh; }},
    {SampleKey::T1, 8, [](R& r) { return r.aux_temp; }},
    {SampleKey::Lw1, 4, [](R& r) { return r.leaf_wetness; }},
    {SampleKey::Sm1, 4, [](R& r) { return r.soil_moisture; }},
    {SampleKey::St1, 4, [](R& r) { return r.soil_temperature; }},
    {SampleKey::Lt1, 4, [](R& r) { return r.leaf_temperature; }},
    {SampleKey::CO21, 4, [](R& r) { return r.co2; }},
    {SampleKey::Sy1, 5, [](R& r) { return r.synthetic; }},
};

// The record's fields of quantity q; none (null pointers) for a stored value
// that the record does not keep (direction, visibility, rain counter).
ItemRef itemOf(R& r, int q)
{
    for (const MainFields& f : kMain)
        if (f.quantity == q)
            return {&(r.*f.min), &(r.*f.max), &(r.*f.maxIndex), &(r.*f.minIndex)};
    for (const Group& g : kGroups)
        if (q >= g.first && q < g.first + g.count) {
            MinMaxItem& i = g.items(r)[q - g.first];
            return {&i.min, &i.max, &i.max_index, &i.min_index};
        }
    return {};
}

// The DataSelector that converts quantity q (0: not converted; -1: the units
// type of the synthetic channel).
int conversionOf(int q)
{
    switch (q) {
    case kDerived + W::CloudBase: return kSelCloudBase;
    case kDerived + W::HeatIndex: return kSelHeatIndex;
    case SampleKey::Temperature: return kSelTemperature;
    case SampleKey::Dewpoint: return kSelDewpoint;
    case SampleKey::Windchill: return kSelWindchill;
    case SampleKey::Pressure: return kSelPressure;
    case SampleKey::Windspeed: return kSelWindspeed;
    case SampleKey::Precipitation: return kSelRainRate;
    case SampleKey::Windgust: return kSelWindspeed;
    case SampleKey::IntTemperature: return kSelTemperature;
    default: break;
    }
    if ((q >= SampleKey::T1 && q <= SampleKey::T8) || (q >= SampleKey::St1 && q <= SampleKey::St4)
        || (q >= SampleKey::Lt1 && q <= SampleKey::Lt4))
        return kSelTemperature;
    if (q >= SampleKey::CO21 && q <= SampleKey::CO24)
        return kSelCO2Type;
    if (q >= SampleKey::Sy1 && q <= SampleKey::Sy5)
        return -1;
    if (q >= SampleKey::MonthlyRain && q <= SampleKey::YearlyET)
        return kSelRainRate;
    return 0;
}

// The quantity that get_max_item_converted: / get_min_item_converted: read
// for a DataSelector; kDailyRain and kDirection for the two special answers,
// -1 for an unknown code.
constexpr int kDailyRain = -2;
constexpr int kDirection = -3;
int quantityOfSelector(int sel)
{
    switch (sel) {
    case kSelTemperature: return SampleKey::Temperature;
    case kSelDewpoint: return SampleKey::Dewpoint;
    case kSelWindchill: return SampleKey::Windchill;
    case kSelPressure: return SampleKey::Pressure;
    case kSelWindspeed: return SampleKey::Windspeed;
    case kSelWindDirection:
    case kSelAverageWindDirection: return kDirection;
    case kSelRainRate: return SampleKey::Precipitation;
    case kSelRainTotal:
    case kSelDailyRain: return kDailyRain;
    case kSelHumidity: return SampleKey::RH;
    case kSelInsideHumidity: return SampleKey::IntRH;
    case kSelInsideTemperature: return SampleKey::IntTemperature;
    case kSelWindGust: return SampleKey::Windgust;
    case kSelHeatIndex: return kDerived + W::HeatIndex;
    case kSelCloudBase: return kDerived + W::CloudBase;
    case kSelSolarRadiation: return SampleKey::Solar;
    case kSelUVIndex: return SampleKey::UV;
    default: break;
    }
    struct Range { int first, last, quantity; };
    static const Range ranges[] = {
        {33, 36, SampleKey::Lw1}, {40, 43, SampleKey::Sm1}, {62, 66, SampleKey::MonthlyRain},
        {70, 77, SampleKey::H1}, {80, 87, SampleKey::T1}, {90, 93, SampleKey::St1},
        {94, 97, SampleKey::Lt1}, {98, 101, SampleKey::CO21}, {200, 204, SampleKey::Sy1},
    };
    for (const Range& r : ranges)
        if (sel >= r.first && sel <= r.last)
            return r.quantity + (sel - r.first);
    return -1;
}

// The year so far in hours back from index 0, to the index of this year's
// 1 January 00:00 (the period's oldest index, which seeds the rain), found
// through the store's conversion: each month boundary adds an index, so the
// clock's minutes since New Year fall short of it. Negative (an empty
// period) until the year's first minute is stored.
double hoursOfYearSoFar(const SkyloomDataManager& dm)
{
    LocalTime::Parts newYear = dm.today();
    newYear.month = newYear.day = 1;
    const int64_t start = dm.minuteIndex().indexOf(newYear);
    return start < 0 ? -1.0 : double(start) / 60.0;
}


} // namespace

// ---------------------------------------------------------------- one walk

namespace {
// A value strictly above the highest or strictly below the lowest replaces it
// with its index; oldest first, so the oldest of equal extremes stays.
template <typename T>
void track(T value, int64_t k, T& lo, T& hi, int64_t& loIndex, int64_t& hiIndex)
{
    if (value > hi) {
        hi = value;
        hiIndex = k;
    }
    if (value < lo) {
        lo = value;
        loIndex = k;
    }
}
} // namespace

void MinMaxWalk::begin(int64_t first, int64_t last, bool invalidToo, int64_t counter, const int64_t limits[5])
{
    R probe{};
    for (int q = 0; q < kValues; ++q) {
        // A value that the record does not keep is never a new extreme.
        const bool kept = itemOf(probe, q).min != nullptr;
        lo[q] = kept ? float(kMinSentinel) : kInfinity;
        hi[q] = kept ? float(kMaxSentinel) : -kInfinity;
        loIndex[q] = hiIndex[q] = 0;
    }
    for (int d = 0; d < DerivedCount; ++d) {
        derivedLo[d] = d == CloudBase ? kCloudBaseMinSentinel : kMinSentinel;
        derivedHi[d] = kMaxSentinel;
        derivedLoIndex[d] = derivedHiIndex[d] = 0;
    }
    minDayRain = kMinSentinel;
    maxDayRain = kMaxSentinel;
    minDayRainIndex = maxDayRainIndex = 0;
    haveRainBase = false;
    rainBase = 0;
    dayRain = 0;
    dayHadRain = false;
    dayCounter = counter;
    start = first;
    end = last;
    useInvalid = invalidToo;
    std::memcpy(synthLimit, limits, sizeof synthLimit);
}

void MinMaxWalk::step(int64_t k, const MinuteSample& s)
{
    // A minute without a rain reading leaves the day's rain as it was.
    const double total = s.total_rain_in_mm;
    const bool haveTotal = !std::isnan(total);
    if (haveTotal && (!haveRainBase || total > rainBase + 50)) {
        rainBase = total;
        haveRainBase = true;
    }
    if (dayCounter < 0 || k == start) {
        if (dayHadRain)
            track(dayRain, k, minDayRain, maxDayRain, minDayRainIndex, maxDayRainIndex);
        dayRain = 0;
        dayHadRain = false;
        dayCounter = 1440;
    }
    if (SampleValidation::kindOf(s.validation) != MinuteKind::Real && !useInvalid)
        return;
    if (k != end) {
        const double derived[DerivedCount] = {
            WeatherAlgorithms::calcCloudBaseFromC(s.temperature_C, s.dewpoint_C),
            WeatherAlgorithms::calcHeatIndexInC(s.temperature_C, s.rh),
        };
        for (int d = 0; d < DerivedCount; ++d)
            track(derived[d], k, derivedLo[d], derivedHi[d], derivedLoIndex[d], derivedHiIndex[d]);
        // Most minutes set no new extreme: one pass over all values finds out.
        float v[kValues] = {};
        std::memcpy(v, &s, sizeof(float) * SampleKey::Count);
        // A quantity the minute lacks (NaN, or an older file's Pr:0.0000)
        // sets no extreme.
        if (SampleKey::standsInForMissing(SampleKey::Pressure, double(v[SampleKey::Pressure])))
            v[SampleKey::Pressure] = std::numeric_limits<float>::quiet_NaN();
        int changed = 0;
        for (int q = 0; q < kValues; ++q)
            changed |= int(v[q] > hi[q]) | int(v[q] < lo[q]);
        if (changed) {
            for (int q = 0; q < kValues; ++q) {
                if (q >= SampleKey::Sy1 && q <= SampleKey::Sy5 && k > synthLimit[q - SampleKey::Sy1])
                    continue;
                track(v[q], k, lo[q], hi[q], loIndex[q], hiIndex[q]);
            }
        }
    }
    if (haveTotal) {
        dayHadRain = dayHadRain || k != end;
        const double rise = total - rainBase;
        if (rise > 0)
            dayRain += rise;
        rainBase = total;
    }
    --dayCounter;
}

void MinMaxWalk::shift(int64_t delta)
{
    // Only the extremes found so far: a quantity that no minute held keeps
    // the index of a reset record, as a walk over the whole period gives it.
    auto move = [delta](int64_t& index, bool found) {
        if (found)
            index += delta;
    };
    for (int q = 0; q < kValues; ++q) {
        move(loIndex[q], lo[q] < float(kMinSentinel));
        move(hiIndex[q], hi[q] > float(kMaxSentinel));
    }
    for (int d = 0; d < DerivedCount; ++d) {
        move(derivedLoIndex[d], derivedLo[d] < (d == CloudBase ? kCloudBaseMinSentinel : kMinSentinel));
        move(derivedHiIndex[d], derivedHi[d] > kMaxSentinel);
    }
    move(minDayRainIndex, minDayRain < kMinSentinel);
    move(maxDayRainIndex, maxDayRain > kMaxSentinel);
}

void MinMaxWalk::finish(MinMaxRecord& out) const
{
    SkyloomDataManager::initMinMaxStruct(&out);
    for (int q = 0; q < kQuantities; ++q) {
        const ItemRef r = itemOf(out, q);
        if (!r.min)
            continue;
        const bool derived = q >= kDerived;
        // A stored value's extreme with the digits the month file holds.
        *r.min = derived ? derivedLo[q - kDerived] : SampleKey::widen(q, lo[q]);
        *r.max = derived ? derivedHi[q - kDerived] : SampleKey::widen(q, hi[q]);
        *r.minIndex = derived ? derivedLoIndex[q - kDerived] : loIndex[q];
        *r.maxIndex = derived ? derivedHiIndex[q - kDerived] : hiIndex[q];
    }
    out.min_cum_precipitation = minDayRain;
    out.max_cum_precipitation = maxDayRain;
    out.min_cum_precipitation_index = minDayRainIndex;
    out.max_cum_precipitation_index = maxDayRainIndex;
    // The newest day's rain, which no day boundary closed.
    if (dayHadRain)
        track(dayRain, start - 1, out.min_cum_precipitation, out.max_cum_precipitation, out.min_cum_precipitation_index,
              out.max_cum_precipitation_index);
}

// ---------------------------------------------------------------- the store's operations

void SkyloomDataManager::initMinMaxStruct(MinMaxRecord* r)
{
    for (int q = 0; q < kQuantities; ++q) {
        const ItemRef i = itemOf(*r, q);
        if (!i.min)
            continue;
        *i.min = q == kDerived + W::CloudBase ? kCloudBaseMinSentinel : kMinSentinel;
        *i.max = kMaxSentinel;
    }
    r->min_cum_precipitation = kMinSentinel;
    r->max_cum_precipitation = kMaxSentinel;
    r->start_index = 0;
    r->period_in_hours = 0;
    r->valid = false;
}

void SkyloomDataManager::convertMinMaxStruct(MinMaxRecord* r)
{
    const UnitsChoice units = Units::current();
    for (int q = 0; q < kQuantities; ++q) {
        const ItemRef i = itemOf(*r, q);
        int sel = conversionOf(q);
        if (!i.min || sel == 0)
            continue;
        if (sel == -1)
            sel = m_values->synthUnitsType(q - SampleKey::Sy1);
        *i.min = Units::convert(*i.min, sel, units);
        *i.max = Units::convert(*i.max, sel, units);
    }
    r->min_cum_precipitation = Units::convert(r->min_cum_precipitation, kSelRainRate, units);
    r->max_cum_precipitation = Units::convert(r->max_cum_precipitation, kSelRainRate, units);
}

void SkyloomDataManager::synthLimits(int64_t limits[5]) const
{
    const double t = now();
    for (int n = 0; n < 5; ++n) {
        const double validFrom = m_values->synthValidFrom(n);
        limits[n] = validFrom == 0 ? MinMaxWalk::kNoLimit
                                   : int64_t((t - (validFrom + kSecondsFrom1970To2001)) / 60.0);
    }
}

// The record of a walk, before conversion.
MinMaxRecord SkyloomDataManager::finishMinMax(const MinMaxWalk& walk, double hours, int64_t start)
{
    MinMaxRecord r{};
    walk.finish(r);
    r.start_index = start;
    r.period_in_hours = PeriodBounds::minutes(hours) / 60;
    r.valid = true;
    return r;
}

// The record as callers get it: converted when asked, the cloud base cut to
// a multiple of 10 in the units shown.
MinMaxRecord SkyloomDataManager::presentMinMax(MinMaxRecord r, bool convert)
{
    if (convert)
        convertMinMaxStruct(&r);
    r.min_cloudbase = std::trunc(r.min_cloudbase / 10.0) * 10.0;
    r.max_cloudbase = std::trunc(r.max_cloudbase / 10.0) * 10.0;
    return r;
}

// Minutes left in the local day of the minute that index `k` addresses.
int64_t SkyloomDataManager::dayCounterAt(int64_t k)
{
    return 1440 - getIndexModDay(k);
}

MinMaxRecord SkyloomDataManager::initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool use_invalid,
                                                            bool convert, bool adjust_for_graphs)
{
    if (startIndex == 0 && convert && hours == hoursOfYearSoFar(*this))
        return useAnnualMinMax();
    const int64_t start = PeriodBounds::startIndex(startIndex);
    const int64_t length = PeriodBounds::minutes(hours) + (adjust_for_graphs ? 1441 : 0);
    const int64_t end = start + length;
    int64_t limits[5];
    synthLimits(limits);
    MinMaxWalk walk;
    walk.begin(start, end, use_invalid, dayCounterAt(end), limits);
    walkOldestFirst(end, start, [&walk](int64_t k, const MinuteSample& s) { walk.step(k, s); });
    MinMaxRecord r = presentMinMax(finishMinMax(walk, hours, start), convert);

    QMutexLocker locker(&m_lock);
    min_max_current = r;
    if (adjust_for_graphs) {
        for (int q : {int(SampleKey::Temperature), kDerived + W::HeatIndex, int(SampleKey::Dewpoint),
                      int(SampleKey::Windchill)}) {
            const ItemRef i = itemOf(min_max_current, q);
            *i.min -= 1;
            *i.max += 1;
        }
        min_max_current.min_cum_precipitation = 0;
        if (r.max_windgust < 4)
            r.max_windgust = 4;
    }
    return r;
}

MinMaxRecord SkyloomDataManager::initMinMaxOverPeriodInHoursStartIndexUseInvalidAdjustForGraphs(
    double hours, int64_t startIndex, bool use_invalid, bool adjust_for_graphs)
{
    return initMinMaxOverPeriodInHours(hours, startIndex, use_invalid, true, adjust_for_graphs);
}

// The year so far: every minute from 1 January 00:00 up to the newest one,
// real minutes only, converted. Between samples the walk of all minutes but
// the newest is kept; a new sample then only adds the minutes that have come
// since, provided that the minutes already walked are unchanged: same cache
// build, no edit, the same oldest minute and day phase of the period (no new
// month, no daylight-saving change), the same synthetic channel limits, and a
// newest minute that the next sample's back-fill cannot overwrite.
//
// The synthetic channels are asked without the store's
// lock held.
void SkyloomDataManager::initAnnualMinMax()
{
    const double hours = hoursOfYearSoFar(*this);
    const int64_t end = PeriodBounds::minutes(hours);
    const int64_t counter = dayCounterAt(end);
    int64_t limits[5];
    synthLimits(limits);

    QMutexLocker locker(&m_lock);
    AnnualRunning& run = m_annualRunning;
    const int64_t delta = m_oldestIndex - run.oldestIndex;
    bool extend = run.valid && run.generation == m_storeGeneration && run.newestSolid && delta >= 0
        && end - run.walk.end == delta && counter == run.dayCounter;
    for (int n = 0; extend && n < 5; ++n) {
        const int64_t before = run.walk.synthLimit[n];
        extend = (limits[n] == MinMaxWalk::kNoLimit && before == MinMaxWalk::kNoLimit)
            || (limits[n] != MinMaxWalk::kNoLimit && before != MinMaxWalk::kNoLimit && limits[n] - before == delta);
    }

    MinMaxWalk walk;
    int64_t newestFirst;
    if (extend) {
        walk = run.walk;
        walk.shift(delta);
        walk.end = end;
        std::memcpy(walk.synthLimit, limits, sizeof walk.synthLimit);
        newestFirst = delta;
    } else {
        ++m_annualFullWalks;
        walk.begin(0, end, false, counter, limits);
        newestFirst = end;
    }
    auto step = [&walk](int64_t k, const MinuteSample& s) { walk.step(k, s); };
    walkOldestFirst(newestFirst, 1, step);
    run.walk = walk;
    run.valid = true;
    run.generation = m_storeGeneration;
    run.oldestIndex = m_oldestIndex;
    run.dayCounter = counter;
    run.newestSolid = false;
    // Until this year's first minute is stored the newest is last year's.
    if (end >= 0)
        walkOldestFirst(0, 0, [&](int64_t k, const MinuteSample& s) {
            run.newestSolid = kindOf(s) == MinuteKind::Real || kindOf(s) == MinuteKind::Filled;
            step(k, s);
        });

    const MinMaxRecord raw = m_annualRaw = finishMinMax(walk, hours, 0);
    locker.unlock();
    publishAnnual(raw);
}

// Converts the year so far and makes it the annual and the current record.
void SkyloomDataManager::publishAnnual(const MinMaxRecord& raw)
{
    const uint64_t units = Units::current().pack();
    const MinMaxRecord shown = presentMinMax(raw, true);
    QMutexLocker locker(&m_lock);
    min_max_annual = shown;
    m_annualUnits = units;
    min_max_current = min_max_annual;
    annual_min_max_initted = true;
}

MinMaxRecord SkyloomDataManager::useAnnualMinMax()
{
    bool initted;
    bool unitsChanged;
    MinMaxRecord raw;
    {
        QMutexLocker locker(&m_lock);
        initted = annual_min_max_initted;
        unitsChanged = Units::current().pack() != m_annualUnits;
        raw = m_annualRaw;
    }
    if (!initted)
        initAnnualMinMax();
    else if (unitsChanged)
        publishAnnual(raw); // the running figures are metric
    QMutexLocker locker(&m_lock);
    min_max_current = min_max_annual;
    return min_max_annual;
}

MinMaxRecord SkyloomDataManager::minMaxCurrent()
{
    QMutexLocker locker(&m_lock);
    return min_max_current;
}

// One extreme of min_max_current by DataSelector.
double SkyloomDataManager::currentExtreme(int selector, bool highest)
{
    const int q = quantityOfSelector(selector);
    if (q == kDirection)
        return highest ? 0 : 360;
    QMutexLocker locker(&m_lock);
    if (q == kDailyRain)
        return highest ? min_max_current.max_cum_precipitation : min_max_current.min_cum_precipitation;
    if (q < 0) {
        SL_DIAG(highest ? QStringLiteral("Error in SkyloomDataManager:get_max_item_converted. Unknown selector.")
                        : QStringLiteral("Error in SkyloomDataManager:get_min_item_converted. Unknown selector."));
        return 0;
    }
    const ItemRef item = itemOf(min_max_current, q);
    return highest ? *item.max : *item.min;
}

double SkyloomDataManager::get_max_item_converted(int selector) { return currentExtreme(selector, true); }

double SkyloomDataManager::get_min_item_converted(int selector) { return currentExtreme(selector, false); }
