// Current and past values: the current raw values, the samples 1, 3, 24 and
// X hours ago, changes by DataSelector, and today and the recent past.
#include "store/SkyloomDataManager.h"

#include "weather/WeatherAlgorithms.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "store/DailyIndexList.h"
#include "weather/DataSelector.h"
#include "store/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

double now() { return Clock::current().now(); }

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// A past sample that the past-value functions may use.
bool usable(const MinuteSample& s)
{
    return s.validation == SampleValidation::Real || s.validation == SampleValidation::Synthetic ||
           s.validation == SampleValidation::Filled;
}

// Codes whose past value is read from the sample m minutes ago (6 included).
bool isSampleCode(int c) { return (c >= 1 && c <= 7) || (c >= 9 && c <= 12) || (c >= 15 && c <= 18); }
// Apparent temperatures and humidex, read at sample index m.
bool isDerivedCode(int c) { return c >= kSelApparentTempAus && c <= kSelHumidex; }
bool isSynthCode(int c) { return c >= kSelSynthetic1 && c <= kSelSynthetic5; }

// trunc(60 x hours), or -1 when that is not a minute the store can address.
int64_t minutesFromHours(double hours)
{
    const double m = std::trunc(60.0 * hours);
    if (!(m >= 0 && m <= double(SkyloomDataManager::kDirectReadIndex)))
        return -1;
    return int64_t(m);
}

float keyValue(const MinuteSample& s, int key)
{
    float values[SampleKey::Count];
    std::memcpy(values, &s, sizeof values);
    return values[key];
}

// A stored value with the digits its month file line holds.
double W(int key, float value) { return SampleKey::widen(key, value); }

constexpr int64_t kHour = 60;
constexpr int64_t kDay = 1440;
// How far from the start of a change's period a filled minute's reading may lie.
constexpr double kFilledReach = 15 * 60;

} // namespace

int SkyloomDataManager::synthUnitsType(int n) const
{
    return m_values->synthUnitsType(n);
}

// ---------------------------------------------------------------- current values

double SkyloomDataManager::get_current_temperature_in_units(int flag)
{
    return flag ? get_current_temperature_converted() : current_raw_temperature;
}
std::optional<double> SkyloomDataManager::get_current_int_temperature_in_units(int flag)
{
    return flag ? get_current_internal_temperature_converted() : current_raw_int_temp;
}
double SkyloomDataManager::get_current_windchill_in_units(int flag)
{
    return flag ? get_current_windchill_converted() : current_raw_windchill;
}
double SkyloomDataManager::get_current_dewpoint_in_units(int flag)
{
    return flag ? get_current_dewpoint_converted() : current_raw_dewpoint;
}
double SkyloomDataManager::get_current_pressure_in_units(int flag)
{
    return (flag == 0 || flag == 3) ? current_raw_pressure : get_current_pressure_converted();
}
double SkyloomDataManager::get_current_windspeed_in_units(int flag)
{
    return flag ? get_current_windspeed_converted() : current_raw_windspeed;
}
double SkyloomDataManager::get_current_gust_in_units(int flag)
{
    return flag ? convert(current_raw_windgust, kSelWindspeed) : current_raw_windgust;
}

