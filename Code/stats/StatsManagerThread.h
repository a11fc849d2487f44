#pragma once
// The hourly statistics cache of location 0: one block per month read from the
// hourly statistics files beside the month data files (slot 0 the current
// month, slot k the month k months earlier), the lookups of an hour, a day and
// a day so far by sample index, the period figures built on them and the
// highest and lowest searches.
//
// Locking: the months form one immutable table. A lookup takes the shared lock
// only to copy the table pointer and reads the blocks without it; `update`
// parses outside the lock and swaps the table under the exclusive lock, so no
// reader ever holds up the sampling cycle and no writer waits for a walk.
#include "store/LocalTime.h"
#include "store/StatsRecords.h"
#include "store/MinMaxRecord.h"
#include "stats/StatsHost.h"

#include <QDateTime>
#include <QFuture>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SettingKey;
class SkyloomDataManager;

namespace StatsSettings {
// A setting kept as text, read as a number; its declared factory value when
// the text is no finite number (0 without one).
double number(const SettingKey& setting);
} // namespace StatsSettings
namespace HourlyStatsCacheFile {
struct Month;
}

// What the cache needs from the rest of the program: the store, and the
// synthetic channels, the rain and snow edits and the user log of the host
// (none: the defaults of StatsHost; not owned, it outlives the cache).
struct StatsEnvironment
{
    SkyloomDataManager* store = nullptr;
    const StatsHost* host = nullptr;
};

class StatsManagerThread
{
public:
    static constexpr int kSlots = 600;
    static constexpr int kHoursPerBlock = 31 * 24;
    static constexpr int kReadLimit = 19999999;

    // Extremes of one item over a day or a month: the value and the minute of
    // the month (hour of the month x 60 + minute) where it was reached, -1 for
    // none. Ties keep the newest.
    struct Extreme
    {
        float hi = 0, lo = 0;
        int32_t hiAt = -1, loAt = -1;
    };
    struct MonthBlock
    {
        int64_t dayCount = 0;  // the day of the last line read
        HourlyStatsItem hours[kHoursPerBlock][StatsItem::kCount];
        // Derived when the block is read: the extremes of items 0-51 per day
        // and for the month, and the totals of items 52-54 per day.
        Extreme dayExtremes[31][52];
        Extreme monthExtremes[52];
        double dayTotals[31][3];
        bool dayHasData[31];
        void summarise();
    };

    StatsManagerThread();
    ~StatsManagerThread();
    StatsManagerThread(const StatsManagerThread&) = delete;
    StatsManagerThread& operator=(const StatsManagerThread&) = delete;

    // Keeps the location and the environment; location 0 loads its months.
    void init(int location, StatsEnvironment environment);
    int which_location() const { return m_location; }
    // Re-reads the current month's hourly statistics file into slot 0.
    void update();
    // Parses the text of an hourly statistics file; none on a parse failure.
    static std::unique_ptr<MonthBlock> readData(const char* bytes, int64_t size);
    static std::unique_ptr<MonthBlock> parseFile(const QString& path);
    // The number of months cached, and the seconds the last load took.
    int cachedMonths() const;
    double lastLoadSeconds() const { return m_loadSeconds; }
    // The longest time (ns) a re-read month kept the lock to swap itself in,
    // and apart from it the longest wait for the lock.
    int64_t longestLockHoldNs() const { return m_longestHoldNs.load(); }
    int64_t longestLockWaitNs() const { return m_longestWaitNs.load(); }

