// The table reports of the statistics manager: today hour by hour, the month
// so far in two parts and in one wide table, and the recent statistics
// (28 days, 7 days, 24 hours and today side by side).
//
// Every builder takes the report lock, keeps its intermediate figures in the
// manager's report fields and writes through a StatsReportText, so the same
// code gives the window's rich text and the web tags' plain text. A figure
// that has no data (an entry no period fed, a mean over no period) is written
// as the empty-value text.
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {

using Numbers = StatsReportText::Numbers;
// Stands for a figure with no data. NaN carries through sums and divisions, and ordering
// comparisons with it are false, so code that must notice it uses std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Rounds to the nearest millisecond; truncation would turn a double just under a whole millisecond
// into the one before.
QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// Tab stops in points: the first at `first` inches, each next one a further
// width (inches) on.
QList<double> stopsFrom(double first, std::initializer_list<double> widths)
{
    QList<double> points;
    // The first stop is absolute and the widths add up from it: 0.8 inch followed by widths of 0.8
    // and 0.6 gives 57.6, 115.2 and 158.4 points.
    double at = first * 72.0;
    points.append(at);
    for (double w : widths) {
        at += w * 72.0;
        points.append(at);
    }
    return points;
}

// These stops are written directly in points, unlike those of the month tables, which are worked
// out from inches.
const QList<double>& dailyStops()
{
    static const QList<double> stops = {50.4,   122.4,  172.8,  237.6,  288.0,  352.8,  410.4,
                                        475.2,  525.6,  583.2,  626.4,  698.4,  763.2,  828.0,
                                        878.4,  928.8,  993.6,  1044.0, 1108.8, 1159.2, 1224.0,
                                        1288.8, 1353.6, 1404.0, 1468.8, 1519.2, 1569.6, 1620.0};
    return stops;
}

const QList<double>& month1Stops()
{
    static const QList<double> stops = stopsFrom(0.8, {0.8, 0.6, 0.6, 0.8, 0.6, 0.6, 0.8, 0.7, 0.7, 0.8, 0.6, 0.6,
                                                       0.7, 0.5, 0.5, 0.9, 0.7, 0.7, 0.9, 0.6, 0.6, 0.9, 0.6});
    return stops;
}

// Twenty stops for the twenty tabs of a day's row in the rain, wind and sun table: two after the
// day number, then one before each further column. A new column in that row needs a width here as
// well.
const QList<double>& month2Stops()
{
    static const QList<double> stops = stopsFrom(
        0.8, {0.8, 0.8, 0.7, 0.7, 0.7, 0.8, 0.6, 0.6, 0.8, 0.6, 0.6, 0.8, 0.8, 0.8, 0.5, 0.5, 0.8, 0.5, 0.5});
    return stops;
}

// The widths follow the order in which dayOfMonthStats3 joins its pieces: the temperature cells,
// the rain rate, then the rain and wind cells. Moving a column there means moving its width here.
const QList<double>& month3Stops()
{
    static const QList<double> stops =
        stopsFrom(0.9, {0.8, 0.6, 0.6, 0.8, 0.6, 0.6, 0.8, 0.7, 0.7, 0.8, 0.6, 0.6, 0.7,
                        0.5, 0.5, 0.9, 0.85, 0.85, 0.8, 0.6, 0.6, 0.6, 0.8, 0.8, 0.6, 0.6,
                        0.8, 0.6, 0.6, 0.8, 0.8, 0.8, 0.6, 0.6, 0.8, 0.6, 0.6, 0.6});
    return stops;
}

// A record whose every item has no data.
void markMissing(DailyStatsRecord* r)
{
    // -10000 lies below the -100 and -200 limits the cell builders test, so the columns come out
    // as dashes. The -1 is what the checks of minute_of_max take as never read.
    for (DailyStatsItem& it : r->items)
        it = DailyStatsItem{-10000.0f, -10000.0f, -10000.0f, -1, -1};
}

// A heat index average outside +-1000 is replaced by the mid-point of the
// day's maximum and minimum.
double correctedHeatIndexAverage(const DailyStatsItem& it)
{
    // An average of 5000 with a maximum of 90 and a minimum of 70 becomes 80. In a record marked
    // missing the mid-point is -10000 again, which does no harm because the callers test the
    // maximum before they use the average.
    double a = it.average;
    if (a > 1000)
        a = (double(it.max) + it.min) / 2;
    if (a < -1000)
        a = (double(it.max) + it.min) / 2;
    return a;
}

// Rows are built as plain strings and appended whole by the report methods, so the number style
// has to be passed in.
QString cellText(Numbers n, const QString& format, const QVariantList& args) { return StatsReportText::fill(format, args, n); }

} // namespace

// ------------------------------------------------------------------ shared pieces

