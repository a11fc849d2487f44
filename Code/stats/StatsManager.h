#pragma once
// The statistics entry point for the rest of the program: averages and totals
// between two sample indexes, day values, hour and day records in the user's
// units, the highest and lowest searches, the StatsQuery handler and its
// sentence, and the units labels and lock that report builders share.
//
// The query operations keep no state between calls and may run on any thread;
// they reach the hourly statistics cache through `cache()` (the current
// location-0 object, held for the length of one operation) and never hold
// the manager's lock.
#include "stats/StatsRecords.h"

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>

class DayTypeList;
class SkyloomDataManager;
class StatsManagerThread;

struct StatsManagerContext
{
    SkyloomDataManager* store = nullptr;
    // The location-0 hourly statistics cache, or none.
    std::function<std::shared_ptr<const StatsManagerThread>()> cache;
    // The day types (none: every day-type count finds nothing).
    const DayTypeList* dayTypes = nullptr;
    // Synthetic channel n (0-4): valid-from (seconds since 2001, 0 = none) and units type.
    std::function<double(int)> synthValidFrom;
    std::function<int(int)> synthUnitsType;
};

class StatsManager
{
public:
    StatsManager();
    // Keeps the context and refreshes the units labels.
    void init(StatsManagerContext context);
    QRecursiveMutex& lock() { return m_lock; }

    // The seven units labels of the report builders, refreshed from the
    // user's units.
    void refreshUnitsLabels();
    QString temp_units_string, dew_units_string, wind_units_string, wind_direction_string, pressure_units_string,
        precipitation_units_string, windrun_units_string;

    // --- query service
    void findAverageInDateRange(double* value, int location, int64_t selector, int64_t newer, int64_t older) const;
    double findAverageRaw(int64_t newer, int64_t older, int selector) const;
    void findTotalInDateRange(double* value, int location, int64_t code, int64_t newer, int64_t older) const;
    double MinimumDailyTemperatureForIndex(int64_t index) const;
    double PrecipitationDailyForIndex(int64_t index) const;
    double SunshineHoursDailyForIndex(int64_t index) const;
    bool getHourlyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsUpToIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    StatsQueryReply handleQuery(const StatsQuery& query) const;
    QString convertReplyToString(const StatsQueryReply& reply) const;

    // --- highest and lowest (value in user units; date invalid when none)
    void findHighestOrLowest(double* value, QDateTime* date, int location, int selector, bool highest) const;
    void findHighestOrLowestMinus3Hours(double* value, QDateTime* date, int location, int selector,
                                        bool highest) const;
    void findHighestOrLowestThisYear(double* value, QDateTime* date, int location, int selector, bool highest) const;
    void findHighestOrLowestThisYearMinus3Hours(double* value, QDateTime* date, int location, int selector,
                                                bool highest) const;
    void findHighestOrLowestInDateRange(double* value, int64_t* index, int location, int selector, bool highest,
                                        int64_t newer, int64_t older) const;
    void findHighestOrLowestInDateRange(double* value, int64_t* index, int location, int selector, bool highest,
                                        int64_t newer, int64_t older, double* time) const;
    bool enoughDataToAnalyse(int location) const;
    bool enoughDataToAnalyseForRecords(int location) const;

    // --- monthly report helpers
    struct MonthlyExtremes
    {
        double hi_max, hi_min, lo_max, lo_min, hi_average, lo_average, average_average, average_hi, average_lo;
    };
    MonthlyExtremes min_max_array[StatsItem::kCount];
    int64_t monthly_days_count = 0;
    double monthly_norm_temperature[12] = {};
    double monthly_norm_rain[12] = {};
    void initMonthlyStats();
    int64_t getMonthlyStartIndex() const;
    double getMonthlyAvTemperature(int month) const;
    double getMonthlyAvRain(int month) const;

private:
    // Visits the local days from the newer index's day back, one index per day
    // (at the newer index's time of day), while that index lies before `older`;
    // never beyond the cached span.
    template <typename F>
    void forEachDay(const StatsManagerThread& cache, int64_t newer, int64_t older, F&& visit) const;
    int64_t startOfYearIndex() const;
    int64_t dayTypeCount(const StatsManagerThread& cache, int n, int64_t newer, int64_t older) const;

    StatsManagerContext m_context;
    QRecursiveMutex m_lock;
};
