/*
 * Keeps the statistics side of the controller: a replaceable hourly cache, one manager, and three
 * user lists with windows made on demand. Setup runs in order: the constructor ties lists and
 * hosts together, install() initialises the manager without a store, and makeStatsCache()
 * initialises it again with one and builds the cache. Readers take a shared pointer to the
 * location-0 cache under a mutex, while a replacement is built outside that mutex and swapped in.
 * Converted figures come from the manager, and rain corrections come from the rain list. The
 * adapter methods at the end forward controller work to this service.
 */
#include "app/StatsService.h"

#include "station/StationPlugInManager.h"

#include "app/ControllerAnswersAdapter.h"
#include "app/MinuteWorkAdapter.h"
#include "app/SkyloomController.h"
#include "app/StartUpStepsAdapter.h"
#include "app/StatsHostAdapter.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include "plugins/AppPlugInManager.h"
#include "stats/StatsListWindows.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SyntheticChannelManager.h"
#include "weather/Units.h"

#include <cmath>

// The initialisation order follows the member declarations, so the lists exist before the host
// adapters that take references to them, and are destroyed after them. Both adapters receive *this
// while the windows and loaded flags are still uninitialised, so their constructors must not call
// back into the service.
StatsService::StatsService(SkyloomController& controller)
    : m_controller(controller), m_manager(std::make_unique<StatsManager>()),
      m_rain(std::make_unique<RainEditList>()), m_snow(std::make_unique<SnowEditList>()),
      m_dayTypes(std::make_unique<DayTypeList>()),
      m_host(std::make_unique<StatsHostAdapter>(controller, *this, *m_rain, *m_snow)),
      m_listsHost(std::make_unique<StatsListsHostAdapter>(controller, *this))
{
    // The casts give the braced list one element type; without them three different pointer types
    // could not form it.
    for (StatsEditList* list : {static_cast<StatsEditList*>(m_rain.get()), static_cast<StatsEditList*>(m_snow.get()),
                                static_cast<StatsEditList*>(m_dayTypes.get())})
        list->setHost(m_listsHost.get());
}

// Defined here because the header only forward-declares the owned classes, and unique_ptr needs
// the complete types to delete them.
StatsService::~StatsService() = default;

StatsEnvironment StatsService::environment() const
{
    // Built anew for each cache, so the store is looked up at that moment and not remembered from
    // an earlier one.
    StatsEnvironment env;
    env.store = m_controller.get_SLdatamanager(0);
    env.host = m_host.get();
    return env;
}

std::shared_ptr<const StatsManagerThread> StatsService::getStatsManagerThread(int) const
{
    // The lock covers copying the pointer, not the work done with the object afterwards. The copy
    // keeps the caller's cache alive even if initStatsManager() replaces it meanwhile; it is null
    // until a cache has been made.
    QMutexLocker locker(&m_cacheLock);
    return m_cache[0];
}

void StatsService::initStatsManager(int location)
{
    // m_cache has three slots, so locations such as -1 or 3 are ignored without an error.
    if (location < 0 || location > 2)
        return;
    // The new object is filled before the lock is taken. Readers go on getting the old cache
    // meanwhile, and init() may reach getStatsManagerThread() through the host without deadlocking
    // on this non-recursive mutex.
    auto cache = std::make_shared<StatsManagerThread>();
    cache->init(location, environment());
    QMutexLocker locker(&m_cacheLock);
    // If nobody else holds the previous object, it is destroyed by this assignment with the lock
    // held, so its destructor must not ask the service for the cache.
    m_cache[location] = std::move(cache);
}

void StatsService::reinitStats(int location)
{
    // Callers that still hold the old object finish with it; it goes with the
    // last of them.
    initStatsManager(location);
}

void StatsService::update()
{
    // The pointer is copied out and the lock released before the update, so readers fetching the
    // cache do not wait for it. An object replaced in the meantime still lives until its update
    // ends.
    std::shared_ptr<StatsManagerThread> cache;
    {
        QMutexLocker locker(&m_cacheLock);
        cache = m_cache[0];
    }
    if (cache)
        cache->update();
}

StatsManager& StatsService::getStatsManager()
{
    return *m_manager;
}

double StatsService::rainWithEditsByIndex(double rainMM, int64_t olderIndex, int64_t newerIndex) const
{
    // The edits are keyed by dates, so both indexes must first become dates. The cache does this
    // when there is one, otherwise the store; with neither, the rain comes back uncorrected.
    const auto cache = getStatsManagerThread();
    if (cache)
        return m_rain->updateRainWithEdits(rainMM, cache->dateOfIndex(olderIndex), cache->dateOfIndex(newerIndex));
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    if (!store)
        return rainMM;
    return m_rain->updateRainWithEdits(rainMM, store->getDateFromIndex(olderIndex),
                                       store->getDateFromIndex(newerIndex));
}

// ------------------------------------------------------------------ lists and windows

