/*
 * Supplies the graph plotters with time, units, samples, extremes and statistics. The base class
 * answers from the clock, the settings and plain date arithmetic; the store class overrides much
 * of that with the data store. Minutes are indexes counted back from the newest sample, so their
 * meaning shifts whenever a minute is stored. A drawing is therefore bracketed by beginReading and
 * endReading, which hold the store's lock and reset what was remembered about indexes.
 */
#include "customgraphs/CustomGraphSource.h"

#include "history/HistoryGraphSource.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/MinuteSample.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

#include <cmath>

QDateTime CustomGraphSource::now() const
{
    return Clock::current().nowAsDate().toLocalTime();
}

int64_t CustomGraphSource::indexOfDate(const QDateTime& date)
{
    const QDateTime newest = dateOfLastSample();
    if (!newest.isValid() || !date.isValid())
        return -1;
    // Rounds down, so a date 90 seconds before the newest sample gives 1 and one 30 seconds after
    // it gives -1, the same answer as for an invalid date.
    return int64_t(std::floor(double(date.secsTo(newest)) / 60.0));
}

int64_t CustomGraphSource::indexOfDay(const QDate& day)
{
    return indexOfDate(day.startOfDay());
}

// Without a store no minute counts as skipped, so a walk leaves no gap for the clock.
bool CustomGraphSource::clockShows(int64_t)
{
    return true;
}

QString CustomGraphSource::getUnitsString(int selector)
{
    return UnitsLabels::getUnitsString(selector);
}

int CustomGraphSource::get_units(int selector)
{
    return Units::get_units(selector, Units::current());
}

int CustomGraphSource::convertSynthChannelType(int selector)
{
    return UnitsLabels::resolveSynthetic(selector);
}

double CustomGraphSource::filter1() const
{
    return double(Settings::filter1.as<float>());
}

bool CustomGraphSource::twentyFourHour() const
{
    return Settings::timeUnitsMenu.get() == 1;
}

bool CustomGraphSource::rainInInches() const
{
    return Settings::precipitationUnitsMenu.get() != 0;
}

// ---------------------------------------------------------------------------

CustomGraphStoreSource::CustomGraphStoreSource(const CustomGraphStores& stores) : m_stores(stores)
{
    // Taken on the writer's thread: a drawing may run on the remote-control
    // thread, which has no event loop of its own.
    m_unitsLink = SettingsChanges::follow(
        SettingsGroup::Units, &m_settingsLink,
        [this] { m_twentyFourHour.store(Settings::timeUnitsMenu.get() == 1, std::memory_order_relaxed); },
        Qt::DirectConnection);
    // Each flag stands alone and guards no other data, so relaxed ordering is enough. bound reads
    // this one, and twentyFourHour the other.
    m_locationsLink = SettingsChanges::follow(
        SettingsGroup::Locations, &m_settingsLink,
        [this] { m_location1InUse.store(Settings::Location1InUse.get(), std::memory_order_relaxed); },
        Qt::DirectConnection);
}

CustomGraphStoreSource::~CustomGraphStoreSource()
{
    // Before anything goes: a write on another thread may be taking the
    // values at this moment.
    QObject::disconnect(m_unitsLink);
    QObject::disconnect(m_locationsLink);
}

SkyloomDataManager* CustomGraphStoreSource::store() const
{
    return m_stores.store();
}

bool CustomGraphStoreSource::hasStore() const
{
    return store() != nullptr;
}

void CustomGraphStoreSource::beginReading()
{
    // The store's lock first: a drawing on another thread (a remote picture)
    // waits here until this one has ended, so the two never share the reader.
    SkyloomDataManager* s = store();
    if (s)
        s->lock().lock();
    // Remembers which store was locked, null included, so that endReading unlocks that very one
    // even if store() has changed by then.
    m_locked.push_back(s);
    // Indexes move on with each stored minute.
    m_plainNewest = 0;
    // An oldest index below the newest makes the remembered range empty, so the next clockShows
    // call converts its index afresh.
    m_plainOldest = -1;
    // The reader is bound to one store and has to be rebuilt when another takes its place.
    if (!m_minutes || m_minutesStore != s) {
        m_minutes = std::make_unique<StoreHistoryGraphSource>(s);
        m_minutesStore = s;
    }
    m_minutes->beginReading();
}

void CustomGraphStoreSource::endReading()
{
    // A call without a matching beginReading does nothing.
    if (m_locked.empty())
        return;
    // The reader is closed while the lock is still held, since another thread may start using it
    // as soon as the lock is free.
    if (m_minutes)
        m_minutes->endReading();
    SkyloomDataManager* s = m_locked.back();
    m_locked.pop_back();
    if (s)
        s->lock().unlock();
}

