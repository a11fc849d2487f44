// Period minima and maxima over the stored minutes, and the year so far kept
// as running figures between samples.
#include "store/SkyloomDataManager.h"

#include "store/DataSelector.h"
#include "store/LocalTime.h"
#include "store/PeriodBounds.h"
#include "store/Units.h"
#include "core/WeatherAlgorithms.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kMinSentinel = 10000;
constexpr double kMaxSentinel = -10000;
constexpr double kCloudBaseMinSentinel = 1000000;
constexpr double kSecondsFrom1970To2001 = 978307200.0;

using Q = MinMaxWalk::Quantity;
using R = MinMaxRecord;

double now() { return Clock::current().now(); }
double toF(double c) { return c * 9.0 / 5.0 + 32.0; }

// Where quantity q lives in a MinMaxRecord.
struct ItemRef
{
    double* min;
    double* max;
    int64_t* maxIndex;
    int64_t* minIndex;
};

struct MainFields
{
    double R::*min;
    double R::*max;
    int64_t R::*maxIndex;
    int64_t R::*minIndex;
};

#define SL_MINMAX_FIELDS(name) {&R::min_##name, &R::max_##name, &R::max_##name##_index, &R::min_##name##_index}
// In the order of MinMaxWalk::Quantity up to Humidity, then the five totals.
const MainFields kMain[] = {
    SL_MINMAX_FIELDS(cloudbase), SL_MINMAX_FIELDS(heatindex), SL_MINMAX_FIELDS(solar_radiation), SL_MINMAX_FIELDS(uv),
    SL_MINMAX_FIELDS(temp), SL_MINMAX_FIELDS(dew), SL_MINMAX_FIELDS(windchill), SL_MINMAX_FIELDS(pressure),
    SL_MINMAX_FIELDS(windspeed), SL_MINMAX_FIELDS(precipitation), SL_MINMAX_FIELDS(windgust),
    SL_MINMAX_FIELDS(int_temp), SL_MINMAX_FIELDS(int_hum), SL_MINMAX_FIELDS(rh),
};
const MainFields kTotals[] = {
    SL_MINMAX_FIELDS(monthly_rain), SL_MINMAX_FIELDS(yearly_rain), SL_MINMAX_FIELDS(daily_et),
    SL_MINMAX_FIELDS(monthly_et), SL_MINMAX_FIELDS(yearly_et),
};
#undef SL_MINMAX_FIELDS

ItemRef refOf(R& r, const MainFields& f) { return {&(r.*f.min), &(r.*f.max), &(r.*f.maxIndex), &(r.*f.minIndex)}; }
ItemRef refOf(MinMaxItem& i) { return {&i.min, &i.max, &i.max_index, &i.min_index}; }

ItemRef itemOf(R& r, int q)
{
    if (q <= Q::Humidity)
        return refOf(r, kMain[q]);
    if (q < Q::AuxHumidity1)
        return refOf(r.aux_temp[q - Q::AuxTemperature1]);
    if (q < Q::LeafWetness1)
        return refOf(r.aux_rh[q - Q::AuxHumidity1]);
    if (q < Q::SoilMoisture1)
        return refOf(r.leaf_wetness[q - Q::LeafWetness1]);
    if (q < Q::SoilTemperature1)
        return refOf(r.soil_moisture[q - Q::SoilMoisture1]);
    if (q < Q::CO2_1)
        return refOf(r.soil_temperature[q - Q::SoilTemperature1]);
    if (q < Q::LeafTemperature1)
        return refOf(r.co2[q - Q::CO2_1]);
    if (q < Q::Synthetic1)
        return refOf(r.leaf_temperature[q - Q::LeafTemperature1]);
    if (q < Q::MonthlyRain)
        return refOf(r.synthetic[q - Q::Synthetic1]);
    return refOf(r, kTotals[q - Q::MonthlyRain]);
}