void StatsService::launchRainEditController()
{
    m_controller.do_log_entry(SkyloomController::localizedText(QStringLiteral("Loading Rain Editor")));
    // Before the store has made the data folder the list waits for it (making
    // the folder here would make a first launch look like an existing one).
    if (!m_rainLoaded && QFileInfo::exists(Paths::dataFolder())) {
        // The flag is set only after a load, so a launch without the data folder leaves it false
        // and a later launch or makeStatsCache() loads the list.
        m_rain->initRulesArray();
        m_rainLoaded = true;
    }
    // The window is made even if the list has not been loaded yet.
    rainEditController();
}

void StatsService::launchSnowEditController()
{
    m_controller.do_log_entry(SkyloomController::localizedText(QStringLiteral("Loading Snow Editor")));
    // The list is read once per run, on the first launch; later launches reuse what is in memory.
    // In this class nothing else loads it, as makeStatsCache() loads only the rain edits.
    if (!m_snowLoaded) {
        m_snow->initRulesArray();
        m_snowLoaded = true;
    }
    snowEditController();
}

void StatsService::launchDayTypesEditor()
{
    m_controller.do_log_entry(SkyloomController::localizedText(QStringLiteral("Loading Daily Types Editor")));
    if (!m_dayTypesLoaded) {
        m_dayTypes->initRulesArray();
        m_dayTypesLoaded = true;
    }
    dayTypeController();
}

RainEditController* StatsService::rainEditController()
{
    // The service keeps ownership: callers get a plain pointer that is valid for the service's
    // life, and repeated calls return the same window.
    if (!m_rainWindow)
        m_rainWindow = std::make_unique<RainEditController>(*m_rain, *m_listsHost);
    return m_rainWindow.get();
}

SnowEditController* StatsService::snowEditController()
{
    if (!m_snowWindow)
        m_snowWindow = std::make_unique<SnowEditController>(*m_snow, *m_listsHost);
    return m_snowWindow.get();
}

DayTypeWindowController* StatsService::dayTypeController()
{
    if (!m_dayTypeWindow)
        m_dayTypeWindow = std::make_unique<DayTypeWindowController>(*m_dayTypes, *m_listsHost);
    return m_dayTypeWindow.get();
}

void StatsService::updateRainEdits()
{
    // The window members are tested directly here, because the accessors would create any window
    // that has not been opened yet.
    m_controller.redrawTargets().forceRedraw(true, false);
    if (m_rainWindow)
        m_rainWindow->kickBrowser();
    if (m_snowWindow)
        m_snowWindow->kickBrowser();
    if (m_dayTypeWindow)
        m_dayTypeWindow->kickBrowser();
}

// ------------------------------------------------------------------ steps and answers

PlugInWeatherContext::StatsAnswer StatsService::answerPlugInQuery(const StatsManager& manager, int queryType,
                                                                  qint64 selector, qint64 olderIndex,
                                                                  qint64 newerIndex)
{
    StatsQuery q;
    q.query_type = queryType;
    q.data_selector = selector;
    q.older_index = olderIndex;
    q.newer_index = newerIndex;
    const StatsQueryReply r = manager.handleQuery(q);
    PlugInWeatherContext::StatsAnswer a;
    // The value and time are copied even when the answer is not valid, so a caller must test valid
    // first. A reply marked valid with value -10000 leaves here as -10000 with valid false.
    a.value = r.value;
    a.time = r.time;
    // A figure over no reading (-1000000 for searches and counts, -10000 for
    // averages and totals) is no value.
    a.valid = r.valid && r.value != StatsValue::kNotFound && r.value != StatsValue::kMissing;
    return a;
}

StatsManagerContext StatsService::context(SkyloomDataManager* store) const
{
    // The pointers are borrowed from this service, which must outlive the manager's use of them.
    // The rain list is not among them; it reaches the statistics through the host adapter.
    StatsManagerContext context;
    context.store = store;
    context.dayTypes = m_dayTypes.get();
    context.snow = m_snow.get();
    context.host = m_host.get();
    return context;
}

// The store comes later: it is set when the cache is made.
void StatsService::install()
{
    m_manager->init(context(nullptr));
}

void StatsService::makeStatsCache()
{
    // This second init replaces the null store given by install().
    m_manager->init(context(m_controller.get_SLdatamanager(0)));
    // The rain edits are loaded before the cache is built, because the host handed to that cache
    // refers to this list. The step is skipped if the rain editor was launched earlier and loaded
    // it.
    if (!m_rainLoaded) {
        m_rain->initRulesArray();
        m_rainLoaded = true;
    }
    initStatsManager(0);
}

void StatsService::checkForNewRecord(double temperature, double dewpoint, double windchill, double pressure,
                                     double windspeed, double precipitation, int location)
{
    m_manager->checkForNewRecord(temperature, dewpoint, windchill, pressure, windspeed, precipitation, location);
}

QDateTime StatsService::findLastRainDate(double* amount) const
{
    const auto cache = getStatsManagerThread();
    // Without a cache the date is invalid and *amount is left unwritten.
    return cache ? cache->findLastRainDate(amount) : QDateTime();
}

