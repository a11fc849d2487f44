#pragma once
// The statistics as the controller keeps them: the location-0 hourly
// statistics cache (replaced whole after a month data file was created; an
// old object lives on while a caller still holds it), the statistics manager
// with its query service, the three user lists and their windows, and the
// controller's steps and answers they carry out.
#include <QDateTime>
#include "plugins/PlugInWeatherData.h"
#include <QMutex>
#include <QPointer>

#include <memory>

class DayTypeList;
class DayTypeWindowController;
class RainEditController;
class RainEditList;
class SkyloomController;
class SnowEditController;
class SnowEditList;
class StatsManager;
class StatsHostAdapter;
class StatsListsHostAdapter;
class StatsManagerThread;
struct StatsEnvironment;
struct StatsManagerContext;
class SkyloomDataManager;

class StatsService
{
public:
    explicit StatsService(SkyloomController& controller);
    ~StatsService();
    StatsService(const StatsService&) = delete;
    StatsService& operator=(const StatsService&) = delete;

    // Gives the manager the lists and the host (the store comes with the cache).
    void install();
    // The location-0 cache and the rain edits, once the store exists.
    void makeStatsCache();
    void checkForNewRecord(double temperature, double dewpoint, double windchill, double pressure, double windspeed,
                           double precipitation, int location);
    // The last day with rain (invalid when none) and its rain in user units.
    QDateTime findLastRainDate(double* amount) const;
    // Today's maximum (1), minimum (2) or average (3) of an item of the daily
    // statistics, in user units; false when there is none yet.
    bool todayStatistic(int item, int source, double* value) const;
    // The highest wind speed and average direction of the hour holding a
    // sample index, in user units; false when none.
    bool hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) const;
    // The maximum of one item of the daily statistics of the day holding a
    // sample index, in user units; false when none.
    bool dailyMaximumAtIndex(int64_t index, int item, double* maximum) const;
    // A statistics query of an application plug-in answered by the query
    // service; a search or count that found nothing is not valid.
    static PlugInWeatherContext::StatsAnswer answerPlugInQuery(const StatsManager& manager, int queryType,
                                                               qint64 selector, qint64 olderIndex, qint64 newerIndex);

    // The cache of location 0 (any location asked for), or none.
    std::shared_ptr<const StatsManagerThread> getStatsManagerThread(int location = 0) const;
    // Makes (location 0-2) or replaces the cache object of a location.
    void initStatsManager(int location);
    void reinitStats(int location);
    // Re-reads the current month after a stored sample.
    void update();

    StatsManager& getStatsManager();
    RainEditList& rainEditList() { return *m_rain; }
    SnowEditList& snowEditList() { return *m_snow; }
    DayTypeList& dayTypeList() { return *m_dayTypes; }

    // Rain (mm) of the span between two sample indexes corrected by the rain edits.
    double rainWithEditsByIndex(double rainMM, int64_t olderIndex, int64_t newerIndex) const;

    // The list windows (made on first use) and the application's reaction to
    // a change of any list: the browsers reload and the statistics recompute.
    RainEditController* rainEditController();
    SnowEditController* snowEditController();
    DayTypeWindowController* dayTypeController();
    void launchRainEditController();
    void launchSnowEditController();
    void launchDayTypesEditor();
    void updateRainEdits();

private:
    StatsEnvironment environment() const;
    // The manager's context, with the lists, the host and `store`.
    StatsManagerContext context(SkyloomDataManager* store) const;

    SkyloomController& m_controller;
    mutable QMutex m_cacheLock;
    std::shared_ptr<StatsManagerThread> m_cache[3];
    std::unique_ptr<StatsManager> m_manager;
    std::unique_ptr<RainEditList> m_rain;
    std::unique_ptr<SnowEditList> m_snow;
    std::unique_ptr<DayTypeList> m_dayTypes;
    // What the manager and the caches ask of the controller (after the lists it reads).
    std::unique_ptr<StatsHostAdapter> m_host;
    std::unique_ptr<StatsListsHostAdapter> m_listsHost;
    bool m_rainLoaded = false, m_snowLoaded = false, m_dayTypesLoaded = false;
    std::unique_ptr<RainEditController> m_rainWindow;
    std::unique_ptr<SnowEditController> m_snowWindow;
    std::unique_ptr<DayTypeWindowController> m_dayTypeWindow;
};