StatsManager::MonthlyExtremes StatsManager::shownEntry(int item) const
{
    // Works on a copy, so the entry in min_max_array keeps its reset values, which shownTotal
    // tests later.
    MonthlyExtremes e = min_max_array[item];
    // An entry no period fed still holds its reset values: nothing to show.
    if (!(e.hi_max > -10000) && !(e.hi_min < 10000))
        e = MonthlyExtremes{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    return e;
}

// Turns the sums gathered while the rows were built into means. It must run once, after the last
// row and before the summary rows: a second call would divide again. The divisor is the number of
// rows the report counted as valid, the same for every entry. The highs and lows are left as they
// are.
void StatsManager::averageMonthlyStats()
{
    const double count = double(monthly_days_count);
    for (MonthlyExtremes& m : min_max_array) {
        m.hi_average /= count;
        m.lo_average /= count;
        m.average_average /= count;
    }
    // A sum of 0 can come from real bearings of 0 or from no bearing at all; m_directionsShown
    // tells the two apart.
    monthly_av_wind_direction = m_directionsShown ? monthly_av_wind_direction / count : kNone;
}

// Finds the store's index for a local date and time. Without a store the result is -1, and callers
// treat any negative index as no data.
int64_t StatsManager::indexOfLocal(int64_t year, int64_t month, int64_t day, int hour, int minute, int second) const
{
    SkyloomDataManager* store = m_context.store;
    if (!store)
        return -1;
    return store->getIndexFromDate(fromSeconds(LocalTime::join(int(year), int(month), int(day), hour, minute, second)));
}

// Fetches a day's record by way of local noon, which lies well inside the day and clear of its
// midnight edges. On failure the record is marked missing instead of being left half filled, so
// callers may ignore the result and simply format it.
bool StatsManager::dayRecordAt(int64_t day, int64_t month, int64_t year, DailyStatsRecord* r, int64_t* index) const
{
    *index = indexOfLocal(year, month, day, 12, 0, 0);
    // When the index is found but the record cannot be read, *index stays non-negative although
    // the result is false. Users of the index therefore have to look at the record too.
    if (*index < 0 || !getDailyStatsAtIndexConverted(*index, r)) {
        markMissing(r);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ daily report

QString StatsManager::hourOfDayStats3(int64_t hour, int64_t day, int64_t month, int64_t year, bool* valid,
                                      Numbers n)
{
    *valid = true;
    QString row;
    DailyStatsRecord r;
    // Asks for one second past the hour, so the moment looked up lies inside the hour and not on
    // its boundary.
    const int64_t index = indexOfLocal(year, month, day, int(hour), 0, 1);
    if (index < 0)
        markMissing(&r);
    else
        getHourlyStatsAtIndexConverted(index, &r);
    // An hour without any data still holds zero totals of rain and wind run;
    // they are no figures.
    bool hourHasData = false;
    // One item with a recorded minute is enough to make the hour count, so the scan stops at the
    // first.
    for (int j = 0; j < StatsItem::kSynthetic5 + 1 && !hourHasData; ++j)
        hourHasData = r.items[j].minute_of_max != -1;
    if (!hourHasData)
        markMissing(&r);
    // Pressure in inHg and rain in inches get two decimals instead of one, since their steps are
    // much smaller than those of the metric units.
    const bool inHg = Units::get_units(kSelPressure) == 1;
    const bool inches = Units::get_units(kSelRainRate) == 1;
    const auto& it = r.items;
    auto feed = [&](int item, double average) { processMonthlyHighLow(it[item].max, it[item].min, average, item); };
    // Writes a maximum and minimum cell and feeds the same figures to the summary entries. A
    // missing item gets its two dashes, which keep the later columns in place, and feeds nothing,
    // so it cannot distort the highs and lows.
    auto pair = [&](int item, double limit, const char* present) {
        if (it[item].max < limit) {
            row += cellText(n, QStringLiteral("\t-\t-"), {});
            return;
        }
        feed(item, it[item].average);
        row += cellText(n, QString::fromLatin1(present), {double(it[item].max), double(it[item].min)});
    };

    // Only the temperature decides whether the hour is valid. The other columns are still written
    // and fed when it is missing, but the hour is not counted in the divisor of the means.
    if (it[StatsItem::kTemperature].max < -200) {
        row += cellText(n, QStringLiteral("%i\t\t-\t-"), {qint64(hour)});
        *valid = false;
    } else {
        feed(StatsItem::kTemperature, it[StatsItem::kTemperature].average);
        row += cellText(n, QStringLiteral("%i\t\t%.1f\t%.1f"),
                   {qint64(hour), double(it[StatsItem::kTemperature].max), double(it[StatsItem::kTemperature].min)});
    }
    if (it[StatsItem::kHeatIndex].max < -200) {
        row += cellText(n, QStringLiteral("\t-\t-"), {});
    } else {
        const DailyStatsItem& h = it[StatsItem::kHeatIndex];
        // The same correction as correctedHeatIndexAverage makes for the month tables. The average
        // has no column here, but it still goes into the summary entry.
        const double average = h.average > 1000 || h.average < -1000 ? (double(h.max) + h.min) / 2 : h.average;
        feed(StatsItem::kHeatIndex, average);
        row += cellText(n, QStringLiteral("\t%.1f\t%.1f"), {double(h.max), double(h.min)});
    }
    pair(StatsItem::kWindchill, -200, "\t%.1f\t%.1f");
    pair(StatsItem::kDewpoint, -200, "\t%.1f\t%.1f");
    pair(StatsItem::kHumidity, -100, "\t%.0f\t%.0f");
    pair(StatsItem::kPressure, -200, inHg ? "\t%.2f\t%.2f" : "\t%.1f\t%.1f");
    pair(StatsItem::kRainRate, -100, inches ? "\t%.2f\t%.2f" : "\t%.1f\t%.1f");
    // The hour's rain and wind run are figures only where the hour read the
    // rain counter and the wind speed.
    if (it[StatsItem::kRain].max < -100 || it[StatsItem::kRainCounter].minute_of_max == -1) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        // An hour's rain total is held in max. It is added up here for the Daily Total row, while
        // feed keeps the highs, lows and means.
        daily_rain += it[StatsItem::kRain].max;
        feed(StatsItem::kRain, it[StatsItem::kRain].average);
        row += cellText(n, inches ? QStringLiteral("\t%.2f") : QStringLiteral("\t%.1f"), {double(it[StatsItem::kRain].max)});
    }
    pair(StatsItem::kWindspeed, -100, "\t%.0f\t%.0f");
    pair(StatsItem::kGust, -100, "\t%.0f\t%.0f");
    const double direction = it[StatsItem::kWindDirection].average;
    // The NaN test is needed as well, because NaN < -100 is false and one NaN would spoil the
    // whole sum.
    if (direction < -100 || std::isnan(direction)) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        monthly_av_wind_direction += direction;
        ++m_directionsShown;
        row += cellText(n, QStringLiteral("\t%.0f"), {direction});
    }
    // Without a wind speed reading the run would be a zero that nobody measured, so it is shown as
    // missing.
    if (it[StatsItem::kWindRun].max < -100 || it[StatsItem::kWindspeed].minute_of_max == -1) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        daily_windrun += it[StatsItem::kWindRun].max;
        feed(StatsItem::kWindRun, it[StatsItem::kWindRun].average);
        row += cellText(n, QStringLiteral("\t%.1f"), {double(it[StatsItem::kWindRun].max)});
    }
    pair(StatsItem::kSolar, -100, "\t%.0f\t%.0f");
    pair(StatsItem::kUV, -100, "\t%.1f\t%.1f");
    row += QLatin1Char('\n');
    return row;
}

