// Values at a sample index: per-quantity getters, derived quantities,
// synthetic channels, getters keyed by DataSelector and texts.
#include "store/SkyloomDataManager.h"

#include "weather/DataSelector.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Clock.h"

#include <QLocale>

#include <cmath>
#include <limits>

// Answers what the store holds for a given minute, where the index counts minutes back from now.
// Index lookups of readings and condition texts start by copying the minute under the lock, then
// work on that copy with the lock released, so two calls in a row may see different states of the
// store. A reading is picked by key, becomes NaN when absent, and is mostly passed through the
// unit conversion its selector names. The selector-driven getters reuse the per-quantity ones or a
// table of sensor ranges, while date texts come from the index's local calendar fields.
MinuteSample SkyloomDataManager::copyAt(int64_t index)
{
    QMutexLocker locker(&m_lock);
    // The returned copy is complete before the locker is destroyed, so no caller reads a sample
    // while a holder of the lock changes it.
    return getSampleByIndex(index);
}

namespace {
// NaN stays NaN through multiplication and fails every range test, so a missing reading can't turn
// into a plausible number on the way out.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// A stored minute's reading of a key (metric, the month file's digits); NaN
// when the minute holds none (SkyloomDataManager::storedReading).
double reading(const MinuteSample& s, int key)
{
    const std::optional<double> v = SkyloomDataManager::carriedReading(s, key);
    return v ? *v : kNone;
}
// A humidity outside 0-100 % is no reading.
double humidity(double rh)
{
    // A NaN input fails both comparisons and so also ends up as kNone; 0 and 100 themselves are
    // accepted.
    return rh >= 0 && rh <= 100 ? rh : kNone;
}
}  // namespace

// Each getter answers NaN for a minute that holds no reading of its quantity
// (empty, void, NaN, or the month file's stand-in), and a derived quantity
// NaN without every reading it is formed from.
double SkyloomDataManager::getTemperatureAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Temperature), kSelTemperature);
}
double SkyloomDataManager::getDewpointAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Dewpoint), kSelDewpoint);
}
double SkyloomDataManager::getWindchillAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Windchill), kSelWindchill);
}
double SkyloomDataManager::getPressureAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Pressure), kSelPressure);
}
double SkyloomDataManager::getWindspeedAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Windspeed), kSelWindspeed);
}
double SkyloomDataManager::getGustAtIndexConverted(int64_t i)
{
    // Gusts use the wind speed selector, so both follow the same unit choice.
    return convert(reading(copyAt(i), SampleKey::Windgust), kSelWindspeed);
}
double SkyloomDataManager::getWinddirectionAtIndex(int64_t i)
{
    return reading(copyAt(i), SampleKey::Winddirection);
}
double SkyloomDataManager::getPrecipitationAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::Precipitation), kSelRainRate);
}
double SkyloomDataManager::getTotalRainInMMAtIndexConverted(int64_t i)
{
    // The total goes through the same conversion as the rain rate, so despite the method's name
    // the result need not be in millimetres.
    return convert(reading(copyAt(i), SampleKey::TotalRain), kSelRainRate);
}
double SkyloomDataManager::getRHAtIndexConverted(int64_t i)
{
    return humidity(reading(copyAt(i), SampleKey::RH));
}
double SkyloomDataManager::getIntRHAtIndexConverted(int64_t i)
{
    return humidity(reading(copyAt(i), SampleKey::IntRH));
}
double SkyloomDataManager::getIntTemperatureAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), SampleKey::IntTemperature), kSelTemperature);
}
double SkyloomDataManager::getSolarRadiationAtIndexConverted(int64_t i)
{
    // Returned as stored, with no unit conversion; UV below is handled the same way.
    return reading(copyAt(i), SampleKey::Solar);
}
double SkyloomDataManager::getUVAtIndexConverted(int64_t i)
{
    return reading(copyAt(i), SampleKey::UV);
}

