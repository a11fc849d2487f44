/*
 * Answers a graph's questions about stored minutes from the sample store, converting each quantity
 * to the user's units. A drawing calls beginReading, then sampleAt for each minute, then
 * endReading; in between the store's lock is held, the units stay fixed and a pointer into a run
 * of records is reused. Outside such a bracket sampleAt takes the lock for that one call and keeps
 * no pointer. With no store the methods answer zero, an invalid date or MinuteShown::Nothing.
 */
#include "history/HistoryGraphSource.h"

#include "store/MinuteSample.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/WeatherAlgorithms.h"

namespace {
// 120 and -1 both become 50, while 0 and 100 stay. A NaN fails both comparisons and passes through
// unchanged.
double saneRH(double rh) { return (rh > 100 || rh < 0) ? 50 : rh; }
}

StoreHistoryGraphSource::StoreHistoryGraphSource(SkyloomDataManager* store, std::function<bool(int)> hasQuantity)
    : m_store(store), m_hasQuantity(std::move(hasQuantity)), m_units(Units::current())
{
}

void StoreHistoryGraphSource::beginReading()
{
    // Only the outermost call takes a new units snapshot and drops the old run, but every call
    // locks once more. Each beginReading therefore needs its own endReading.
    if (m_depth++ == 0) {
        m_units = Units::current();
        m_run = nullptr;
        m_runLength = 0;
    }
    if (m_store)
        m_store->lock().lock();
}

void StoreHistoryGraphSource::endReading()
{
    // The run points into the store's own records, so it is dropped before the lock is released.
    m_run = nullptr;
    m_runLength = 0;
    if (m_depth > 0)
        --m_depth;
    if (m_store)
        m_store->lock().unlock();
}

// One lookup per minute: the record is read once and each quantity converted
// from it, as the store's per-quantity getters do.
MinuteShown StoreHistoryGraphSource::sampleAt(int selector, int64_t index, double& value)
{
    // This return leaves value untouched, so the caller must look at the answer before using it.
    if (!m_store || index < 0)
        return MinuteShown::Nothing;
    if (m_depth > 0) {
        // Inside a drawing the lock is held: read straight from the month
        // array while the walk stays in one month.
        const int64_t j = index - m_runStart;
        // A larger index is an older minute and lies lower in memory, hence the subtraction. With
        // a run of 50 records starting at index 100, index 120 reads m_run - 20, while 150 and 99
        // need a new lookup.
        if (m_run && j >= 0 && j < m_runLength)
            return read(*(m_run - j), selector, value);
        m_runLength = m_store->sampleRunByIndex(index, &m_run);
        m_runStart = index;
        if (m_runLength > 0)
            return read(*m_run, selector, value);
        // No run covers this index; the null pointer makes the next call look one up again.
        m_run = nullptr;
        return read(m_store->getSampleByIndex(index), selector, value);
    }
    QMutexLocker locker(&m_store->lock());
    return read(m_store->getSampleByIndex(index), selector, value);
}

MinuteShown StoreHistoryGraphSource::read(const MinuteSample& s, int selector, double& value) const
{
    const UnitsChoice& u = m_units;
    switch (selector) {
    case kSelTemperature: value = Units::convert(s.temperature_C, kSelTemperature, u); break;
    case kSelDewpoint: value = Units::convert(s.dewpoint_C, kSelDewpoint, u); break;
    case kSelWindchill: value = Units::convert(s.windchill_C, kSelWindchill, u); break;
    case kSelPressure: value = Units::convert(s.pressure_mB, kSelPressure, u); break;
    case kSelWindspeed: value = Units::convert(s.windspeed_kmh, kSelWindspeed, u); break;
    // Gusts are converted as wind speeds, so both lines share one unit.
    case kSelWindGust: value = Units::convert(s.windgust, kSelWindspeed, u); break;
    case kSelWindDirection: value = s.winddirection_degrees; break;
    case kSelRainRate: value = Units::convert(s.precipitation_mm, kSelRainRate, u); break;
    // The counter's "no reading" mark stays as it is, for the graph to skip.
    case kSelRainTotal:
        value = s.total_rain_in_mm >= 1e6f ? double(s.total_rain_in_mm)
                                           : Units::convert(s.total_rain_in_mm, kSelRainRate, u);
        break;
    case kSelHumidity: value = saneRH(s.rh); break;
    case kSelInsideHumidity: value = saneRH(s.int_rh); break;
    case kSelInsideTemperature: value = Units::convert(s.int_temp, kSelTemperature, u); break;
    case kSelHeatIndex:
        value = Units::convert(WeatherAlgorithms::calcHeatIndexInC(s.temperature_C, s.rh), kSelHeatIndex, u);
        break;
    case kSelCloudBase: {
        const double feet = WeatherAlgorithms::calcCloudBaseFromC(s.temperature_C, s.dewpoint_C);
        // The formula answers in feet. Units choice 1 keeps them and any other choice gives
        // metres: 1000 feet become 304.8.
        value = Units::get_units(kSelCloudBase, u) == 1 ? feet : feet * 0.3048;
        break;
    }
    case kSelSolarRadiation: value = s.solar_radiation_WM2; break;
    case kSelUVIndex: value = s.uv_index; break;
    default: value = 0; return MinuteShown::Nothing;
    }
    return SkyloomDataManager::shownOf(s);
}

int StoreHistoryGraphSource::minuteOfDay(int64_t index)
{
    return m_store ? m_store->getIndexModDay(index) : 0;
}

QDateTime StoreHistoryGraphSource::dateOfLastSample()
{
    return m_store ? m_store->get_date_of_last_sample() : QDateTime();
}

QDateTime StoreHistoryGraphSource::dateOfIndex(int64_t index)
{
    // An index counts back from the newest minute, so without a valid newest date there is nothing
    // to count from.
    return m_store && m_store->get_date_of_last_sample().isValid() ? m_store->getDateFromIndex(index) : QDateTime();
}

int64_t StoreHistoryGraphSource::oldestIndex()
{
    return m_store ? m_store->getOldestIndex() : 0;
}

int StoreHistoryGraphSource::units(int selector)
{
    return Units::get_units(selector, m_units);
}

bool StoreHistoryGraphSource::hasQuantity(int selector)
{
    return !m_hasQuantity || m_hasQuantity(selector);
}