// Writes one row for each hour of today so far, then the high, low, average and total rows. The
// order is fixed: reset the accumulators, build the rows that feed them, turn the sums into means,
// and only then read the entries. The figures are fields of the manager, so the lock is held
// throughout.
void StatsManager::doDayString3(StatsReportText& target)
{
    QMutexLocker locker(&m_lock);
    done_first_year_offset = false;
    target.setBodyFont(reportFont());
    const Numbers n = target.numbers();
    const bool inHg = Units::get_units(kSelPressure) == 1;
    target.appendLiteral(QStringLiteral("DailyReport1"));

    const LocalTime::Parts today = LocalTime::split(Clock::current().now());
    // The day table shares the month reports' accumulators, so whatever an earlier report left in
    // them has to be cleared first.
    initMonthlyStats();
    monthly_av_wind_direction = daily_windrun = daily_rain = 0;
    m_directionsShown = 0;
    // The current hour is included although it is not over: at 14:30 the rows run from 0 to 14,
    // fifteen in all.
    for (int h = 0; h <= today.hour; ++h) {
        bool valid = false;
        target.append(hourOfDayStats3(h, today.day, today.month, today.year, &valid, n));
        // In this report monthly_days_count counts hours, not days.
        if (valid)
            ++monthly_days_count;
    }
    averageMonthlyStats();

    const bool inches = Units::get_units(kSelRainRate) == 1;
    const QString pressurePair = inHg ? QStringLiteral("\t%.2f\t%.2f") : QStringLiteral("\t%.1f\t%.1f");
    const QString rainTriple = inches ? QStringLiteral("\t%.2f\t%.2f\t%.2f") : QStringLiteral("\t%.1f\t%.1f\t%.1f");
    using E = MonthlyExtremes;
    // The three summary rows have the same columns and differ only in the fields they read. Each
    // row names its pair of fields through member pointers, so one loop body serves them all.
    struct Row
    {
        const char* label;
        double E::*hi;
        double E::*lo;
    };
    const Row rows[] = {{"\nDaily High  \t%.1f\t%.1f\t%.1f\t%.1f", &E::hi_max, &E::lo_max},
                        {"\nDaily Low   \t%.1f\t%.1f\t%.1f\t%.1f", &E::hi_min, &E::lo_min},
                        {"\nDaily Average\t%.1f\t%.1f\t%.1f\t%.1f", &E::hi_average, &E::lo_average}};
    for (const Row& row : rows) {
        // Both lookups go through shownEntry, so an item that no hour fed gives empty values and
        // not its reset values.
        auto hi = [&](int item) { return shownEntry(item).*row.hi; };
        auto lo = [&](int item) { return shownEntry(item).*row.lo; };
        target.add(QString::fromLatin1(row.label), hi(StatsItem::kTemperature), lo(StatsItem::kTemperature),
                   hi(StatsItem::kHeatIndex), lo(StatsItem::kHeatIndex));
        target.add(QStringLiteral("\t%.1f\t%.1f"), hi(StatsItem::kWindchill), lo(StatsItem::kWindchill));
        target.add(QStringLiteral("\t%.1f\t%.1f"), hi(StatsItem::kDewpoint), lo(StatsItem::kDewpoint));
        target.add(QStringLiteral("\t%.0f\t%.0f"), hi(StatsItem::kHumidity), lo(StatsItem::kHumidity));
        target.add(pressurePair, hi(StatsItem::kPressure), lo(StatsItem::kPressure));
        // Rain has a single column, so only the hi field joins the two rain rate figures.
        target.add(rainTriple, hi(StatsItem::kRainRate), lo(StatsItem::kRainRate), hi(StatsItem::kRain));
        target.add(QStringLiteral("\t%.0f\t%.0f"), hi(StatsItem::kWindspeed), lo(StatsItem::kWindspeed));
        target.add(QStringLiteral("\t%.0f\t%.0f"), hi(StatsItem::kGust), lo(StatsItem::kGust));
        // The pointer identifies the average row, the only one with a wind direction; a highest or
        // lowest bearing has no meaning.
        if (row.hi == &E::hi_average)
            target.add(QStringLiteral("\t%.0f"), monthly_av_wind_direction);
        else
            target.add(QStringLiteral("\t-"));
        target.add(QStringLiteral("\t%.1f"), hi(StatsItem::kWindRun));
        target.add(QStringLiteral("\t%.0f\t%.0f"), hi(StatsItem::kSolar), lo(StatsItem::kSolar));
        target.add(QStringLiteral("\t%.1f\t%.1f"), hi(StatsItem::kUV), lo(StatsItem::kUV));
    }
    // Totals of the cells shown; none shown: nothing to total.
    // Fifteen tabs put the rain total under the hourly rain, six more the
    // wind run total under the hourly wind run.
    static const QString total2 = QStringLiteral("\nDaily Total  ") + QString(15, QLatin1Char('\t'))
                                  + QStringLiteral("%.2f") + QString(6, QLatin1Char('\t')) + QStringLiteral("%.1f");
    static const QString total1 = QStringLiteral("\nDaily Total  ") + QString(15, QLatin1Char('\t'))
                                  + QStringLiteral("%.1f") + QString(6, QLatin1Char('\t')) + QStringLiteral("%.1f");
    // In an hour row the rain follows the sixteenth tab, because the hour number is followed by
    // two. The summary labels are followed by one, which makes it fifteen here. Speed, gust,
    // direction and run then take the six tabs to the next total.
    target.add(inches ? total2 : total1, shownTotal(daily_rain, StatsItem::kRain),
               shownTotal(daily_windrun, StatsItem::kWindRun));
    target.append(QStringLiteral("\n"));
    target.setRightTabStops(dailyStops());
}