double SkyloomDataManager::getHeatIndexAtIndexInC(int64_t i)
{
    return reading(copyAt(i), HeatIndexKey);
}
double SkyloomDataManager::getHeatIndexAtIndexConverted(int64_t i)
{
    return convert(getHeatIndexAtIndexInC(i), kSelHeatIndex);
}
double SkyloomDataManager::getCloudBaseAtIndex(int64_t i)
{
    return reading(copyAt(i), CloudBaseKey);
}
double SkyloomDataManager::getCloudBaseAtIndexConverted(int64_t i)
{
    const double feet = getCloudBaseAtIndex(i);
    // The stored height is in feet. Unit 1 keeps it and any other setting gives metres, so 1000
    // becomes 304.8; NaN stays NaN.
    return get_units(kSelCloudBase) == 1 ? feet : feet * 0.3048;
}
std::optional<double> SkyloomDataManager::get_current_cloud_base_converted()
{
    // The current value reports absence as an empty optional, where the index getters use NaN, so
    // callers must test it before use.
    const std::optional<double> feet = currentReading(CloudBaseKey);
    if (!feet)
        return std::nullopt;
    return get_units(kSelCloudBase) == 1 ? *feet : *feet * 0.3048;
}
double SkyloomDataManager::getATAusAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), ApparentAusKey), kSelTemperature);
}
double SkyloomDataManager::getATUSAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), ApparentUSKey), kSelTemperature);
}
double SkyloomDataManager::getHumidexAtIndexConverted(int64_t i)
{
    return convert(reading(copyAt(i), HumidexKey), kSelTemperature);
}

double SkyloomDataManager::getSynthChannelAtIndexConverted(int64_t i, int n)
{
    // Channels run from 0 to 4; the bound keeps Sy1 + n from reaching a key that belongs to
    // another quantity.
    if (n < 0 || n > 4)
        return kNone;
    // Zero means the channel has no start time, so every index is let through to the reading.
    const double validFrom = m_values->synthValidFrom(n);
    if (validFrom != 0) {
        // The start time counts seconds from the start of 2001 UTC; adding 978307200 turns it into
        // Unix time, to match the clock.
        const double since1970 = validFrom + 978307200.0;
        const int64_t minutes = int64_t((Clock::current().now() - since1970) / 60.0);
        // Minutes older than the channel's start are withheld. With a start three hours ago,
        // minutes is 180: index 180 is still answered and 181 gives NaN. A start more than a
        // minute ahead makes minutes negative, which rules out index 0 too.
        if (i > minutes)
            return kNone;
    }
    // The conversion is set per channel, unlike the fixed selectors of the other quantities.
    const int units = m_values->synthUnitsType(n);
    return convert(reading(copyAt(i), SampleKey::Sy1 + n), units);
}
std::optional<double> SkyloomDataManager::get_current_synthetic_data_converted(int n)
{
    if (n < 0 || n > 4)
        return std::nullopt;
    const std::optional<double> v = currentReading(SampleKey::Sy1 + n);
    return v ? std::optional<double>(convert(*v, m_values->synthUnitsType(n))) : std::nullopt;
}
double SkyloomDataManager::getSyntheticData1HourAgoConverted(int n) { return getSynthChannelAtIndexConverted(60, n); }

namespace {
// The stored key and the conversion of the extra-sensor codes that both keyed
// getters answer alike; false for any other code.
bool extraSensorKey(int sel, int* key, int* conversion)
{
    struct Range
    {
        int first, last, key, conversion;
    };
    // Both ends of a range are inclusive, and a conversion of 0 means the reading is handed out as
    // stored. Selector codes and sample keys must run consecutively in the same order, because
    // only the first key of each range is listed.
    static constexpr Range kRanges[] = {
        {kSelLeafWetness1, kSelLeafWetness4, SampleKey::Lw1, 0},
        {kSelSoilMoisture1, kSelSoilMoisture4, SampleKey::Sm1, 0},
        {kSelMonthlyRain, kSelYearlyET, SampleKey::MonthlyRain, kSelRainRate},
        {kSelExtraHumidity1, kSelExtraHumidity8, SampleKey::H1, 0},
        {kSelExtraTemperature1, kSelExtraTemperature8, SampleKey::T1, kSelTemperature},
        {kSelSoilTemperature1, kSelSoilTemperature4, SampleKey::St1, kSelTemperature},
        {kSelCO2_1, kSelCO2_4, SampleKey::CO21, kSelCO2Type},
    };
    for (const Range& r : kRanges)
        if (sel >= r.first && sel <= r.last) {
            *key = r.key + (sel - r.first);
            *conversion = r.conversion;
            return true;
        }
    return false;
}
// An extra sensor's reading at a minute in the user's units; NaN when the
// minute holds none. False for a code that is no extra sensor.
bool extraSensor(SkyloomDataManager& dm, const MinuteSample& s, int sel, double* out)
{
    int key = 0, conversion = 0;
    if (!extraSensorKey(sel, &key, &conversion))
        return false;
    // A known sensor without a reading still returns true, with NaN in out; out is left untouched
    // only when the code is unknown.
    const double v = reading(s, key);
    *out = conversion ? dm.convert(v, conversion) : v;
    return true;
}
}