double SkyloomDataManager::get_current_temperature_converted()
{
    return convert(current_raw_temperature, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_internal_temperature_converted()
{
    if (!current_raw_int_temp)
        return std::nullopt;
    return convert(*current_raw_int_temp, kSelTemperature);
}
double SkyloomDataManager::get_current_dewpoint_converted() { return convert(current_raw_dewpoint, kSelDewpoint); }
double SkyloomDataManager::get_current_windchill_converted()
{
    return convert(current_raw_windchill, kSelWindchill);
}
double SkyloomDataManager::get_current_pressure_converted() { return convert(current_raw_pressure, kSelPressure); }
double SkyloomDataManager::get_current_windspeed_converted()
{
    return convert(current_raw_windspeed, kSelWindspeed);
}
double SkyloomDataManager::get_current_gust_converted() { return convert(current_raw_windgust, kSelWindGust); }
double SkyloomDataManager::get_current_rain_rate_converted()
{
    return convert(current_raw_precipitation, kSelRainRate);
}
double SkyloomDataManager::get_current_apparent_temp_aus_converted()
{
    return convert(WeatherAlgorithms::calcApparentTemperatureAus(current_raw_temperature, current_raw_windspeed,
                                                                  current_raw_rh),
                   kSelTemperature);
}
double SkyloomDataManager::get_current_apparent_temp_us_converted()
{
    return convert(WeatherAlgorithms::calcApparentTemperatureUS(current_raw_temperature, current_raw_windspeed,
                                                                 current_raw_rh),
                   kSelTemperature);
}
double SkyloomDataManager::get_current_humidex_converted()
{
    return convert(WeatherAlgorithms::calcHumidex(current_raw_temperature, current_raw_windspeed, current_raw_rh),
                   kSelTemperature);
}
double SkyloomDataManager::get_current_heat_index_converted()
{
    return convert(WeatherAlgorithms::calcHeatIndexInC(current_raw_temperature, current_raw_rh), kSelHeatIndex);
}

double SkyloomDataManager::getCurrentValueConverted(int sel)
{
    switch (sel) {
    case kSelTemperature: return get_current_temperature_converted();
    case kSelDewpoint: return get_current_dewpoint_converted();
    case kSelWindchill: return get_current_windchill_converted();
    case kSelPressure: return get_current_pressure_converted();
    case kSelWindspeed: return get_current_windspeed_converted();
    case kSelWindDirection: return current_raw_winddirection;
    case kSelRainRate: return get_current_rain_rate_converted();
    case kSelHumidity: return current_raw_rh;
    default:
        SL_DIAG(QStringLiteral("Reached end of get_current_value_converted decode chain!"));
        return 0;
    }
}

// ---------------------------------------------------------------- past values

MinuteSample SkyloomDataManager::getSampleInPastMinutes(int64_t minutes)
{
    QMutexLocker locker(&m_lock);
    if (minutes < 0 || minutes > kDirectReadIndex)
        return m_void;
    return getSample(fromSeconds(now() - 60.0 * double(minutes)));
}

bool SkyloomDataManager::isDataValid1HourAgo() { return usable(getSampleInPastMinutes(kHour)); }
bool SkyloomDataManager::isDataValid24HoursAgo() { return usable(getSampleInPastMinutes(kDay)); }
bool SkyloomDataManager::isDataValidXHoursAgo(double hours)
{
    const int64_t m = minutesFromHours(hours);
    return m >= 0 && usable(getSampleInPastMinutes(m));
}

// The value of a code in the past, in user units: from `past` (the sample
// `minutes` ago) or, for the derived codes, at sample index `minutes`.
double SkyloomDataManager::thenValue(int sel, int64_t minutes, const MinuteSample& past)
{
    using namespace SampleKey;
    switch (sel) {
    case kSelTemperature: return convert(W(Temperature, past.temperature_C), kSelTemperature);
    case kSelDewpoint: return convert(W(Dewpoint, past.dewpoint_C), kSelDewpoint);
    case kSelWindchill: return convert(W(Windchill, past.windchill_C), kSelWindchill);
    case kSelPressure: return convert(W(Pressure, past.pressure_mB), kSelPressure);
    case kSelWindspeed: return convert(W(Windspeed, past.windspeed_kmh), kSelWindspeed);
    case kSelWindDirection: return W(Winddirection, past.winddirection_degrees);
    case kSelRainRate: return convert(W(Precipitation, past.precipitation_mm), kSelRainRate);
    case kSelHumidity: return W(RH, past.rh);
    case kSelInsideHumidity: return W(IntRH, past.int_rh);
    case kSelInsideTemperature: return convert(W(IntTemperature, past.int_temp), kSelInsideTemperature);
    case kSelWindGust: return convert(W(Windgust, past.windgust), kSelWindGust);
    case kSelHeatIndex: return convert(WeatherAlgorithms::calcHeatIndexInC(W(Temperature, past.temperature_C), W(RH, past.rh)), kSelHeatIndex);
    case kSelCloudBase: return getCloudBaseAtIndexConverted(minutes);
    case kSelSolarRadiation: return convert(W(Solar, past.solar_radiation_WM2), kSelSolarRadiation);
    case kSelUVIndex: return convert(W(UV, past.uv_index), kSelUVIndex);
    case kSelApparentTempAus: return getATAusAtIndexConverted(minutes);
    case kSelApparentTempUS: return getATUSAtIndexConverted(minutes);
    case kSelHumidex: return getHumidexAtIndexConverted(minutes);
    default: break;
    }
    if (isSynthCode(sel)) {
        const int n = sel - kSelSynthetic1;
        return convert(W(Sy1 + n, past.synthetic[n]), synthUnitsType(n));
    }
    return 0;
}

// The current value of a code whose change can be taken (not 6); none when
// the newest sample did not have it.
std::optional<double> SkyloomDataManager::nowValue(int sel)
{
    switch (sel) {
    case kSelTemperature: return get_current_temperature_converted();
    case kSelDewpoint: return get_current_dewpoint_converted();
    case kSelWindchill: return get_current_windchill_converted();
    case kSelPressure: return get_current_pressure_converted();
    case kSelWindspeed: return get_current_windspeed_converted();
    case kSelRainRate: return get_current_rain_rate_converted();
    case kSelHumidity: return current_raw_rh;
    case kSelInsideHumidity: return current_raw_int_hum;
    case kSelInsideTemperature: return get_current_internal_temperature_converted();
    case kSelWindGust: return get_current_gust_converted();
    case kSelHeatIndex: return get_current_heat_index_converted();
    case kSelCloudBase: return get_current_cloud_base_converted();
    case kSelSolarRadiation: return current_raw_solar_radiation;
    case kSelUVIndex: return current_raw_uv_index;
    case kSelApparentTempAus: return get_current_apparent_temp_aus_converted();
    case kSelApparentTempUS: return get_current_apparent_temp_us_converted();
    case kSelHumidex: return get_current_humidex_converted();
    default: return 0.0;
    }
}

// The value of a code in the sample an hour ago, in user units.
double SkyloomDataManager::hourAgo(int sel) { return thenValue(sel, kHour, getSampleInPastMinutes(kHour)); }

double SkyloomDataManager::getTemperature1HourAgoConverted() { return hourAgo(kSelTemperature); }
double SkyloomDataManager::getTemperature1HourAgo() { return W(SampleKey::Temperature, getSampleInPastMinutes(kHour).temperature_C); }
double SkyloomDataManager::getInternalTemperature1HourAgoConverted() { return hourAgo(kSelInsideTemperature); }
double SkyloomDataManager::getInternalTemperature1HourAgo() { return W(SampleKey::IntTemperature, getSampleInPastMinutes(kHour).int_temp); }
double SkyloomDataManager::getDewpoint1HourAgoConverted() { return hourAgo(kSelDewpoint); }
double SkyloomDataManager::getDewpoint1HourAgo() { return W(SampleKey::Dewpoint, getSampleInPastMinutes(kHour).dewpoint_C); }
double SkyloomDataManager::getWindchill1HourAgoConverted() { return hourAgo(kSelWindchill); }
double SkyloomDataManager::getWindchill1HourAgo() { return W(SampleKey::Windchill, getSampleInPastMinutes(kHour).windchill_C); }
double SkyloomDataManager::getPressure1HourAgoConverted() { return hourAgo(kSelPressure); }
double SkyloomDataManager::getPressure1HourAgo() { return W(SampleKey::Pressure, getSampleInPastMinutes(kHour).pressure_mB); }
double SkyloomDataManager::getWindspeed1HourAgoConverted() { return hourAgo(kSelWindspeed); }
double SkyloomDataManager::getWindspeed1HourAgo() { return W(SampleKey::Windspeed, getSampleInPastMinutes(kHour).windspeed_kmh); }
double SkyloomDataManager::getWindGust1HourAgoConverted() { return hourAgo(kSelWindGust); }
double SkyloomDataManager::getWindGust1HourAgo() { return W(SampleKey::Windgust, getSampleInPastMinutes(kHour).windgust); }
double SkyloomDataManager::getPrecipitation1HourAgoConverted() { return hourAgo(kSelRainRate); }
double SkyloomDataManager::getPrecipitation1HourAgo() { return W(SampleKey::Precipitation, getSampleInPastMinutes(kHour).precipitation_mm); }
double SkyloomDataManager::getDailyPrecipitation1HourAgoConverted() { return getDailyRain1HourAgoConverted(); }
double SkyloomDataManager::getDailyPrecipitation1HourAgo()
{
    return reverseConvert(getDailyRain1HourAgoConverted(), kSelRainRate);
}
double SkyloomDataManager::getRH1HourAgoConverted() { return W(SampleKey::RH, getSampleInPastMinutes(kHour).rh); }
double SkyloomDataManager::getInternalRH1HourAgoConverted() { return W(SampleKey::IntRH, getSampleInPastMinutes(kHour).int_rh); }
double SkyloomDataManager::getWindDirection1HourAgoConverted()
{
    return W(SampleKey::Winddirection, getSampleInPastMinutes(kHour).winddirection_degrees);
}
double SkyloomDataManager::getSolarRadiation1HourAgoConverted() { return hourAgo(kSelSolarRadiation); }
double SkyloomDataManager::getUV1HourAgoConverted() { return hourAgo(kSelUVIndex); }
double SkyloomDataManager::getHeatIndex1HourAgoConverted() { return hourAgo(kSelHeatIndex); }
double SkyloomDataManager::getPressure3HoursAgoConverted()
{
    return thenValue(kSelPressure, 3 * kHour, getSampleInPastMinutes(3 * kHour));
}
double SkyloomDataManager::getPressure3HoursAgo() { return W(SampleKey::Pressure, getSampleInPastMinutes(3 * kHour).pressure_mB); }

double SkyloomDataManager::getApparentTempAus1HourAgoConverted() { return getATAusAtIndexConverted(kHour); }
double SkyloomDataManager::getApparentTempUS1HourAgoConverted() { return getATUSAtIndexConverted(kHour); }
double SkyloomDataManager::getHumidex1HourAgoConverted() { return getHumidexAtIndexConverted(kHour); }
double SkyloomDataManager::getCloudBase1HourAgoConverted() { return getCloudBaseAtIndexConverted(kHour); }
double SkyloomDataManager::getApparentTempAus24HoursAgoConverted() { return getATAusAtIndexConverted(kDay); }
double SkyloomDataManager::getApparentTempUS24HoursAgoConverted() { return getATUSAtIndexConverted(kDay); }
double SkyloomDataManager::getHumidex24HoursAgoConverted() { return getHumidexAtIndexConverted(kDay); }

double SkyloomDataManager::getPressure3HourDeltaConverted()
{
    return changeOverPeriod(SampleKey::Pressure, current_raw_pressure, ChangePeriod::ThreeHours, kSelPressure)
        .value_or(kNoValue);
}

// ---------------------------------------------------------------- changes over a period

namespace {

// The stored key of a DataSelector whose change is that of one stored value;
// -1 for the others (derived and synthetic codes, direction, totals).
int storedKeyOfSelector(int sel)
{
    using namespace SampleKey;
    switch (sel) {
    case kSelTemperature: return Temperature;
    case kSelDewpoint: return Dewpoint;
    case kSelWindchill: return Windchill;
    case kSelPressure: return Pressure;
    case kSelWindspeed: return Windspeed;
    case kSelRainRate: return Precipitation;
    case kSelHumidity: return RH;
    case kSelInsideHumidity: return IntRH;
    case kSelInsideTemperature: return IntTemperature;
    case kSelWindGust: return Windgust;
    case kSelSolarRadiation: return Solar;
    case kSelUVIndex: return UV;
    default: return -1;
    }
}

} // namespace

std::optional<double> SkyloomDataManager::storedReading(const MinuteSample& s, int key)
{
    if (key < 0 || key >= SampleKey::Count || !usable(s))
        return std::nullopt;
    const float v = keyValue(s, key);
    if (!std::isfinite(v) || SampleKey::standsInForMissing(key, double(v)))
        return std::nullopt;
    return SampleKey::widen(key, v);
}

double SkyloomDataManager::periodStart(ChangePeriod period)
{
    const double t = now();
    if (period == ChangePeriod::ThreeHours)
        return t - 3 * 3600;
    if (period == ChangePeriod::SinceMidnight) {
        const auto p = LocalTime::split(t);
        return LocalTime::join(p.year, p.month, p.day);
    }
    return t - 3600;
}

std::optional<double> SkyloomDataManager::readingAtPeriodStart(int key, ChangePeriod period)
{
    if (key < 0 || key >= SampleKey::Count)
        return std::nullopt;
    const double start = periodStart(period);
    MinuteSample then;
    {
        QMutexLocker locker(&m_lock);
        then = getSample(fromSeconds(start));
    }
    // A filled minute is a copy of the reading before it; it stands for a
    // reading at the start only when that reading is recent (a logger's
    // interval), not when it spans a gap of hours.
    if (then.validation == SampleValidation::Filled && !(std::fabs(start - then.time_of_sample) <= kFilledReach))
        return std::nullopt;
    return storedReading(then, key);
}

std::optional<double> SkyloomDataManager::changeOverPeriod(int key, std::optional<double> nowValue, ChangePeriod period,
                                                           int selector)
{
    if (!nowValue || !std::isfinite(*nowValue))
        return std::nullopt;
    const std::optional<double> before = readingAtPeriodStart(key, period);
    if (!before)
        return std::nullopt;
    if (key == SampleKey::TotalRain) {
        const double mm = rainSince(getIndexFromDate(fromSeconds(periodStart(period))), *nowValue);
        return selector ? convert(mm, selector) : mm;
    }
    if (!selector)
        return *nowValue - *before;
    return convert(*nowValue, selector) - convert(*before, selector);
}

// The current value of a stored key, metric.
std::optional<double> SkyloomDataManager::nowStored(int key) const
{
    using namespace SampleKey;
    switch (key) {
    case Temperature: return current_raw_temperature;
    case Dewpoint: return current_raw_dewpoint;
    case Windchill: return current_raw_windchill;
    case Pressure: return current_raw_pressure;
    case Windspeed: return current_raw_windspeed;
    case Precipitation: return current_raw_precipitation;
    case RH: return current_raw_rh;
    case IntRH: return current_raw_int_hum;
    case IntTemperature: return current_raw_int_temp;
    case Windgust: return current_raw_windgust;
    case Solar: return current_raw_solar_radiation;
    case UV: return current_raw_uv_index;
    case TotalRain: return current_raw_total_rain_in_mm;
    default: return std::nullopt;
    }
}

double SkyloomDataManager::getHourDelta(int sel)
{
    if (sel == kSelWindDirection)
        return kNoValue;
    if (const int key = storedKeyOfSelector(sel); key >= 0)
        return changeOverPeriod(key, nowStored(key), ChangePeriod::OneHour, sel).value_or(kNoValue);
    const MinuteSample past = getSampleInPastMinutes(kHour);
    if (!usable(past))
        return kNoValue;
    if (isSampleCode(sel) || isDerivedCode(sel)) {
        const std::optional<double> current = nowValue(sel);
        return current ? *current - thenValue(sel, kHour, past) : kNoValue;
    }
    if (isSynthCode(sel)) {
        const int n = sel - kSelSynthetic1;
        return get_current_synthetic_data_converted(n) - getSyntheticData1HourAgoConverted(n);
    }
    SL_DIAG(QStringLiteral("DataManager: Unknown data type when processing DELTA1 tag."));
    return kNoValue;
}

double SkyloomDataManager::get24HourDelta(int sel)
{
    if (isDerivedCode(sel)) {
        const std::optional<double> current = nowValue(sel);
        return current ? *current - thenValue(sel, kDay, m_void) : kNoValue;
    }
    const MinuteSample past = getSampleInPastMinutes(kDay);
    if (!usable(past))
        return kNoValue;
    if (isSynthCode(sel)) {
        const int n = sel - kSelSynthetic1;
        const double current = m_values->synthValueConverted(n);
        return current - thenValue(sel, kDay, past);
    }
    if (sel == kSelWindDirection)
        return kNoValue;
    if (isSampleCode(sel)) {
        const std::optional<double> current = nowValue(sel);
        return current ? *current - thenValue(sel, kDay, past) : kNoValue;
    }
    SL_DIAG(QStringLiteral("DataManager: Unknown data type when processing DELTA type tag - check web page "
                           "template."));
    return kNoValue;
}

double SkyloomDataManager::getData24HrsAgoConverted(int sel)
{
    if (isDerivedCode(sel))
        return thenValue(sel, kDay, m_void);
    const MinuteSample past = getSampleInPastMinutes(kDay);
    if (!usable(past))
        return kNoValue;
    if (isSampleCode(sel))
        return thenValue(sel, kDay, past);
    SL_DIAG(QStringLiteral("DataManager: Unknown data type when processing 24HRSAGO data type."));
    return 0;
}

double SkyloomDataManager::getDataXHrsAgoConverted(int sel, double hoursAgo)
{
    const int64_t m = minutesFromHours(hoursAgo);
    if (isDerivedCode(sel))
        return m < 0 ? kNoValue : thenValue(sel, m, m_void);
    const MinuteSample past = m < 0 ? m_void : getSampleInPastMinutes(m);
    if (!usable(past))
        return kNoValue;
    if (isSynthCode(sel) || isSampleCode(sel))
        return thenValue(sel, m, past);
    SL_DIAG(QStringLiteral("DataManager: Unknown data type when processing 24HRSAGO data type."));
    return 0;
}

// ---------------------------------------------------------------- today and the recent past

LocalTime::Parts SkyloomDataManager::today() const
{
    LocalTime::Parts p = LocalTime::split(now());
    p.hour = p.minute = p.second = 0;
    return p;
}

bool SkyloomDataManager::isToday(const QDateTime& date) const
{
    if (!date.isValid())
        return false;
    const LocalTime::Parts d = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    const LocalTime::Parts t = today();
    return d.year == t.year && d.month == t.month && d.day == t.day;
}

int64_t SkyloomDataManager::getStartIndexOfToday() const
{
    // Unclamped: today's midnight after the minute of index 0 lies below 0.
    return std::max<int64_t>(minuteIndex().indexOf(today()), -1);
}

bool SkyloomDataManager::isIndexToday(int64_t index) const
{
    return index == 0 || (index > 0 && index <= getStartIndexOfToday());
}

double SkyloomDataManager::hoursOfToday() const
{
    const int64_t start = getStartIndexOfToday();
    return start < 0 ? -1.0 : double(start) / 60.0;
}

// The first index of from..to-1 whose stored sample passes `test` (never the
// void sample of a cache miss); -1 when none does. The walk ends at the
// oldest cached minute, and takes the store's lock a day of minutes at a time
// so that a long walk never holds up the sampling cycle.
int64_t SkyloomDataManager::firstSampleWhere(int64_t from, int64_t to, bool (*test)(const MinuteSample&))
{
    for (int64_t k = std::max<int64_t>(from, 0);;) {
        QMutexLocker locker(&m_lock);
        const int64_t end = std::min({to, m_cache.start_index, k + kDay});
        if (k >= end)
            return -1;
        for (; k < end; ++k) {
            const MinuteSample& s = getSampleByIndex(k);
            if (&s != &m_void && test(s))
                return k;
        }
    }
}

namespace {
constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
bool isReal(const MinuteSample& s) { return s.validation == SampleValidation::Real; }
bool isRainMinute(const MinuteSample& s) { return isReal(s) && s.precipitation_mm > 0; }
} // namespace

QDateTime SkyloomDataManager::timeOfSampleAt(int64_t index)
{
    QMutexLocker locker(&m_lock);
    return fromSeconds(getSampleByIndex(index).time_of_sample);
}

int64_t SkyloomDataManager::getLastKnownGoodSampleIndex()
{
    const int64_t i = firstSampleWhere(0, kAll, isReal);
    return i < 0 ? 0 : i;
}

QDateTime SkyloomDataManager::getDateOfLastRainRate()
{
    const int64_t i = firstSampleWhere(0, kAll, isRainMinute);
    return i < 0 ? QDateTime() : timeOfSampleAt(i);
}

// The storm goes on while the next older rain minute lies less than a day
// further back; it starts at the oldest rain minute so reached.
QDateTime SkyloomDataManager::getStartOfRainStorm()
{
    int64_t i = firstSampleWhere(0, kAll, isRainMinute);
    if (i < 0)
        return QDateTime();
    for (int64_t j; (j = firstSampleWhere(i + 1, i + kDay, isRainMinute)) >= 0;)
        i = j;
    return timeOfSampleAt(i);
}

void SkyloomDataManager::getDailyIndexes(DailyIndexList& list, const QDateTime& date)
{
    list.number_of_indexes = 0;
    const int64_t start = getStartOfDayIndexFromdate(date);
    QMutexLocker locker(&m_lock);
    const int64_t n = m_cache.start_index;
    for (int64_t j = 0; j < kDay && start - j >= 0; ++j) {
        const int64_t k = start - j;
        if (k >= n || getSampleByIndex(k).validation != SampleValidation::Real)
            continue;
        list.indexes[list.number_of_indexes] = k;
        list.hour_of_day[list.number_of_indexes] = double(j) / 60.0;
        ++list.number_of_indexes;
    }
}

int SkyloomDataManager::storedKeyOfChannel(int t) { return SampleKey::ofChannelType(t); }

std::optional<double> SkyloomDataManager::getStoredChannelValue(int channelType, int64_t index)
{
    // A minute filled in memory from its neighbour holds no reading of its own.
    const MinuteSample s = copyAt(index);
    if (!SampleValidation::isValid(s.validation))
        return std::nullopt;
    using namespace SampleKey;
    if (channelType == 500 || channelType == 501) {
        const std::optional<double> t = storedReading(s, Temperature);
        const std::optional<double> other = storedReading(s, channelType == 500 ? Dewpoint : RH);
        if (!t || !other)
            return std::nullopt;
        return channelType == 500 ? WeatherAlgorithms::calcCloudBaseFromC(*t, *other)
                                  : WeatherAlgorithms::calcHeatIndexInC(*t, *other);
    }
    const int key = storedKeyOfChannel(channelType);
    if (key < 0)
        return std::nullopt;
    // The month file's stand-in for a missing reading (Pr:0.0000) is none.
    return storedReading(s, key);
}