// ------------------------------------------------------------------ monthly report: temperature, humidity and pressure

QString StatsManager::dayOfMonthStats1(int64_t day, int64_t month, int64_t year, bool* valid, Numbers n)
{
    // The result of dayRecordAt is not needed: a day without a record arrives marked missing and
    // becomes a row of dashes with valid set to false.
    DailyStatsRecord r;
    int64_t index = -1;
    dayRecordAt(day, month, year, &r, &index);
    return temperatureCells(r, day, valid, n) + QLatin1Char('\n');
}

// Builds the temperature, heat index, windchill, dewpoint, humidity and pressure cells of a day
// and feeds their figures to the month's entries. The row is returned without a line end, because
// dayOfMonthStats3 goes on with more columns after it.
QString StatsManager::temperatureCells(const DailyStatsRecord& r, int64_t day, bool* valid, Numbers n)
{
    *valid = true;
    QString row;
    const bool inHg = Units::get_units(kSelPressure) == 1;
    const auto& it = r.items;
    // Corrected up front, so that the average shown and the one fed to the month's entries are the
    // same number.
    const double heatIndexAverage = correctedHeatIndexAverage(it[StatsItem::kHeatIndex]);
    // Writes maximum, minimum and average, or three dashes. The average is passed separately
    // because the heat index uses its corrected value and not the one in the record.
    auto triple = [&](int item, double limit, const QString& present, double average) {
        if (it[item].max < limit) {
            row += cellText(n, QStringLiteral("\t-\t-\t-"), {});
            return;
        }
        processMonthlyHighLow(it[item].max, it[item].min, average, item);
        row += cellText(n, present, {double(it[item].max), double(it[item].min), average});
    };
    const DailyStatsItem& t = it[StatsItem::kTemperature];
    // The day counts as valid when it has an outside temperature, whatever the other columns hold.
    if (t.max < -200) {
        row += cellText(n, QStringLiteral("%i\t\t-\t-\t-"), {qint64(day)});
        *valid = false;
    } else {
        processMonthlyHighLow(t.max, t.min, t.average, StatsItem::kTemperature);
        row += cellText(n, QStringLiteral("%i\t\t%.1f\t%.1f\t%.1f"),
                   {qint64(day), double(t.max), double(t.min), double(t.average)});
    }
    const QString one = QStringLiteral("\t%.1f\t%.1f\t%.1f");
    triple(StatsItem::kHeatIndex, -200, one, heatIndexAverage);
    triple(StatsItem::kWindchill, -200, one, it[StatsItem::kWindchill].average);
    triple(StatsItem::kDewpoint, -200, one, it[StatsItem::kDewpoint].average);
    triple(StatsItem::kHumidity, -100, QStringLiteral("\t%.0f\t%.0f\t%.0f"), it[StatsItem::kHumidity].average);
    triple(StatsItem::kPressure, -200, inHg ? QStringLiteral("\t%.2f\t%.2f\t%.2f") : one,
           it[StatsItem::kPressure].average);
    return row;
}