double SkyloomDataManager::get_data_converted_at_index(int sel, int64_t i)
{
    switch (sel) {
    case kSelTemperature: return getTemperatureAtIndexConverted(i);
    case kSelDewpoint: return getDewpointAtIndexConverted(i);
    case kSelWindchill: return getWindchillAtIndexConverted(i);
    case kSelPressure: return getPressureAtIndexConverted(i);
    case kSelWindspeed: return getWindspeedAtIndexConverted(i);
    case kSelWindDirection: return getWinddirectionAtIndex(i);
    case kSelRainRate: return getPrecipitationAtIndexConverted(i);
    case kSelRainTotal: return getTotalRainInMMAtIndexConverted(i);
    case kSelHumidity: return getRHAtIndexConverted(i);
    case kSelInsideHumidity: return getIntRHAtIndexConverted(i);
    case kSelInsideTemperature: return getIntTemperatureAtIndexConverted(i);
    case kSelWindGust: return getGustAtIndexConverted(i);
    case kSelSolarRadiation: return getSolarRadiationAtIndexConverted(i);
    case kSelUVIndex: return getUVAtIndexConverted(i);
    default: break;
    }
    double v = 0;
    // A code that matches nothing gives 0, whereas a known quantity without a reading gives NaN.
    return extraSensor(*this, copyAt(i), sel, &v) ? v : 0;
}

double SkyloomDataManager::getDataAtIndexConverted(int sel, int64_t i)
{
    const MinuteSample s = copyAt(i);
    // Leaf temperatures are handled here rather than in the shared table, so
    // get_data_converted_at_index has no branch of its own for them.
    if (sel >= kSelLeafTemperature1 && sel <= kSelLeafTemperature4)
        return convert(reading(s, SampleKey::Lt1 + (sel - kSelLeafTemperature1)), kSelTemperature);
    double v = 0;
    return extraSensor(*this, s, sel, &v) ? v : 0;
}

QString SkyloomDataManager::get_conditions_at_index(int64_t i)
{
    const MinuteSample s = copyAt(i);
    // The length is bounded by the array size, so a text that fills the whole field without a
    // terminator is still read correctly.
    const size_t n = strnlen(s.conditions, sizeof s.conditions);
    if (n == 0)
        return QStringLiteral("N/A");
    return QString::fromUtf8(s.conditions, qsizetype(n));
}

// The calendar fields of the index's minute, as the local clock read them.
QString SkyloomDataManager::getDateAtIndexAsString(int64_t i)
{
    const LocalTime::Parts p = partsOfIndex(i);
    // The C locale keeps month names in English whatever the user's language.
    const QLocale c = QLocale::c();
    return c.toString(QDate(p.year, p.month, p.day), QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(" at ")
           + c.toString(QTime(p.hour, p.minute), QStringLiteral("HH:mm"));
}
QString SkyloomDataManager::getDateAtIndexAsStringISO(int64_t i)
{
    const LocalTime::Parts p = partsOfIndex(i);
    return QDate(p.year, p.month, p.day).toString(Qt::ISODate) + QLatin1Char('T')
           + QTime(p.hour, p.minute).toString(QStringLiteral("HH:mm:ss"));
}
QString SkyloomDataManager::getDateAtIndexAsStringISOHoursOnly(int64_t i)
{
    const LocalTime::Parts p = partsOfIndex(i);
    // Minutes are dropped, not rounded: 14:59 ends in T14.
    return QDate(p.year, p.month, p.day).toString(Qt::ISODate) + QLatin1Char('T')
           + QTime(p.hour, 0).toString(QStringLiteral("HH"));
}