bool StatsService::todayStatistic(int item, int source, double* value) const
{
    if (item < 0 || item >= StatsItem::kCount)
        return false;
    // Index 0 lies on an earlier day until today's first minute is stored.
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    DailyStatsRecord r;
    // The tests run left to right: a store must exist, today must have a stored sample, and only
    // then is the record at index 0 taken as today's.
    if (!store || store->getStartIndexOfToday() < 0 || !m_manager->getDailyStatsAtIndexConverted(0, &r))
        return false;
    const DailyStatsItem& it = r.items[item];
    switch (source) {
    case 1:
        // Items below kRain count as present when their maximum has a minute; from kRain on, the
        // whole record must hold data instead. With data in the record and minute_of_max at -1, an
        // item from kRain on still gives its maximum, while an earlier item gives false.
        if (item < StatsItem::kRain ? it.minute_of_max == -1 : !r.hasData())
            return false;
        *value = it.max;
        return true;
    case 2:
        // The minimum is judged by its own minute for every item, including those from kRain on.
        if (it.minute_of_min == -1)
            return false;
        *value = it.min;
        return true;
    case 3:
        // The average has no minute of its own, so it uses the same test as the maximum.
        if (item < StatsItem::kRain ? it.minute_of_max == -1 : !r.hasData())
            return false;
        *value = it.average;
        return true;
    default: return false;
    }
}

bool StatsService::hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) const
{
    DailyStatsRecord r;
    const auto cache = getStatsManagerThread();
    // The cache's record serves only to decide whether the hour holds data; its figures are not
    // handed out. The outputs stay untouched when this fails.
    if (!cache || !cache->getHourlyStatsAtIndex(index, &r) || !r.hasData())
        return false;
    // The same record is filled again, now by the manager with converted figures, and the results
    // are read from that.
    m_manager->getHourlyStatsAtIndexConverted(index, &r);
    maxWindspeed = r.items[StatsItem::kWindspeed].max;
    averageDirection = r.items[StatsItem::kWindDirection].average;
    return true;
}

bool StatsService::dailyMaximumAtIndex(int64_t index, int item, double* maximum) const
{
    if (item < 0 || item >= StatsItem::kCount)
        return false;
    DailyStatsRecord r;
    if (!m_manager->getDailyStatsAtIndexConverted(index, &r))
        return false;
    // A minute of -1 rejects only items below kRain; from kRain on the maximum is passed on
    // whatever its minute says.
    if (item < StatsItem::kRain && r.items[item].minute_of_max == -1)
        return false;
    *maximum = r.items[item].max;
    return true;
}

// ---------------------------------------------------------------------------
// What the controller's steps and answers take from the statistics

void StartUpStepsAdapter::makeStatsCache()
{
    // Like the other forwards below, this uses statsService() without a null test, so the
    // controller must have its service before the step runs.
    m_c.statsService()->makeStatsCache();
}
void StartUpStepsAdapter::launchRainEditController()
{
    m_c.statsService()->launchRainEditController();
}
void StartUpStepsAdapter::launchSnowEditController()
{
    m_c.statsService()->launchSnowEditController();
}
void StartUpStepsAdapter::launchDayTypesEditor()
{
    m_c.statsService()->launchDayTypesEditor();
}

void MinuteWorkAdapter::checkForNewRecord(double temperature, double dewpoint, double windchill, double pressure,
                                          double windspeed, double precipitation, int location)
{
    m_c.statsService()->checkForNewRecord(temperature, dewpoint, windchill, pressure, windspeed, precipitation,
                                          location);
}

void MinuteWorkAdapter::updateStatsCache()
{
    m_c.statsService()->update();
}
void MinuteWorkAdapter::reinitStats(int location)
{
    // Builds a new cache object, where updateStatsCache() above refreshes the existing one in
    // place.
    m_c.statsService()->reinitStats(location);
}

double ControllerAnswersAdapter::updateRainWithEdits(double rainMM, const QDateTime& start, const QDateTime& end)
{
    // Goes straight to the list with dates, so neither the cache nor the store is needed, unlike
    // rainWithEditsByIndex().
    return m_c.statsService()->rainEditList().updateRainWithEdits(rainMM, start, end);
}

double ControllerAnswersAdapter::updateSnowWithEdits(double snow, const QDateTime& start, const QDateTime& end)
{
    return m_c.statsService()->snowEditList().updateSnowWithEdits(snow, start, end);
}

QDateTime ControllerAnswersAdapter::findLastRainDate(double* amount)
{
    return m_c.statsService()->findLastRainDate(amount);
}

bool ControllerAnswersAdapter::todayStatistic(int statsItem, int dataSource, double* value)
{
    return m_c.statsService()->todayStatistic(statsItem, dataSource, value);
}

bool ControllerAnswersAdapter::hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection)
{
    return m_c.statsService()->hourlyWindStats(index, maxWindspeed, averageDirection);
}

bool ControllerAnswersAdapter::getDailyStatsAtIndexConverted(int64_t index, int item, double* maximum)
{
    // Despite its name this yields one item's maximum, not the whole daily record.
    return m_c.statsService()->dailyMaximumAtIndex(index, item, maximum);
}