// Common start of the three month reports. The caller must already hold the lock, and the call
// must come before the first day row, since the rows add to the fields cleared here.
void StatsManager::startMonthReport(StatsReportText& target, const char* headingKey)
{
    done_first_year_offset = false;
    target.setBodyFont(reportFont());
    target.appendLiteral(QString::fromLatin1(headingKey));
    initMonthlyStats();
    monthly_av_wind_direction = 0;
    m_directionsShown = 0;
    monthly_rain = monthly_windrun = monthly_snow = average_monthly_snow = snow_daily_hi = 0;
    // A starting value above any real snowfall, so the first snow figure replaces it. If it is
    // still there at the end, no day showed a snow figure, and the summary and total rows test for
    // just that.
    snow_daily_low = 100000;
}

// Writes the temperature to pressure part of one summary row: 0 for the highs, 1 for the lows, 2
// for the averages. Other values are not allowed, because row also indexes the labels.
// averageMonthlyStats must have run before. No line end is written, so the full report can
// continue the same line.
void StatsManager::appendPart1Summary(StatsReportText& target, int row, bool inHg)
{
    static const char* const labels[] = {"\nMonthly High\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f",
                                         "\nMonthly Low \t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f",
                                         "\nMonthly Average\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f"};
    auto values = [&](int item) -> QVariantList {
        const MonthlyExtremes e = shownEntry(item);
        switch (row) {
        case 0: return {e.hi_max, e.lo_max, e.average_hi};
        case 1: return {e.hi_min, e.lo_min, e.average_lo};
        default: return {e.hi_average, e.lo_average, e.average_average};
        }
    };
    // The label's format holds six placeholders, so the two lists of three are joined to fill it
    // in one go.
    target.appendFormat(QString::fromLatin1(labels[row]),
                        values(StatsItem::kTemperature) + values(StatsItem::kHeatIndex));
    target.appendFormat(QStringLiteral("\t%.1f\t%.1f\t%.1f"), values(StatsItem::kWindchill));
    target.appendFormat(QStringLiteral("\t%.1f\t%.1f\t%.1f"), values(StatsItem::kDewpoint));
    target.appendFormat(QStringLiteral("\t%.0f\t%.0f\t%.0f"), values(StatsItem::kHumidity));
    target.appendFormat(inHg ? QStringLiteral("\t%.2f\t%.2f\t%.2f") : QStringLiteral("\t%.1f\t%.1f\t%.1f"),
                        values(StatsItem::kPressure));
}

// Writes the month of the given moment from its first day up to that day. A moment on the 17th
// gives 17 rows; one on the last day gives the whole month.
void StatsManager::doMonthString1(StatsReportText& target, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    const bool inHg = Units::get_units(kSelPressure) == 1;
    startMonthReport(target, "MonthlyReportPart1");
    // Dividing by 1000.0 and not 1000 keeps the fraction of a second.
    const LocalTime::Parts p = LocalTime::split(double(when.toMSecsSinceEpoch()) / 1000.0);
    for (int d = 1; d <= p.day; ++d) {
        bool valid = false;
        target.append(dayOfMonthStats1(d, p.month, p.year, &valid, target.numbers()));
        if (valid)
            ++monthly_days_count;
    }
    // The means must be ready before the loop below, whose third row prints them.
    averageMonthlyStats();
    for (int row = 0; row < 3; ++row)
        appendPart1Summary(target, row, inHg);
    target.append(QStringLiteral("\n"));
    target.setRightTabStops(month1Stops());
}

// ------------------------------------------------------------------ monthly report: rain, wind and sun, and the full month