    // --- lookups by sample index (the current local time is taken from the clock)
    bool getHourlyStatsAtIndex(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsAtIndex(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsUpToIndex(int64_t index, DailyStatsRecord* stats) const;
    // The local time of the index's hour at `minutes`, second 0; invalid when
    // the index lies outside the months of the cache's reach.
    QDateTime convertEntryToDate(int64_t index, int minutes) const;
    // The local time of the minute an index stands for, and its inverse: the
    // store's conversion (getDateFromIndex, getIndexFromDate).
    QDateTime dateOfIndex(int64_t index) const;
    int64_t indexOfDate(const QDateTime& date) const;
    // The oldest sample index the cache covers (0 when nothing is cached).
    int64_t oldestCachedIndex() const;

    // --- period statistics (user units unless said otherwise)
    // The totals of the hours (items 52-54) and the quantity each is made of:
    // the rain of the rain counter, the wind run of the wind speed, the
    // sunshine hours of the solar radiation.
    enum class Total { Rain = 0, WindRun = 1, Sunshine = 2 };
    double MinimumDailyTemperatureForIndexConverted(int64_t index) const;
    // The day's rain (edits applied, user units) or sunshine hours; none when
    // the day is not cached or no hour of it holds a reading of the quantity
    // the total is made of (the rain edits can still give such a day rain).
    std::optional<double> dayTotalIfRead(Total which, int64_t index) const;
    // The total of the period in user units (rain with its edits); none when
    // no hour of it holds a reading of the quantity the total is made of (a
    // station without a rain gauge reads no rain counter) and, for rain, the
    // edits give it none either.
    std::optional<double> totalOverPeriodIfRead(Total which, double hours, int64_t startIndex) const;
    // The same over the hours that hold the minutes newer..older (sample
    // indexes, both the period's own); none for older below newer.
    // `fromOlderMinute`: the oldest hour only from the minute `older` on.
    std::optional<double> totalOverRangeIfRead(Total which, int64_t newer, int64_t older,
                                               bool fromOlderMinute = false) const;
    // totalOverPeriodIfRead of the rain, the wind run and the sunshine hours.
    std::optional<double> getTotalPrecipitationOverPeriod(double hours, int64_t startIndex, bool use_invalid) const;
    std::optional<double> getWindRunOverPeriodConverted(double hours, int64_t startIndex, bool use_invalid) const;
    std::optional<double> getTotalSunShineHoursOverPeriod(double hours, int64_t startIndex, bool use_invalid) const;
    // The snow the user entered for the days of the last `hours` hours from
    // `startIndex` (hours x 60 minutes), in user units; 0 when none.
    double getTotalSnowOverPeriod(double hours, int64_t startIndex, bool use_invalid) const;
    // The same for the days of the minutes newer..older (sample indexes).
    double snowOverRange(int64_t newer, int64_t older) const;
    // Whether an hour of the index's day holds a reading of item `item` (0-51).
    bool dayHoldsReading(int64_t index, int item) const;
    // The day's heating or cooling degree days: the mean over the day's hours
    // that hold a temperature of the degrees each lies below (above) the
    // reference; none when no hour of the day holds one.
    std::optional<double> degreeDaysIfRead(int64_t index, bool heating) const;
    // The same, heating and cooling.
    std::optional<double> getHeatingDegreeDaysForDay(int64_t index) const;
    std::optional<double> getCoolingDegreeDaysForDay(int64_t index) const;
    // The local day (00:01) of the newest day with more than 0.5 mm of rain
    // (edits applied) and its rain in user units; invalid when none.
    QDateTime findLastRainDate(double* rain) const;
    // A period of `hours` from a start index holds the start's minute and
    // the hours x 60 - 1 minutes before it: never a minute more.
    AveragesRecord getAverageOverPeriodInHours(int64_t hours, int64_t startIndex, bool use_invalid) const;
    // The same figure for one position of the record only.
    float getAverageOfPositionOverPeriodInHours(int64_t hours, int64_t startIndex, int position) const;
    // The averages of the local day holding `index` from its 00:00 up to
    // `index`: the mean of its readings, from the store's minutes.
    AveragesRecord getDayAveragesUpToIndex(int64_t index) const;
    // The averages of the hours that hold the minutes newer..older (sample
    // indexes, both the period's own): a day's are its own hours'. Each is
    // the mean of the readings those minutes hold (an hour weighs by the
    // readings it holds), the cloud base that of the mean temperature and
    // dew point; over more than kLongestMinuteWalk minutes, the mean of the
    // hours' averages. Missing for a quantity no such minute holds, and for
    // older below newer. `fromOlderMinute`: the minutes newer..older alone.
    AveragesRecord averageOverRange(int64_t newer, int64_t older) const;
    float averageOfPositionOverRange(int64_t newer, int64_t older, int position, bool fromOlderMinute = false) const;
    MinMaxRecord initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool use_invalid, bool convert,
                                             bool adjust_for_graphs) const;
    static void initMinMaxStruct(MinMaxRecord* record);
    static void convertMinMaxStruct(MinMaxRecord* record);
    // Rain (mm) corrected by the edits of the index's day, or of the days from
    // the older index's day to the newer's; snow of that span added to a base.
    double updateWithEditsDailyRain(double rain, int64_t index) const;
    double updateWithEditsDailyRainRange(double rain, int64_t newer, int64_t older) const;
    double updateSnowWithEdits(double base, int64_t newer, int64_t older) const;

    // --- highest and lowest
    struct HiLo
    {
        double value = StatsValue::kNotFound;
        QDateTime date;  // invalid: none
    };
    HiLo findHighestOrLowestOverRange(int64_t newer, int64_t older, int selector, bool highest,
                                      bool fromOlderMinute = false) const;
    // Per minute in the store (codes 24-26): the extreme in stored units and its index.
    double findHighestOrLowestRaw(int64_t newer, int64_t older, int64_t* index, int selector, bool highest) const;
    HiLo getMaxGustDirection(int64_t newer, int64_t older) const;

    // One item (0-51) over whole hours: those from the hour that holds
    // `newer` back to the hour that holds `older`, in stored units. `hours`
    // counts the hours that hold the item (0: the other figures mean nothing)
    // and `hoursWithData` those that hold any data; the average is the mean of
    // the item's hourly averages.
    struct ItemSummary
    {
        int hours = 0;
        int hoursWithData = 0;
        double lowest = 0, highest = 0;
        std::optional<double> average;  // none without an hour's average to take
    };
    ItemSummary summariseItemOverHours(int64_t newer, int64_t older, int item) const;
    // The same over the hour that holds `index`, but only over its minutes
    // from `newest` back to `oldest` (a rolling period's ends): the cache's
    // hour when the hour lies within them, else the store's minutes of the
    // part that does (the average then the mean of their readings).
    ItemSummary summariseHourWithin(int64_t index, int64_t newest, int64_t oldest, int item) const;

private:
    struct Slot
    {
        std::shared_ptr<const MonthBlock> block;  // none: a month without data
        bool present = false;                     // false: not cached (walks end)
    };
    struct Table
    {
        int baseMonths = 0;  // year x 12 + month - 1 of slot 0
        Slot entries[kSlots];
        int depth = 0;       // slots present from 0 on
    };
    // The current local time as the mapping sees it.
    struct Now
    {
        int months = 0;       // year x 12 + month - 1
        int64_t minuteOfMonth = 0;
        // The store's sample index (from the clock's minute without a store).
        LocalTime::MinuteIndex index{1970, 1, 0};
    };
    // A place in the cache: months back from now, minute of that month.
    struct Pos
    {
        int back = 0;
        int64_t minute = 0;
        int hour() const { return int(minute / 60); }
    };
    std::shared_ptr<const Table> table() const;
    // The file that keeps the older months between runs, and its writer.
    QString cacheFilePath() const;
    static void writeCacheFile(const QString& path, const Table& t, int baseMonths,
                               const std::vector<HourlyStatsCacheFile::Month>& noted);
    Now now() const;
    std::optional<Pos> locate(int64_t index, const Now& now) const;
    int64_t indexOf(const Pos& pos, const Now& now) const;
    static int daysBack(const Now& now, int back);
    const MonthBlock* blockAt(const Table& t, const Now& now, int back, bool* present) const;
    QDateTime dateOf(const Now& now, int back, int64_t minute) const;
    // Clamps a newer/older pair into the cached span; false when nothing of it is cached.
    bool span(const Table& t, const Now& now, int64_t newer, int64_t older, Pos* from, Pos* to) const;
    // Visits the hours from `from` back to `to` (both included) that hold data;
    // the visitor answers false to stop.
    template <typename F>
    void walkHours(const Table& t, const Now& now, const Pos& from, const Pos& to, F&& visit) const;
    // None when no hour of the period holds a reading of the quantity the
    // total is made of.
    std::optional<double> totalOverPeriod(int64_t newer, int64_t older, Total which, bool fromOlderMinute) const;
    // The hours at the ends of a period that it holds only in part, taken
    // from the store's minutes: the oldest from the minute `older` up to the
    // hour's last (or up to `newer` in the same hour), the newest from its
    // first minute up to `newer` when the hour holds newer minutes (a period
    // that ends before now). `from` and `to` move to the hours the cache
    // gives whole (`wholeHours`: whether any remain).
    struct PeriodPart
    {
        bool held = false;  // the store gave the minutes' items
        int back = 0;  // the part's month and first minute of it
        int64_t minute = 0;
        HourlyStatsItem items[StatsItem::kCount];
    };
    struct PeriodParts
    {
        PeriodPart parts[2];
        int count = 0;
        bool wholeHours = true;
    };
    // False (and `from`, `to` as they were) when the period takes its end
    // hours whole.
    bool splitEndHours(const Now& now, Pos* from, Pos* to, int64_t newer, int64_t older, PeriodParts* parts) const;
    // The averages of the minutes newer..older from the store's minutes,
    // taken as one span (each the mean of the period's readings); false when
    // the store does not answer or the period is too long to walk.
    bool averageOfMinutes(int64_t newer, int64_t older, bool fromOlderMinute,
                          const std::vector<std::pair<int, int>>& items, int only, double (&sums)[52],
                          int64_t (&counts)[52]) const;
    // The longest period whose averages come from the store's minutes (a
    // month of them); a longer one takes the mean of its hours' averages.
    static constexpr int64_t kLongestMinuteWalk = 31 * 1440;
    // The month block of a sample index, with the table that keeps it alive;
    // `block` is null for a cached month without data.
    struct Held
    {
        std::shared_ptr<const Table> table;
        Now now;
        Pos pos;
        const MonthBlock* block = nullptr;
    };
    // False when the index lies outside the cached months.
    bool hold(int64_t index, Held* held) const;
    bool dayRecord(int64_t index, DailyStatsRecord* stats, bool upToIndex) const;
    // One of the day's totals summed from its hours, without building the
    // whole day record; false when the day is not held. `read` tells whether
    // an hour of it holds a reading of the quantity the total is made of.
    bool dayTotal(int64_t index, Total which, double* total, bool* read) const;
    // The hour item of the quantity a total is made of.
    static int sourceItem(Total which);
    AveragesRecord averageOverPeriod(int64_t newer, int64_t older, int only, bool fromOlderMinute) const;
    // The index of the oldest minute of a period of `hours` back from
    // `newer` (hours x 60 minutes, `newer` the newest of them); -1 for a
    // period without a minute.
    int64_t olderEnd(int64_t newer, double hours) const;
    // The means of sums and counts by position, converted; `only` >= 0:
    // that position's alone.
    AveragesRecord averagesOf(const double (&sums)[52], const int64_t (&counts)[52], int only) const;
    double convertItem(double value, int item) const;

    void load();
    std::shared_ptr<const MonthBlock> readMonth(int year, int month, bool rebuildOnFailure);

    const StatsHost& host() const { return m_env.host ? *m_env.host : StatsHost::none(); }

    int m_location = 0;
    StatsEnvironment m_env;
    mutable QReadWriteLock m_lock;
    std::shared_ptr<const Table> m_table;
    double m_loadSeconds = 0;
    std::atomic<int64_t> m_longestHoldNs{0};
    std::atomic<int64_t> m_longestWaitNs{0};
    QMutex m_swapping;  // one new table at a time (load and update)
    QFuture<void> m_cacheWrite;
    // The degree-day references in degrees C (HdegreeDaysRefTemperature,
    // CdegreeDaysRefTemperature), kept from the settings: lookups run on
    // several threads, so the link refreshes them on the writer's.
    std::atomic<double> m_heatingReference{0}, m_coolingReference{0};
    QMetaObject::Connection m_settingsLink;
};
