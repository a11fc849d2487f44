#pragma once
// The buckets of the statistics graphs: the current local day, week, month or
// year cut into local hours, days or months, and the lowest, highest and
// average of one quantity in a bucket, read from the hour records of the
// statistics cache.
//
// Sample indexes count the store's minutes back from its latest sample by the
// local wall clock, so a local hour, day or month maps to indexes through the
// cache's own date mapping: the hour missing on the day daylight-saving time
// begins holds no index (its bucket does not exist), and the repeated hour of
// the day it ends is one wall-clock hour (one bucket, never two).
#include "store/MinuteSample.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StatsManager;
class StatsManagerThread;

namespace CustomGraphStatsBuckets {

// The anchored period of a period menu row (0 day, 1 week from Sunday, 2 month, 3 year).
struct Period
{
    int row = -1;                // -1: no period (nothing is drawn)
    QDate first;                 // the local date of its first day
    QDate last;                  // the local date of its last day
    int divisions = 0;           // 24 hours, 7 days, days of the month, 12 months
    int64_t axisMinutes = 0;     // the width of the time axis in wall-clock minutes
};
Period anchoredPeriod(int row, const QDateTime& now);

enum class Size { Hour, Day, Month };

// One bucket: its first and last local wall-clock minute and its place on the
// time axis.
struct Bucket
{
    QDate firstDay;
    int firstMinute = 0;         // minute of the day, 0-1439
    QDate lastDay;
    int lastMinute = 0;
    int64_t offsetMinutes = 0;   // wall-clock minutes from the period's first minute
    int64_t slotMinutes = 0;     // wall-clock minutes the bucket spans on the axis
    QDateTime first() const { return QDateTime(firstDay, QTime(firstMinute / 60, firstMinute % 60)); }
};

// The buckets of `size` that begin in the period no later than the newest
// stored minute `latest` (invalid: none), oldest first. `everyNthHour` thins
// hour buckets to those whose hour of the period is a multiple of it.
std::vector<Bucket> buckets(const Period& period, Size size, const QDateTime& latest, int everyNthHour = 1);

// The statistics of one quantity in one bucket, in the user's units.
struct Figures
{
    bool present = false;        // false: the bucket holds no data of the quantity
    double lowest = 0, highest = 0, average = 0;
};

// Reads bucket figures from the statistics. Holds the statistics cache for
// its own lifetime, so one drawing sees one consistent set of hours.
class Reader
{
public:
    explicit Reader(const StatsManager& manager);
    bool valid() const { return m_cache != nullptr; }
    // The local time of the newest stored minute (invalid: none).
    const QDateTime& latest() const { return m_latest; }
    // The sample index of a local wall-clock minute (0 for the newest minute
    // and later ones).
    int64_t indexOf(const QDate& day, int minuteOfDay) const;
    // The figures of the hours that hold the indexes from `newer` back to `older`.
    Figures figures(int selector, int64_t newer, int64_t older) const;
    // The figures of the hour that holds a sample index; rain total (8) and
    // sunshine hours (50) give the total of the index's day.
    Figures hourFigures(int selector, int64_t index) const;
    // The same, the hour taken only over its minutes from `newest` back to
    // `oldest` (a rolling period's ends): no minute outside them counts.
    Figures hourFiguresWithin(int selector, int64_t index, int64_t newest, int64_t oldest) const;
    // The figures of a bucket. Rain total and sunshine hours come from day
    // totals: an hour takes its day's total, a longer bucket the mean (average)
    // and the largest (highest and lowest) of its days' totals. Days and hours
    // without data, or without a reading of the rain counter or solar
    // radiation, count for nothing.
    Figures figuresOf(int selector, const Bucket& bucket) const;

private:
    std::optional<double> dayTotal(int selector, int64_t index) const;
    bool hasData(int64_t newer, int64_t older) const;

    const StatsManager& m_manager;
    std::shared_ptr<const StatsManagerThread> m_cache;
    QDateTime m_latest;
    // The index of 00:00 of the days asked for (wall-clock minutes of a day
    // follow one another in the store).
    mutable QDate m_day;
    mutable int64_t m_dayIndex = 0;
};

// Rolling periods (graph types 1-3): the minutes between positions for a
// period of `minutes` while the window is resized or not.
int rollingSpacing(int graphType, int64_t minutes, bool resizing);

// One position of a rolling period: `minutesBack` from the scroll position and
// the figures of the local hour that holds its newest minute, of the minutes
// of that hour that lie within the period.
struct Window
{
    int64_t minutesBack = 0;
    Figures figures;
};
// The positions 0, P, 2P ... below `minutes`, back from sample index `scroll`.
// A position where a graph shows nothing (`shown` answers MinuteShown::Nothing)
// has no figures.
std::vector<Window> rollingWindows(const Reader& reader, int selector, int64_t minutes, int64_t scroll, int spacing,
                                   const std::function<MinuteShown(int64_t)>& shown);

// Whether a DataSelector is answered from day totals.
bool isDayTotal(int selector);

// The bars of one bucket: n bars, each `width` wide, the first `lead` points
// into the slot and `gap` points apart. Never narrower than one point nor
// wider than the plot; `count` 0 when nothing fits (the bars are not drawn).
struct BarLayout
{
    int count = 0;
    double width = 0, lead = 0, gap = 0;
};
BarLayout barLayout(double slotWidth, int bars, double plotWidth);

} // namespace CustomGraphStatsBuckets
