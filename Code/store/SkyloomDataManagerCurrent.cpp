// Current and past values: the newest sample's values, the samples 1, 3, 24 and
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

constexpr int64_t kHour = 60;
constexpr int64_t kDay = 1440;

} // namespace

int SkyloomDataManager::synthUnitsType(int n) const
{
    return m_values->synthUnitsType(n);
}

// ---------------------------------------------------------------- current values

std::optional<double> SkyloomDataManager::currentReading(int key) const
{
    return sampleValueOfKey(m_values->newestSample(), key);
}

std::optional<double> SkyloomDataManager::currentConverted(int key, int sel)
{
    const std::optional<double> v = currentReading(key);
    return v ? std::optional<double>(convert(*v, sel)) : std::nullopt;
}

std::optional<double> SkyloomDataManager::get_current_temperature_in_units(int flag)
{
    return flag ? get_current_temperature_converted() : get_current_temperature();
}
std::optional<double> SkyloomDataManager::get_current_int_temperature_in_units(int flag)
{
    return flag ? get_current_internal_temperature_converted() : currentReading(SampleKey::IntTemperature);
}
std::optional<double> SkyloomDataManager::get_current_windchill_in_units(int flag)
{
    return flag ? get_current_windchill_converted() : currentReading(SampleKey::Windchill);
}
std::optional<double> SkyloomDataManager::get_current_dewpoint_in_units(int flag)
{
    return flag ? get_current_dewpoint_converted() : get_current_dewpoint();
}
std::optional<double> SkyloomDataManager::get_current_pressure_in_units(int flag)
{
    return (flag == 0 || flag == 3) ? get_current_pressure() : get_current_pressure_converted();
}
std::optional<double> SkyloomDataManager::get_current_windspeed_in_units(int flag)
{
    return flag ? get_current_windspeed_converted() : get_current_windspeed();
}
std::optional<double> SkyloomDataManager::get_current_gust_in_units(int flag)
{
    return flag ? currentConverted(SampleKey::Windgust, kSelWindspeed) : currentReading(SampleKey::Windgust);
}