QString StatsManager::rainAndWindCells(const DailyStatsRecord& r, int64_t index, Numbers n)
{
    // Builds the rain, snow, wind, sun and U.V. cells that end a day's row, with the line end.
    // Both the second part and the full report use it, so a column changed here changes both and
    // needs their summary rows, total rows and tab stops to follow.
    QString row;
    const auto& it = r.items;
    auto rainFormat = [](const char* two, const char* one) {
        return QString::fromLatin1(Units::get_units(kSelRainRate) == 1 ? two : one);
    };
    // A record can be empty even though the index is valid, so the rain, snow and wind run cells
    // test both.
    const bool dayHasData = r.hasData();

    // The day's rain (edits applied); none without a reading of the rain
    // counter.
    const double rain = index < 0 ? kNone : precipitationDailyIfRead(index).value_or(kNone);
    if (!dayHasData || std::isnan(rain)) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        monthly_rain += rain;
        // Entry 9 collects the daily rain totals; the summary rows and the monthly total read the
        // same entry.
        processMonthlyHighLow(rain, it[StatsItem::kRainRate].min, it[StatsItem::kRainRate].average, 9);
        row += cellText(n, rainFormat("\t%.2f", "\t%.1f"), {rain});
    }

    // The day's snow from the snow list; before its earliest entry: none.
    double snow = 0;
    // With no snow list at all, a day that has data shows a snowfall of 0 and not a dash.
    bool snowShown = dayHasData;
    if (const SnowEditList* list = m_context.snow; list && index >= 0) {
        const QDateTime date = m_context.store ? m_context.store->getDateFromIndex(index) : QDateTime();
        // Starts from 0 and gives the same date as both ends, so the result covers this one day.
        snow = list->updateSnowWithEdits(0, date, date);
        const QDateTime earliest = list->getEarliestSnowDate();
        if (earliest.isValid() && date < earliest)
            snowShown = false;
    }
    if (!snowShown || index < 0) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        // The snow figure is converted with the rain rate's unit selector, so it shares unit and
        // decimals with the rain beside it.
        snow = Units::convert(snow, kSelRainRate);
        monthly_snow += snow;
        // The same sum is kept twice: this one is later divided into the daily mean, while
        // monthly_snow stays whole for the total row.
        average_monthly_snow += snow;
        if (snow > snow_daily_hi)
            snow_daily_hi = snow;
        // A day with 0 snow lowers this to 0, which also marks the month as having snow figures.
        // Days of 0, 3 and 1.5 end with a high of 3, a low of 0 and a sum of 4.5.
        if (snow < snow_daily_low)
            snow_daily_low = snow;
        row += cellText(n, rainFormat("\t%.2f", "\t%.1f"), {snow});
    }

    auto triple = [&](int item, const QString& present, const QString& missing) {
        if (it[item].max < -100) {
            row += cellText(n, missing, {});
            return;
        }
        processMonthlyHighLow(it[item].max, it[item].min, it[item].average, item);
        row += cellText(n, present, {double(it[item].max), double(it[item].min), double(it[item].average)});
    };
    const QString whole = QStringLiteral("\t%.0f\t%.0f\t%.0f");
    const QString dashes = QStringLiteral("\t-\t-\t-");
    triple(StatsItem::kWindspeed, whole, dashes);
    triple(StatsItem::kGust, whole, QStringLiteral("\t-\t-\t"));
    // A day without direction data has an average of 0 in its record, which
    // is no bearing: it is shown as missing and adds nothing.
    const double direction = it[StatsItem::kWindDirection].average;
    if (direction < -100 || std::isnan(direction) || it[StatsItem::kWindDirection].minute_of_max == -1) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        monthly_av_wind_direction += direction;
        ++m_directionsShown;
        row += cellText(n, QStringLiteral("\t%.0f"), {direction});
    }
    // As in the hour rows, the wind run counts only where the wind speed was read; otherwise its
    // zero would pass for a measurement.
    if (!dayHasData || index < 0 || it[StatsItem::kWindspeed].minute_of_max == -1) {
        row += cellText(n, QStringLiteral("\t-"), {});
    } else {
        const DailyStatsItem& run = it[StatsItem::kWindRun];
        monthly_windrun += run.max;
        processMonthlyHighLow(run.max, run.min, run.average, StatsItem::kWindRun);
        row += cellText(n, QStringLiteral("\t%.1f"), {double(run.max)});
    }
    triple(StatsItem::kSolar, whole, dashes);
    triple(StatsItem::kUV, QStringLiteral("\t%.1f\t%.1f\t%.1f"), dashes);
    row += QLatin1Char('\n');
    return row;
}