// Callers must look at the returned kind before the value: with no store or a negative index the
// value is left as it was.
MinuteShown CustomGraphStoreSource::sampleAt(int selector, int64_t index, double& value)
{
    SkyloomDataManager* s = store();
    if (!s || index < 0)
        return MinuteShown::Nothing;
    // The quantities of the main record come straight from the month arrays.
    if ((selector >= kSelTemperature && selector <= kSelWindGust) || selector == kSelHeatIndex
        || selector == kSelCloudBase || selector == kSelSolarRadiation || selector == kSelUVIndex) {
        // Covers calls made outside beginReading, or after the store has changed.
        if (!m_minutes || m_minutesStore != s) {
            m_minutes = std::make_unique<StoreHistoryGraphSource>(s);
            m_minutesStore = s;
        }
        return m_minutes->sampleAt(selector, index, value);
    }
    // A drawing already holds this lock through beginReading, so the same thread must be able to
    // take it twice.
    QMutexLocker locker(&s->lock());
    const MinuteShown shown = s->shownAt(index);
    if (shown == MinuteShown::Nothing) {
        value = 0;
        return shown;
    }
    // The first synthetic selector becomes channel 0.
    if (selector >= kSelSynthetic1 && selector <= kSelSynthetic5)
        value = s->getSynthChannelAtIndexConverted(index, selector - kSelSynthetic1);
    else
        value = s->getDataAtIndexConverted(selector, index);
    return shown;
}

int CustomGraphStoreSource::minuteOfDay(int64_t index)
{
    SkyloomDataManager* s = store();
    return s ? s->getIndexModDay(index) : 0;
}

QDateTime CustomGraphStoreSource::dateOfIndex(int64_t index)
{
    SkyloomDataManager* s = store();
    // Indexes count back from the last sample, so without a valid one there is no date to give.
    return s && s->get_date_of_last_sample().isValid() ? s->getDateFromIndex(index) : QDateTime();
}

int64_t CustomGraphStoreSource::indexOfDate(const QDateTime& date)
{
    SkyloomDataManager* s = store();
    if (!s || !s->get_date_of_last_sample().isValid())
        return -1;
    // Goes by the parts of the local date and time, where the base method counts elapsed seconds.
    return s->minuteIndex().indexOf(LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0));
}

int64_t CustomGraphStoreSource::indexOfDay(const QDate& day)
{
    SkyloomDataManager* s = store();
    if (!s || !s->get_date_of_last_sample().isValid() || !day.isValid())
        return -1;
    // The midnight is put together from the date alone, so no QDateTime has to exist for it.
    LocalTime::Parts midnight;
    midnight.year = day.year();
    midnight.month = day.month();
    midnight.day = day.day();
    return s->minuteIndex().indexOf(midnight);
}

bool CustomGraphStoreSource::clockShows(int64_t index)
{
    SkyloomDataManager* s = store();
    // Indexes inside the remembered plain day are answered without a conversion.
    if (!s || (index >= m_plainNewest && index <= m_plainOldest))
        return true;
    const LocalTime::Parts p = s->partsOfIndex(index);
    const bool shown = m_shown.shows(p);
    // If index 2000 is 10:15, its day runs from 2000 + 615 = 2615 at 00:00 to 2615 - 1439 = 1176
    // at 23:59. A day that is not plain is never remembered, so each of its minutes is tested on
    // its own.
    if (m_shown.dayIsPlain()) {
        // A day's indexes run without a break: a walk converts one index a day.
        m_plainOldest = index + p.hour * 60 + p.minute;
        m_plainNewest = m_plainOldest - 1439;
    }
    return shown;
}

QDateTime CustomGraphStoreSource::dateOfLastSample()
{
    SkyloomDataManager* s = store();
    return s ? s->get_date_of_last_sample() : QDateTime();
}

void CustomGraphStoreSource::initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool useInvalid,
                                                         bool adjustForGraphs)
{
    if (SkyloomDataManager* s = store()) {
        QMutexLocker locker(&s->lock());
        s->initMinMaxOverPeriodInHoursStartIndexUseInvalidAdjustForGraphs(hours, startIndex, useInvalid,
                                                                         adjustForGraphs);
    }
}

// With no store, or with the location check on and location 1 not in use, the low start value
// stays above the high one and the pair goes to UnitsLabels like that. Otherwise both extremes are
// read under one lock, so they belong to the same state of the store.
double CustomGraphStoreSource::bound(int selector, bool upper, bool checkLocation)
{
    double lo = 100000.0;
    double hi = -10000.0;
    SkyloomDataManager* s = store();
    if (s && (!checkLocation || m_location1InUse.load(std::memory_order_relaxed))) {
        QMutexLocker locker(&s->lock());
        lo = s->get_min_item_converted(selector);
        hi = s->get_max_item_converted(selector);
    }
    return upper ? UnitsLabels::upperBound(lo, hi, selector) : UnitsLabels::lowerBound(lo, hi, selector);
}

double CustomGraphStoreSource::get_min_item_converted_for_hw(int selector) { return bound(selector, false, true); }
double CustomGraphStoreSource::get_max_item_converted_for_hw(int selector) { return bound(selector, true, true); }
double CustomGraphStoreSource::get_min_item_converted(int selector) { return bound(selector, false, false); }
double CustomGraphStoreSource::get_max_item_converted(int selector) { return bound(selector, true, false); }

bool CustomGraphStoreSource::twentyFourHour() const
{
    // Reads the copy kept by the settings callback, so a drawing on another thread does not touch
    // the settings.
    return m_twentyFourHour.load(std::memory_order_relaxed);
}

int CustomGraphStoreSource::get_units(int selector)
{
    SkyloomDataManager* s = store();
    return s ? s->get_units(selector) : CustomGraphSource::get_units(selector);
}

StatsManager* CustomGraphStoreSource::statsManager()
{
    return m_stores.stats();
}