// The DataSelector that converts quantity q (0: not converted; -1: the units
// type of the synthetic channel).
int conversionOf(int q)
{
    switch (q) {
    case Q::CloudBase: return kSelCloudBase;
    case Q::HeatIndex: return kSelHeatIndex;
    case Q::Temperature: return kSelTemperature;
    case Q::Dewpoint: return kSelDewpoint;
    case Q::Windchill: return kSelWindchill;
    case Q::Pressure: return kSelPressure;
    case Q::Windspeed: return kSelWindspeed;
    case Q::RainRate: return kSelRainRate;
    case Q::Gust: return kSelWindspeed;
    case Q::IntTemperature: return kSelTemperature;
    default: break;
    }
    if ((q >= Q::AuxTemperature1 && q < Q::AuxHumidity1) || (q >= Q::SoilTemperature1 && q < Q::CO2_1)
        || (q >= Q::LeafTemperature1 && q < Q::Synthetic1))
        return kSelTemperature;
    if (q >= Q::CO2_1 && q < Q::LeafTemperature1)
        return kSelCO2Type;
    if (q >= Q::Synthetic1 && q < Q::MonthlyRain)
        return -1;
    if (q >= Q::MonthlyRain)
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
    case kSelTemperature: return Q::Temperature;
    case kSelDewpoint: return Q::Dewpoint;
    case kSelWindchill: return Q::Windchill;
    case kSelPressure: return Q::Pressure;
    case kSelWindspeed: return Q::Windspeed;
    case kSelWindDirection:
    case kSelAverageWindDirection: return kDirection;
    case kSelRainRate: return Q::RainRate;
    case kSelRainTotal:
    case kSelDailyRain: return kDailyRain;
    case kSelHumidity: return Q::Humidity;
    case kSelInsideHumidity: return Q::IntHumidity;
    case kSelInsideTemperature: return Q::IntTemperature;
    case kSelWindGust: return Q::Gust;
    case kSelHeatIndex: return Q::HeatIndex;
    case kSelCloudBase: return Q::CloudBase;
    case kSelSolarRadiation: return Q::Solar;
    case kSelUVIndex: return Q::UV;
    default: break;
    }
    struct Range { int first, last, quantity; };
    static const Range ranges[] = {
        {33, 36, Q::LeafWetness1}, {40, 43, Q::SoilMoisture1}, {62, 66, Q::MonthlyRain},
        {70, 77, Q::AuxHumidity1}, {80, 87, Q::AuxTemperature1}, {90, 93, Q::SoilTemperature1},
        {94, 97, Q::LeafTemperature1}, {98, 101, Q::CO2_1}, {200, 204, Q::Synthetic1},
    };
    for (const Range& r : ranges)
        if (sel >= r.first && sel <= r.last)
            return r.quantity + (sel - r.first);
    return -1;
}

// Minutes from 1 January 00:00 to the local wall-clock minute of `t`.
int64_t minutesSinceNewYear(double t)
{
    const auto p = LocalTime::split(t);
    int64_t days = p.day - 1;
    for (int m = 1; m < p.month; ++m)
        days += LocalTime::daysInMonth(m, p.year);
    return days * 1440 + p.hour * 60 + p.minute;
}

double hoursOfYearSoFar(double t) { return double(minutesSinceNewYear(t)) / 60.0; }

// Minutes left in the local day of the minute that index `k` addresses.
int64_t dayCounterAt(int64_t k)
{
    const auto p = LocalTime::split(double(SkyloomDataManager::getDateFromIndex(k).toMSecsSinceEpoch()) / 1000.0);
    return 1440 - (p.hour * 60 + p.minute);
}

} // namespace

// ---------------------------------------------------------------- one walk

void MinMaxWalk::begin(int64_t first, int64_t last, bool invalidToo, int64_t counter, const int64_t limits[5])
{
    for (int q = 0; q < Count; ++q) {
        min[q] = q == CloudBase ? kCloudBaseMinSentinel : kMinSentinel;
        max[q] = kMaxSentinel;
        minIndex[q] = maxIndex[q] = 0;
    }
    minDayRain = kMinSentinel;
    maxDayRain = kMaxSentinel;
    minDayRainIndex = maxDayRainIndex = 0;
    haveRainBase = false;
    rainBase = 0;
    dayRain = 0;
    dayCounter = counter;
    start = first;
    end = last;
    useInvalid = invalidToo;
    std::memcpy(synthLimit, limits, sizeof synthLimit);
}