// Builds a day's row of the second part. Validity follows the rain rate here and not the
// temperature, so the divisor of the means can differ from that of the first part for the same
// month.
QString StatsManager::dayOfMonthStats2(int64_t day, int64_t month, int64_t year, bool* valid, Numbers n)
{
    *valid = true;
    QString row;
    DailyStatsRecord r;
    int64_t index = -1;
    // The index is passed on to rainAndWindCells, which needs it to look up the day's rain and the
    // date for the snow list.
    dayRecordAt(day, month, year, &r, &index);
    const DailyStatsItem& rate = r.items[StatsItem::kRainRate];
    if (rate.max < -100) {
        row += cellText(n, QStringLiteral("%i\t\t-\t-\t-"), {qint64(day)});
        *valid = false;
    } else {
        processMonthlyHighLow(rate.max, rate.min, rate.average, StatsItem::kRainRate);
        row += cellText(n,
                   Units::get_units(kSelRainRate) == 1 ? QStringLiteral("%i\t\t%.2f\t%.2f\t%.2f")
                                                       : QStringLiteral("%i\t\t%.1f\t%.1f\t%.1f"),
                   {qint64(day), double(rate.max), double(rate.min), double(rate.average)});
    }
    return row + rainAndWindCells(r, index, n);
}

// Writes the rain to U.V. part of a summary row, with row numbered as in appendPart1Summary.
// average_monthly_snow must already have been divided by the day count, as the averages row prints
// it unchanged.
void StatsManager::appendPart2Summary(StatsReportText& target, int row, bool inches, bool withLabel)
{
    const MonthlyExtremes rate = shownEntry(StatsItem::kRainRate);
    const MonthlyExtremes rain = shownEntry(9);
    QVariantList rainValues;
    switch (row) {
    case 0: rainValues = {rate.hi_max, rate.lo_max, rate.average_hi, rain.hi_max}; break;
    case 1: rainValues = {rate.hi_min, rate.lo_min, rain.average_lo, rain.hi_min}; break;
    default: rainValues = {rate.hi_average, rate.lo_average, rate.average_average, rain.hi_average}; break;
    }
    static const char* const labels2[] = {"\nMonthly High\t%.2f\t%.2f\t%.2f\t%.2f",
                                          "\nMonthly Low \t%.2f\t%.2f\t%.2f\t%.2f",
                                          "\nMonthly Average\t%.2f\t%.2f\t%.2f\t%.2f"};
    static const char* const labels1[] = {"\nMonthly High\t%.1f\t%.1f\t%.1f\t%.1f",
                                          "\nMonthly Low \t%.1f\t%.1f\t%.1f\t%.1f",
                                          "\nMonthly Average\t%.1f\t%.1f\t%.1f\t%.1f"};
    // Without a label the cells carry on the line that appendPart1Summary has begun. The label is
    // part of the format text, which is why there are separate formats for each case.
    if (withLabel)
        target.appendFormat(QString::fromLatin1(inches ? labels2[row] : labels1[row]), rainValues);
    else
        target.appendFormat(inches ? QStringLiteral("\t%.2f\t%.2f\t%.2f\t%.2f") : QStringLiteral("\t%.1f\t%.1f\t%.1f\t%.1f"),
                            rainValues);

    // Snow: nothing shown in the month leaves the reset values, which are no figures.
    const bool snowShown = snow_daily_low < 100000;
    // Takes the day's high, low or mean by row, and the empty value for all three when no snow was
    // shown.
    const double snow = !snowShown ? kNone : row == 0 ? snow_daily_hi : row == 1 ? snow_daily_low : average_monthly_snow;
    target.add(inches ? QStringLiteral("\t%.2f") : QStringLiteral("\t%.1f"), snow);

    auto values = [&](int item) -> QVariantList {
        const MonthlyExtremes e = shownEntry(item);
        switch (row) {
        case 0: return {e.hi_max, e.lo_max, e.average_hi};
        case 1: return {e.hi_min, e.lo_min, e.average_lo};
        default: return {e.hi_average, e.lo_average, e.average_average};
        }
    };
    const QString whole = QStringLiteral("\t%.0f\t%.0f\t%.0f");
    target.appendFormat(whole, values(StatsItem::kWindspeed));
    target.appendFormat(whole, values(StatsItem::kGust));
    if (row == 2)
        target.add(QStringLiteral("\t%.0f"), monthly_av_wind_direction);
    else
        target.add(QStringLiteral("\t-"));
    // Wind run has one column, so only the first of the three values is taken: the highest, lowest
    // or mean daily run.
    target.appendFormat(QStringLiteral("\t%.1f"), values(StatsItem::kWindRun).mid(0, 1));
    target.appendFormat(whole, values(StatsItem::kSolar));
    target.appendFormat(QStringLiteral("\t%.1f\t%.1f\t%.1f"), values(StatsItem::kUV));
}

// Passes a sum through only if some row fed the entry. The test is the exact opposite of the one
// in shownEntry, so a total is empty just when the summary cells above it are. It tells a real
// total of 0, as in a dry month, from a month without readings.
double StatsManager::shownTotal(double sum, int entry) const
{
    return min_max_array[entry].hi_max > -10000 || min_max_array[entry].hi_min < 10000 ? sum : kNone;
}