std::optional<double> SkyloomDataManager::get_current_temperature_converted()
{
    return currentConverted(SampleKey::Temperature, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_internal_temperature_converted()
{
    return currentConverted(SampleKey::IntTemperature, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_dewpoint_converted()
{
    return currentConverted(SampleKey::Dewpoint, kSelDewpoint);
}
std::optional<double> SkyloomDataManager::get_current_windchill_converted()
{
    return currentConverted(SampleKey::Windchill, kSelWindchill);
}
std::optional<double> SkyloomDataManager::get_current_pressure_converted()
{
    return currentConverted(SampleKey::Pressure, kSelPressure);
}
std::optional<double> SkyloomDataManager::get_current_windspeed_converted()
{
    return currentConverted(SampleKey::Windspeed, kSelWindspeed);
}
std::optional<double> SkyloomDataManager::get_current_gust_converted()
{
    return currentConverted(SampleKey::Windgust, kSelWindGust);
}
std::optional<double> SkyloomDataManager::get_current_rain_rate_converted()
{
    return currentConverted(SampleKey::Precipitation, kSelRainRate);
}
std::optional<double> SkyloomDataManager::get_current_apparent_temp_aus_converted()
{
    return currentConverted(ApparentAusKey, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_apparent_temp_us_converted()
{
    return currentConverted(ApparentUSKey, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_humidex_converted()
{
    return currentConverted(HumidexKey, kSelTemperature);
}
std::optional<double> SkyloomDataManager::get_current_heat_index_converted()
{
    return currentConverted(HeatIndexKey, kSelHeatIndex);
}

std::optional<double> SkyloomDataManager::getCurrentValueConverted(int sel)
{
    switch (sel) {
    case kSelTemperature:
    case kSelDewpoint:
    case kSelWindchill:
    case kSelPressure:
    case kSelWindspeed:
    case kSelRainRate: return currentConverted(keyOfSelector(sel), sel);
    case kSelWindDirection: return get_current_winddirection();
    case kSelHumidity: return get_current_rh();
    default: SL_DIAG(QStringLiteral("Reached end of get_current_value_converted decode chain!")); return std::nullopt;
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

bool SkyloomDataManager::readingStoodMinutesAgo(int64_t minutes)
{
    if (minutes < 0 || minutes > kDirectReadIndex)
        return false;
    return readingStandsAt(getIndexFromDate(fromSeconds(now() - 60.0 * double(minutes))));
}

bool SkyloomDataManager::isDataValid1HourAgo()
{
    return readingStoodMinutesAgo(kHour);
}
bool SkyloomDataManager::isDataValid24HoursAgo()
{
    return readingStoodMinutesAgo(kDay);
}
bool SkyloomDataManager::isDataValidXHoursAgo(double hours)
{
    return readingStoodMinutesAgo(minutesFromHours(hours));
}

// The named past readings: each the reading at the start of its period.
namespace {
constexpr ChangePeriod kOneHour = ChangePeriod::OneHour;
} // namespace

double SkyloomDataManager::getTemperature1HourAgoConverted() { return readingAgoConverted(kSelTemperature, kOneHour); }
double SkyloomDataManager::getTemperature1HourAgo() { return readingAtPeriodStart(SampleKey::Temperature, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getInternalTemperature1HourAgoConverted() { return readingAgoConverted(kSelInsideTemperature, kOneHour); }
double SkyloomDataManager::getInternalTemperature1HourAgo() { return readingAtPeriodStart(SampleKey::IntTemperature, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getDewpoint1HourAgoConverted() { return readingAgoConverted(kSelDewpoint, kOneHour); }
double SkyloomDataManager::getDewpoint1HourAgo() { return readingAtPeriodStart(SampleKey::Dewpoint, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getWindchill1HourAgoConverted() { return readingAgoConverted(kSelWindchill, kOneHour); }
double SkyloomDataManager::getWindchill1HourAgo() { return readingAtPeriodStart(SampleKey::Windchill, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getPressure1HourAgoConverted() { return readingAgoConverted(kSelPressure, kOneHour); }
double SkyloomDataManager::getPressure1HourAgo() { return readingAtPeriodStart(SampleKey::Pressure, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getWindspeed1HourAgoConverted() { return readingAgoConverted(kSelWindspeed, kOneHour); }
double SkyloomDataManager::getWindspeed1HourAgo() { return readingAtPeriodStart(SampleKey::Windspeed, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getWindGust1HourAgoConverted() { return readingAgoConverted(kSelWindGust, kOneHour); }
double SkyloomDataManager::getWindGust1HourAgo() { return readingAtPeriodStart(SampleKey::Windgust, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getPrecipitation1HourAgoConverted() { return readingAgoConverted(kSelRainRate, kOneHour); }
double SkyloomDataManager::getPrecipitation1HourAgo() { return readingAtPeriodStart(SampleKey::Precipitation, kOneHour).value_or(kNoValue); }
double SkyloomDataManager::getDailyPrecipitation1HourAgoConverted()
{
    return getDailyRain1HourAgoConverted().value_or(kNoValue);
}
double SkyloomDataManager::getDailyPrecipitation1HourAgo()
{
    const std::optional<double> then = getDailyRain1HourAgoConverted();
    return then ? reverseConvert(*then, kSelRainRate) : kNoValue;
}
double SkyloomDataManager::getRH1HourAgoConverted() { return readingAgoConverted(kSelHumidity, kOneHour); }
double SkyloomDataManager::getInternalRH1HourAgoConverted() { return readingAgoConverted(kSelInsideHumidity, kOneHour); }
double SkyloomDataManager::getWindDirection1HourAgoConverted() { return readingAgoConverted(kSelWindDirection, kOneHour); }
double SkyloomDataManager::getSolarRadiation1HourAgoConverted() { return readingAgoConverted(kSelSolarRadiation, kOneHour); }
double SkyloomDataManager::getUV1HourAgoConverted() { return readingAgoConverted(kSelUVIndex, kOneHour); }
double SkyloomDataManager::getHeatIndex1HourAgoConverted() { return readingAgoConverted(kSelHeatIndex, kOneHour); }
double SkyloomDataManager::getPressure3HoursAgoConverted() { return readingAgoConverted(kSelPressure, ChangePeriod::ThreeHours); }
double SkyloomDataManager::getPressure3HoursAgo() { return readingAtPeriodStart(SampleKey::Pressure, ChangePeriod::ThreeHours).value_or(kNoValue); }

double SkyloomDataManager::getApparentTempAus1HourAgoConverted() { return readingAgoConverted(kSelApparentTempAus, kOneHour); }
double SkyloomDataManager::getApparentTempUS1HourAgoConverted() { return readingAgoConverted(kSelApparentTempUS, kOneHour); }
double SkyloomDataManager::getHumidex1HourAgoConverted() { return readingAgoConverted(kSelHumidex, kOneHour); }
double SkyloomDataManager::getCloudBase1HourAgoConverted() { return readingAgoConverted(kSelCloudBase, kOneHour); }
double SkyloomDataManager::getApparentTempAus24HoursAgoConverted() { return readingAgoConverted(kSelApparentTempAus, ChangePeriod::OneDay); }
double SkyloomDataManager::getApparentTempUS24HoursAgoConverted() { return readingAgoConverted(kSelApparentTempUS, ChangePeriod::OneDay); }
double SkyloomDataManager::getHumidex24HoursAgoConverted() { return readingAgoConverted(kSelHumidex, ChangePeriod::OneDay); }

double SkyloomDataManager::getPressure3HourDeltaConverted() { return changeOfSelector(kSelPressure, ChangePeriod::ThreeHours); }

// ---------------------------------------------------------------- changes over a period

int SkyloomDataManager::keyOfSelector(int sel)
{
    using namespace SampleKey;
    switch (sel) {
    case kSelTemperature: return Temperature;
    case kSelDewpoint: return Dewpoint;
    case kSelWindchill: return Windchill;
    case kSelPressure: return Pressure;
    case kSelWindspeed: return Windspeed;
    case kSelWindDirection: return Winddirection;
    case kSelRainRate: return Precipitation;
    case kSelHumidity: return RH;
    case kSelInsideHumidity: return IntRH;
    case kSelInsideTemperature: return IntTemperature;
    case kSelWindGust: return Windgust;
    case kSelSolarRadiation: return Solar;
    case kSelUVIndex: return UV;
    case kSelHeatIndex: return HeatIndexKey;
    case kSelCloudBase: return CloudBaseKey;
    case kSelApparentTempAus: return ApparentAusKey;
    case kSelApparentTempUS: return ApparentUSKey;
    case kSelHumidex: return HumidexKey;
    default: break;
    }
    if (isSynthCode(sel))
        return Sy1 + (sel - kSelSynthetic1);
    return -1;
}

int SkyloomDataManager::keyOfChannel(int t)
{
    if (t == 500)
        return CloudBaseKey;
    if (t == 501)
        return HeatIndexKey;
    return SampleKey::ofChannelType(t);
}

std::optional<double> SkyloomDataManager::sampleValueOfKey(const WeatherSample& s, int key)
{
    using namespace SampleKey;
    switch (key) {
    case Temperature: return s.temperature_C;
    case Dewpoint: return s.dewpoint_C;
    case Windchill: return s.windchill_C;
    case Pressure: return s.pressure_mB;
    case Windspeed: return s.averageWindspeed_kmh;
    case Winddirection: return s.averageWinddirection_degrees;
    case Precipitation: return s.rainRate_mmh;
    case TotalRain: return s.rainTotal_mm;
    case RH: return s.rh;
    case IntRH: return s.insideRh;
    case IntTemperature: return s.insideTemperature_C;
    case Windgust: return s.highestWind_kmh;
    case Solar: return s.solar_WM2;
    case UV: return s.uvIndex;
    case HeatIndexKey: return s.heatIndex_C;
    case CloudBaseKey: return s.cloudBase_ft;
    case ApparentAusKey: return s.apparentTemperatureAus_C;
    case ApparentUSKey: return s.apparentTemperatureUS_C;
    case HumidexKey: return s.humidex_C;
    default: break;
    }
    if (key >= Sy1 && key <= Sy5)
        return s.synthetic[size_t(key - Sy1)];
    return std::nullopt;
}

std::optional<double> SkyloomDataManager::valueOfKey(const MinuteSample& s, int key)
{
    using namespace SampleKey;
    if (key >= Count && key < DerivedKeyEnd) {
        const std::optional<double> t = valueOfKey(s, Temperature);
        if (!t)
            return std::nullopt;
        if (key == CloudBaseKey) {
            const std::optional<double> d = valueOfKey(s, Dewpoint);
            return d ? std::optional<double>(WeatherAlgorithms::calcCloudBaseFromC(*t, *d)) : std::nullopt;
        }
        const std::optional<double> rh = valueOfKey(s, RH);
        if (!rh)
            return std::nullopt;
        if (key == HeatIndexKey)
            return WeatherAlgorithms::calcHeatIndexInC(*t, *rh);
        // The humidex takes no wind.
        if (key == HumidexKey)
            return WeatherAlgorithms::calcHumidex(*t, 0, *rh);
        const std::optional<double> w = valueOfKey(s, Windspeed);
        if (!w)
            return std::nullopt;
        if (key == ApparentAusKey)
            return WeatherAlgorithms::calcApparentTemperatureAus(*t, *w, *rh);
        return WeatherAlgorithms::calcApparentTemperatureUS(*t, *w, *rh);
    }
    if (key < 0 || key >= Count)
        return std::nullopt;
    const float v = keyValue(s, key);
    if (!std::isfinite(v) || standsInForMissing(key, double(v)))
        return std::nullopt;
    return widen(key, v);
}

std::optional<double> SkyloomDataManager::storedReading(const MinuteSample& s, int key)
{
    return holdsSample(s) ? valueOfKey(s, key) : std::nullopt;
}

std::optional<double> SkyloomDataManager::carriedReading(const MinuteSample& s, int key)
{
    return kindOf(s) != MinuteKind::None ? valueOfKey(s, key) : std::nullopt;
}

// The start of a period: today's local midnight, or the minute trunc(60 x
// hours) minutes before now; NaN for a number of hours that is no minute the
// store can address.
double SkyloomDataManager::periodStart(ChangePeriod period)
{
    const double t = now();
    if (period.sinceMidnight) {
        const auto p = LocalTime::split(t);
        return LocalTime::join(p.year, p.month, p.day);
    }
    const int64_t m = minutesFromHours(period.hours);
    return m < 0 ? std::numeric_limits<double>::quiet_NaN() : t - 60.0 * double(m);
}

std::optional<double> SkyloomDataManager::readingAtPeriodStart(int key, ChangePeriod period)
{
    if (key < 0 || key >= DerivedKeyEnd)
        return std::nullopt;
    const double start = periodStart(period);
    if (!std::isfinite(start))
        return std::nullopt;
    // A filled copy stands for the start only between two samples close
    // together, never across a gap or back-filled from a first sample taken
    // long after the start.
    return standingReadingAt(key, getIndexFromDate(fromSeconds(start)));
}

// A value in the user units of a DataSelector (a synthetic channel's own).
double SkyloomDataManager::convertAs(double value, int selector)
{
    if (isSynthCode(selector))
        return convert(value, synthUnitsType(selector - kSelSynthetic1));
    return convert(value, selector);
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
        return selector ? convertAs(mm, selector) : mm;
    }
    if (!selector)
        return *nowValue - *before;
    return convertAs(*nowValue, selector) - convertAs(*before, selector);
}

double SkyloomDataManager::readingAgoConverted(int sel, ChangePeriod period)
{
    const std::optional<double> then = readingAtPeriodStart(keyOfSelector(sel), period);
    return then ? convertAs(*then, sel) : kNoValue;
}

double SkyloomDataManager::changeOfSelector(int sel, ChangePeriod period)
{
    const int key = keyOfSelector(sel);
    if (key < 0)
        return kNoValue;
    return changeOverPeriod(key, changeEndValue(m_values->newestSample(), key), period, sel).value_or(kNoValue);
}

std::optional<double> SkyloomDataManager::changeEndValue(const WeatherSample& newest, int key)
{
    // A direction's change starts from the station's direction now, as the
    // plug-ins' channel change does: one answer for all. With the digits the
    // month file holds, as the reading at the start has them.
    const std::optional<double> v =
        key == SampleKey::Winddirection ? newest.winddirection_degrees : sampleValueOfKey(newest, key);
    return v ? std::optional<double>(SampleKey::fileDigits(key, *v)) : std::nullopt;
}

double SkyloomDataManager::getHourDelta(int sel) { return changeOfSelector(sel, kOneHour); }
double SkyloomDataManager::get24HourDelta(int sel) { return changeOfSelector(sel, ChangePeriod::OneDay); }
double SkyloomDataManager::getData24HrsAgoConverted(int sel) { return readingAgoConverted(sel, ChangePeriod::OneDay); }
double SkyloomDataManager::getDataXHrsAgoConverted(int sel, double hoursAgo)
{
    return readingAgoConverted(sel, ChangePeriod::Hours(hoursAgo));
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
    return index >= 0 && index <= getStartIndexOfToday();
}

double SkyloomDataManager::hoursOfToday() const
{
    // Index 0 up to today's 00:00 at index `start`: start + 1 minutes.
    const int64_t start = getStartIndexOfToday();
    return start < 0 ? -1.0 : double(start + 1) / 60.0;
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
bool isRainMinute(const MinuteSample& s)
{
    return SkyloomDataManager::takenFromStation(s) && s.precipitation_mm > 0;
}
} // namespace

QDateTime SkyloomDataManager::timeOfSampleAt(int64_t index)
{
    QMutexLocker locker(&m_lock);
    return fromSeconds(getSampleByIndex(index).time_of_sample);
}

int64_t SkyloomDataManager::getLastKnownGoodSampleIndex()
{
    const int64_t i = firstSampleWhere(0, kAll, takenFromStation);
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
        if (k >= n || kindOf(getSampleByIndex(k)) != MinuteKind::Real)
            continue;
        list.indexes[list.number_of_indexes] = k;
        list.hour_of_day[list.number_of_indexes] = double(j) / 60.0;
        ++list.number_of_indexes;
    }
}

int SkyloomDataManager::storedKeyOfChannel(int t) { return SampleKey::ofChannelType(t); }

std::optional<double> SkyloomDataManager::getStoredChannelValue(int channelType, int64_t index)
{
    return storedChannelValue(copyAt(index), channelType);
}

std::optional<double> SkyloomDataManager::storedChannelValue(const MinuteSample& s, int channelType)
{
    // A minute filled in memory from its neighbour holds no reading of its own.
    if (!holdsSample(s))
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