void MinMaxWalk::step(int64_t k, const MinuteSample& s)
{
    const double total = s.total_rain_in_mm;
    if (!haveRainBase) {
        rainBase = total;
        haveRainBase = true;
    } else if (total > rainBase + 50) {
        rainBase = total;
    }
    if (dayCounter < 0 || k == start) {
        if (dayRain < minDayRain) {
            minDayRain = dayRain;
            minDayRainIndex = k;
        }
        if (dayRain > maxDayRain) {
            maxDayRain = dayRain;
            maxDayRainIndex = k;
        }
        dayRain = 0;
        dayCounter = 1440;
    }
    if (s.validation != SampleValidation::Real && !useInvalid)
        return;
    if (k != end) {
        double v[Count];
        v[CloudBase] = WeatherAlgorithms::calcCloudBase(toF(s.temperature_C), toF(s.dewpoint_C));
        v[HeatIndex] = (WeatherAlgorithms::calcHeatIndex(toF(s.temperature_C), s.rh) - 32.0) * 0.5555555555555556;
        v[Solar] = s.solar_radiation_WM2;
        v[UV] = s.uv_index;
        v[Temperature] = s.temperature_C;
        v[Dewpoint] = s.dewpoint_C;
        v[Windchill] = s.windchill_C;
        v[Pressure] = s.pressure_mB;
        v[Windspeed] = s.windspeed_kmh;
        v[RainRate] = s.precipitation_mm;
        v[Gust] = s.windgust;
        v[IntTemperature] = s.int_temp;
        v[IntHumidity] = s.int_rh;
        v[Humidity] = s.rh;
        for (int n = 0; n < 8; ++n) {
            v[AuxTemperature1 + n] = s.aux_temperature_C[n];
            v[AuxHumidity1 + n] = s.aux_rh[n];
        }
        for (int n = 0; n < 4; ++n) {
            v[LeafWetness1 + n] = s.leaf_wetness[n];
            v[SoilMoisture1 + n] = s.soil_moisture[n];
            v[SoilTemperature1 + n] = s.soil_temperature[n];
            v[CO2_1 + n] = s.CO2[n];
            v[LeafTemperature1 + n] = s.leaf_temperature[n];
        }
        for (int n = 0; n < 5; ++n)
            v[Synthetic1 + n] = s.synthetic[n];
        v[MonthlyRain] = s.monthly_rain;
        v[YearlyRain] = s.yearly_rain;
        v[DailyET] = s.daily_et;
        v[MonthlyET] = s.monthly_et;
        v[YearlyET] = s.yearly_et;
        auto compare = [&](int q) {
            if (v[q] > max[q]) {
                max[q] = v[q];
                maxIndex[q] = k;
            }
            if (v[q] < min[q]) {
                min[q] = v[q];
                minIndex[q] = k;
            }
        };
        for (int q = 0; q < Synthetic1; ++q)
            compare(q);
        for (int n = 0; n < 5; ++n)
            if (k <= synthLimit[n])
                compare(Synthetic1 + n);
        for (int q = MonthlyRain; q < Count; ++q)
            compare(q);
    }
    const double rise = total - rainBase;
    if (rise > 0)
        dayRain += rise;
    rainBase = total;
    --dayCounter;
}

void MinMaxWalk::shift(int64_t delta)
{
    for (int q = 0; q < Count; ++q) {
        minIndex[q] += delta;
        maxIndex[q] += delta;
    }
    minDayRainIndex += delta;
    maxDayRainIndex += delta;
}

void MinMaxWalk::finish(MinMaxRecord& out) const
{
    SkyloomDataManager::initMinMaxStruct(&out);
    for (int q = 0; q < Count; ++q) {
        const ItemRef r = itemOf(out, q);
        *r.min = min[q];
        *r.max = max[q];
        *r.minIndex = minIndex[q];
        *r.maxIndex = maxIndex[q];
    }
    out.min_cum_precipitation = minDayRain;
    out.max_cum_precipitation = maxDayRain;
    out.min_cum_precipitation_index = minDayRainIndex;
    out.max_cum_precipitation_index = maxDayRainIndex;
    // The newest day's rain, which no day boundary closed.
    if (dayRain < out.min_cum_precipitation) {
        out.min_cum_precipitation = dayRain;
        out.min_cum_precipitation_index = start - 1;
    }
    if (dayRain > out.max_cum_precipitation) {
        out.max_cum_precipitation = dayRain;
        out.max_cum_precipitation_index = start - 1;
    }
    if (out.min_windspeed == kMinSentinel && out.max_windspeed == kMaxSentinel)
        out.min_windspeed = out.max_windspeed = 0;
}

