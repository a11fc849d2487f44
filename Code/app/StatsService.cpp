#include "app/StatsService.h"

#include "station/StationPlugInManager.h"

#include "app/SkyloomController.h"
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

StatsService::StatsService(SkyloomController& controller)
    : m_controller(controller), m_manager(std::make_unique<StatsManager>()),
      m_rain(std::make_unique<RainEditList>()), m_snow(std::make_unique<SnowEditList>()),
      m_dayTypes(std::make_unique<DayTypeList>()),
      m_host(std::make_unique<StatsHostAdapter>(controller, *this, *m_rain, *m_snow)),
      m_listsHost(std::make_unique<StatsListsHostAdapter>(controller, *this))
{
    for (StatsEditList* list : {static_cast<StatsEditList*>(m_rain.get()), static_cast<StatsEditList*>(m_snow.get()),
                                static_cast<StatsEditList*>(m_dayTypes.get())})
        list->setHost(m_listsHost.get());
}

StatsService::~StatsService() = default;

StatsEnvironment StatsService::environment() const
{
    StatsEnvironment env;
    env.store = m_controller.get_SLdatamanager(0);
    env.host = m_host.get();
    return env;
}

std::shared_ptr<const StatsManagerThread> StatsService::getStatsManagerThread(int) const
{
    QMutexLocker locker(&m_cacheLock);
    return m_cache[0];
}

void StatsService::initStatsManager(int location)
{
    if (location < 0 || location > 2)
        return;
    auto cache = std::make_shared<StatsManagerThread>();
    cache->init(location, environment());
    QMutexLocker locker(&m_cacheLock);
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
    const auto cache = getStatsManagerThread();
    if (cache)
        return m_rain->updateRainWithEdits(rainMM, cache->dateOfIndex(olderIndex), cache->dateOfIndex(newerIndex));
    return m_rain->updateRainWithEdits(rainMM, SkyloomDataManager::getDateFromIndex(olderIndex),
                                       SkyloomDataManager::getDateFromIndex(newerIndex));
}

// ------------------------------------------------------------------ lists and windows

void StatsService::launchRainEditController()
{
    m_controller.do_log_entry(SkyloomController::localizedText(QStringLiteral("Loading Rain Editor")));
    // Before the store has made the data folder the list waits for it (making
    // the folder here would make a first launch look like an existing one).
    if (!m_rainLoaded && QFileInfo::exists(Paths::dataFolder())) {
        m_rain->initRulesArray();
        m_rainLoaded = true;
    }
    rainEditController();
}

void StatsService::launchSnowEditController()
{
    m_controller.do_log_entry(SkyloomController::localizedText(QStringLiteral("Loading Snow Editor")));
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
    m_controller.redrawTargets().forceRedraw(true, false);
    if (m_rainWindow)
        m_rainWindow->kickBrowser();
    if (m_snowWindow)
        m_snowWindow->kickBrowser();
    if (m_dayTypeWindow)
        m_dayTypeWindow->kickBrowser();
}

// ------------------------------------------------------------------ hooks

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
    a.value = r.value;
    a.time = r.time;
    a.valid = r.valid && r.value != StatsValue::kNotFound;
    return a;
}

void StatsService::install()
{
    StatsManagerContext context;
    SkyloomController* c = &m_controller;
    context.store = nullptr;  // set when the cache is made (the store comes later)
    context.dayTypes = m_dayTypes.get();
    context.snow = m_snow.get();
    context.host = m_host.get();
    m_manager->init(context);

    SkyloomHooks& h = m_controller.hooks();
    if (!h.makeStatsCache)
        h.makeStatsCache = [this, c, context] {
            StatsManagerContext ctx = context;
            ctx.store = c->get_SLdatamanager(0);
            m_manager->init(ctx);
            if (!m_rainLoaded) {
                m_rain->initRulesArray();
                m_rainLoaded = true;
            }
            initStatsManager(0);
        };
    if (!h.checkForNewRecord)
        h.checkForNewRecord = [this](double temperature, double dewpoint, double windchill, double pressure,
                                     double windspeed, double precipitation, int location) {
            m_manager->checkForNewRecord(temperature, dewpoint, windchill, pressure, windspeed, precipitation,
                                         location);
        };
    if (!h.updateStatsCache)
        h.updateStatsCache = [this] { update(); };
    if (!h.reinitStats)
        h.reinitStats = [this](int location) { reinitStats(location); };
    if (!h.updateRainWithEdits)
        h.updateRainWithEdits = [this](double mm, const QDateTime& start, const QDateTime& end) {
            return m_rain->updateRainWithEdits(mm, start, end);
        };
    if (!h.updateSnowWithEdits)
        h.updateSnowWithEdits = [this](double mm, const QDateTime& start, const QDateTime& end) {
            return m_snow->updateSnowWithEdits(mm, start, end);
        };
    if (!h.findLastRainDate)
        h.findLastRainDate = [this](double* amount) {
            const auto cache = getStatsManagerThread();
            return cache ? cache->findLastRainDate(amount) : QDateTime();
        };
    if (!h.todayStatistic)
        h.todayStatistic = [this](int item, int source, double* value) {
            if (item < 0 || item >= StatsItem::kCount)
                return false;
            DailyStatsRecord r;
            if (!m_manager->getDailyStatsAtIndexConverted(0, &r))
                return false;
            const DailyStatsItem& it = r.items[item];
            switch (source) {
            case 1:
                if (it.minute_of_max == -1 && item < StatsItem::kRain)
                    return false;
                *value = it.max;
                return true;
            case 2:
                if (it.minute_of_min == -1)
                    return false;
                *value = it.min;
                return true;
            case 3:
                if (r.items[0].minute_of_max == -1)
                    return false;
                *value = it.average;
                return true;
            default:
                return false;
            }
        };
    if (!h.hourlyWindStats)
        h.hourlyWindStats = [this](int64_t index, double& maxWindspeed, double& averageDirection) {
            DailyStatsRecord r;
            const auto cache = getStatsManagerThread();
            if (!cache || !cache->getHourlyStatsAtIndex(index, &r) || !r.hasData())
                return false;
            m_manager->getHourlyStatsAtIndexConverted(index, &r);
            maxWindspeed = r.items[StatsItem::kWindspeed].max;
            averageDirection = r.items[StatsItem::kWindDirection].average;
            return true;
        };
    if (!h.getDailyStatsAtIndexConverted)
        h.getDailyStatsAtIndexConverted = [this](int64_t index, int item, double* maximum) {
            if (item < 0 || item >= StatsItem::kCount)
                return false;
            DailyStatsRecord r;
            if (!m_manager->getDailyStatsAtIndexConverted(index, &r))
                return false;
            if (item < StatsItem::kRain && r.items[item].minute_of_max == -1)
                return false;
            *maximum = r.items[item].max;
            return true;
        };
    if (!h.launchRainEditController)
        h.launchRainEditController = [this] { launchRainEditController(); };
    if (!h.launchSnowEditController)
        h.launchSnowEditController = [this] { launchSnowEditController(); };
    if (!h.launchDayTypesEditor)
        h.launchDayTypesEditor = [this] { launchDayTypesEditor(); };
}