// Works like doMonthString1 with the rain, wind and sun columns, and adds a row of totals. The
// totals come from separate sums, because the entries keep only highs, lows and means.
void StatsManager::doMonthString2(StatsReportText& target, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    startMonthReport(target, "MonthlyReportPart2");
    const LocalTime::Parts p = LocalTime::split(double(when.toMSecsSinceEpoch()) / 1000.0);
    for (int d = 1; d <= p.day; ++d) {
        bool valid = false;
        target.append(dayOfMonthStats2(d, p.month, p.year, &valid, target.numbers()));
        if (valid)
            ++monthly_days_count;
    }
    averageMonthlyStats();
    // averageMonthlyStats does not touch the snow, so its mean is made here with the same day
    // count. This has to happen before the averages row is written.
    average_monthly_snow /= double(monthly_days_count);
    const bool inches = Units::get_units(kSelRainRate) == 1;
    for (int row = 0; row < 3; ++row)
        appendPart2Summary(target, row, inches, true);
    const double snowTotal = snow_daily_low < 100000 ? monthly_snow : kNone;
    // Four tabs skip the three rain rate columns to reach the rain. The eight after the snow pass
    // speed, gust and direction to the wind run: 3 + 3 + 1 + 1.
    target.add(inches ? QStringLiteral("\nMonthly Total\t\t\t\t%.2f\t%.2f\t\t\t\t\t\t\t\t%.1f")
                      : QStringLiteral("\nMonthly Total\t\t\t\t%.1f\t%.1f\t\t\t\t\t\t\t\t%.1f"),
               shownTotal(monthly_rain, 9), snowTotal, shownTotal(monthly_windrun, StatsItem::kWindRun));
    target.append(QStringLiteral("\n"));
    target.setRightTabStops(month2Stops());
}

QString StatsManager::dayOfMonthStats3(int64_t day, int64_t month, int64_t year, bool* valid, Numbers n)
{
    // The temperature table's columns with its validity (the outside temperature), then the
    // rain rate and the rain-and-wind table's other columns.
    DailyStatsRecord r;
    int64_t index = -1;
    dayRecordAt(day, month, year, &r, &index);
    // This call sets valid, so a day without a temperature is left out of the count even if its
    // rain and wind cells are filled.
    QString row = temperatureCells(r, day, valid, n);
    const DailyStatsItem& rate = r.items[StatsItem::kRainRate];
    if (rate.max < -100) {
        row += cellText(n, QStringLiteral("\t-\t-\t-"), {});
    } else {
        processMonthlyHighLow(rate.max, rate.min, rate.average, StatsItem::kRainRate);
        row += cellText(n,
                   Units::get_units(kSelRainRate) == 1 ? QStringLiteral("\t%.2f\t%.2f\t%.2f")
                                                       : QStringLiteral("\t%.1f\t%.1f\t%.1f"),
                   {double(rate.max), double(rate.min), double(rate.average)});
    }
    return row + rainAndWindCells(r, index, n);
}

// Writes the current month up to today as one wide table. Unlike the two part reports it takes no
// date but goes by the clock. Each day and each summary row is put together from the pieces the
// two parts use.
void StatsManager::doMonthString3(StatsReportText& target)
{
    QMutexLocker locker(&m_lock);
    const bool inHg = Units::get_units(kSelPressure) == 1;
    startMonthReport(target, "MonthlyReportFull");
    const LocalTime::Parts p = LocalTime::split(Clock::current().now());
    for (int d = 1; d <= p.day; ++d) {
        bool valid = false;
        target.append(dayOfMonthStats3(d, p.month, p.year, &valid, target.numbers()));
        if (valid)
            ++monthly_days_count;
    }
    averageMonthlyStats();
    // Divides by the days that had a temperature, the count this table uses for its other means
    // too.
    average_monthly_snow /= double(monthly_days_count);
    const bool inches = Units::get_units(kSelRainRate) == 1;
    // Both calls write to the same line, so for each row the first part must come first; it brings
    // the label and the line break.
    for (int row = 0; row < 3; ++row) {
        appendPart1Summary(target, row, inHg);
        appendPart2Summary(target, row, inches, false);
    }
    const double snowTotal = snow_daily_low < 100000 ? monthly_snow : kNone;
    // The label's tab reaches the first column and 21 more the rain column;
    // the wind run total stands eight columns after the snow.
    static const QString total2 = QStringLiteral("\nMonthly Total") + QString(22, QLatin1Char('\t'))
                                  + QStringLiteral("%.2f\t%.2f") + QString(8, QLatin1Char('\t')) + QStringLiteral("%.1f");
    static const QString total1 = QStringLiteral("\nMonthly Total") + QString(22, QLatin1Char('\t'))
                                  + QStringLiteral("%.1f\t%.1f") + QString(8, QLatin1Char('\t')) + QStringLiteral("%.1f");
    // In a day row the rain follows the 23rd tab. The label is followed by one tab where the day
    // number has two, so 22 are enough here.
    target.add(inches ? total2 : total1,
               shownTotal(monthly_rain, 9), snowTotal, shownTotal(monthly_windrun, StatsItem::kWindRun));
    target.append(QStringLiteral("\n"));
    target.setRightTabStops(month3Stops());
}