// ---------------------------------------------------------------- the store's operations

void SkyloomDataManager::initMinMaxStruct(MinMaxRecord* r)
{
    for (int q = 0; q < MinMaxWalk::Count; ++q) {
        const ItemRef i = itemOf(*r, q);
        *i.min = q == Q::CloudBase ? kCloudBaseMinSentinel : kMinSentinel;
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
    for (int q = 0; q < MinMaxWalk::Count; ++q) {
        int sel = conversionOf(q);
        if (sel == -1)
            sel = m_hooks.synthChannelUnitsType ? m_hooks.synthChannelUnitsType(q - Q::Synthetic1) : kSelPassThrough;
        if (sel == 0)
            continue;
        const ItemRef i = itemOf(*r, q);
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
        const double validFrom = m_hooks.synthChannelValidFrom ? m_hooks.synthChannelValidFrom(n) : 0;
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

MinMaxRecord SkyloomDataManager::initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool use_invalid,
                                                            bool convert, bool adjust_for_graphs)
{
    if (startIndex == 0 && convert && hours == hoursOfYearSoFar(now()))
        return useAnnualMinMax();
    const int64_t start = PeriodBounds::startIndex(startIndex);
    const int64_t length = PeriodBounds::minutes(hours) + (adjust_for_graphs ? 1441 : 0);
    const int64_t end = start + length;
    int64_t limits[5];
    synthLimits(limits);
    MinMaxWalk walk;
    walk.begin(start, end, use_invalid, dayCounterAt(end), limits);
    walkOldestFirst(end, start, [&walk](int64_t k, const MinuteSample& s) {
        walk.step(k, s);
        return true;
    });
    MinMaxRecord r = presentMinMax(finishMinMax(walk, hours, start), convert);

    QMutexLocker locker(&m_lock);
    min_max_current = r;
    if (adjust_for_graphs) {
        for (int q : {Q::Temperature, Q::HeatIndex, Q::Dewpoint, Q::Windchill}) {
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
void SkyloomDataManager::initAnnualMinMax()
{
    QMutexLocker locker(&m_lock);
    const double hours = hoursOfYearSoFar(now());
    const int64_t end = PeriodBounds::minutes(hours);
    const int64_t counter = dayCounterAt(end);
    int64_t limits[5];
    synthLimits(limits);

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
    auto step = [&walk](int64_t k, const MinuteSample& s) {
        walk.step(k, s);
        return true;
    };
    walkOldestFirst(newestFirst, 1, step);
    run.walk = walk;
    run.valid = true;
    run.generation = m_storeGeneration;
    run.oldestIndex = m_oldestIndex;
    run.dayCounter = counter;
    run.newestSolid = false;
    walkOldestFirst(0, 0, [&](int64_t k, const MinuteSample& s) {
        run.newestSolid = s.validation == SampleValidation::Real || s.validation == SampleValidation::Filled;
        return step(k, s);
    });

    m_annualRaw = finishMinMax(walk, hours, 0);
    min_max_annual = presentMinMax(m_annualRaw, true);
    m_annualUnits = Units::current().pack();
    min_max_current = min_max_annual;
    annual_min_max_initted = true;
}

MinMaxRecord SkyloomDataManager::useAnnualMinMax()
{
    QMutexLocker locker(&m_lock);
    if (!annual_min_max_initted) {
        initAnnualMinMax();
    } else if (Units::current().pack() != m_annualUnits) {
        // The units changed since: the running figures are metric.
        min_max_annual = presentMinMax(m_annualRaw, true);
        m_annualUnits = Units::current().pack();
    }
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
