// Period figures of the hourly statistics cache: day values, totals over a
// period with the user's rain and snow edits, degree days, the last rain, the
// averages and minima and maxima of a period, and the highest and lowest
// searches.
#include "stats/StatsManagerThread.h"

#include "platform/Settings.h"
#include "store/PeriodBounds.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

// The oldest minute of a period of `hours` back from `newer`: hours x 60
// minutes counted on the clock, `newer` the newest of them (24 hours at 12:30
// run from 12:31 yesterday); -1 for a period without a minute.
int64_t StatsManagerThread::olderEnd(int64_t newer, double hours) const
{
    // Both ends belong to the period, so one hour is 60 minutes and its oldest minute lies 59
    // before the newest. The result is held between newer and kMaxIndex, and the -1 of an empty
    // period is below any valid newer, which is how callers recognise it.
    const int64_t minutes = PeriodBounds::minutes(hours);
    if (minutes <= 0)
        return -1;
    return std::clamp<int64_t>(now().index.olderBy(newer, minutes - 1), newer, PeriodBounds::kMaxIndex);
}

// Takes the incomplete hours at the two ends out of a period, fills them from the store's minutes
// and moves from and to inwards to the whole hours left. For 12:31 yesterday to 12:30 today the
// parts are 12:00 to 12:30 and 12:31 to 12:59, and the whole hours run from 13:00 yesterday to
// 11:59 today. On false neither the positions nor parts have been touched, so parts may be read
// only after true.
bool StatsManagerThread::splitEndHours(const Now& now, Pos* from, Pos* to, int64_t newer, int64_t older,
                                       PeriodParts* parts) const
{
    // An oldest minute at :00 or a newest one at :59 already takes in its whole hour on that side,
    // so the cached hour can serve.
    const bool oldestInPart = to->minute % 60 != 0;
    // At now the hour holds no newer minute yet: the cache's hour is the period's.
    const bool newestInPart = newer > 0 && from->minute % 60 != 59;
    if ((!oldestInPart && !newestInPart) || !m_env.store)
        return false;
    parts->count = 0;
    // Parts are stored in the order they are taken. A part keeps the month and minute of its first
    // minute, because the minutes inside its items count from there, and held tells callers
    // whether the items were filled at all.
    auto take = [&](int back, int64_t minute, int64_t first, int64_t last) {
        PeriodPart& part = parts->parts[parts->count++];
        part.back = back;
        part.minute = minute;
        part.held = m_env.store->minutesOfSpan(first, last, part.items);
    };
    // With both ends in one hour a single part covers the period. The positions stay where they
    // are, so a caller that ignored wholeHours and walked them would take the same hour a second
    // time.
    if (from->back == to->back && from->hour() == to->hour()) {
        take(to->back, to->minute, older, newer);
        parts->wholeHours = false;
        return true;
    }
    // The newest part starts at the first minute of its hour. The whole hours then end one minute
    // before it, which for hour 0 of a month is the last minute of the month before, one step
    // further back.
    if (newestInPart) {
        const int hour = from->hour();
        take(from->back, int64_t(hour) * 60, indexOf(Pos{from->back, int64_t(hour) * 60}, now), newer);
        if (hour > 0)
            *from = Pos{from->back, int64_t(hour) * 60 - 1};
        else
            *from = Pos{from->back + 1, int64_t(daysBack(now, from->back + 1)) * 1440 - 1};
    }
    // The mirror case: the part runs to minute 59 of its hour and the whole hours begin with the
    // next one. After the last hour of a month that is minute 0 of the following month, one step
    // less back.
    if (oldestInPart) {
        const int hour = to->hour();
        take(to->back, to->minute, older, indexOf(Pos{to->back, int64_t(hour) * 60 + 59}, now));
        if (hour + 1 < daysBack(now, to->back) * 24)
            *to = Pos{to->back, int64_t(hour + 1) * 60};
        else
            *to = Pos{to->back - 1, 0};
    }
    // Two parts in neighbouring hours leave nothing between them. For 11:20 to 12:30 from becomes
    // 11:59 and to becomes 12:00, so from now lies before to and there are no whole hours.
    parts->wholeHours = from->back < to->back || (from->back == to->back && from->hour() >= to->hour());
    return true;
}

// Visits the hours that hold a reading from the newest to the oldest. The visitor gets the hour's
// items, the month counted back and the hour of that month, and ends the walk by returning false.
template <typename F>
void StatsManagerThread::walkHours(const Table& t, const Now& now, const Pos& from, const Pos& to, F&& visit) const
{
    for (int back = from.back; back <= to.back; ++back) {
        bool present = false;
        const MonthBlock* b = blockAt(t, now, back, &present);
        // A month that is not present ends the walk, while one that is present but has no block is
        // passed over, so that a gap does not hide the older months behind it.
        if (!present)
            return;
        if (!b)
            continue;
        // Hours are counted through the month, so a month of 30 days runs from 719 down to 0. The
        // newest and the oldest month are cut at the positions given.
        const int top = back == from.back ? from.hour() : daysBack(now, back) * 24 - 1;
        const int bottom = back == to.back ? to.hour() : 0;
        for (int h = top; h >= bottom; --h) {
            const HourlyStatsItem* items = b->hours[h];
            if (!HourlyStatsFile::holdsReading(items))
                continue;
            if (!visit(items, back, h))
                return;
        }
    }
}

double StatsManagerThread::convertItem(double value, int item) const
{
    // Synthetic items take their unit from the host's settings, not from the item table; without a
    // units type the value is returned as it is. For the other items a selector of 0 likewise
    // means no conversion.
    if (item >= StatsItem::kSynthetic1 && item <= StatsItem::kSynthetic5) {
        const std::optional<int> units = host().synthUnitsType(item - StatsItem::kSynthetic1);
        return units ? Units::convert(value, *units) : value;
    }
    const int selector = StatsItem::conversion(item);
    return selector ? Units::convert(value, selector) : value;
}

// ------------------------------------------------------------------ day values

double StatsManagerThread::MinimumDailyTemperatureForIndexConverted(int64_t index) const
{
    DailyStatsRecord r;
    // A day without a record yields the minimum that resetForDay leaves, converted like a reading;
    // the caller gets no separate sign that the day was missing.
    if (!getDailyStatsAtIndex(index, &r))
        r.resetForDay();
    return Units::convert(r.items[StatsItem::kTemperature].min, kSelTemperature);
}

// Returns nothing for a day without readings, so that such a day can be told from one whose total
// is really 0. Wind run and sunshine are passed on as dayTotal gave them; rain goes through the
// user's edits and then the unit conversion.
std::optional<double> StatsManagerThread::dayTotalIfRead(Total which, int64_t index) const
{
    double total = 0;
    bool read = false;
    if (!dayTotal(index, which, &total, &read))
        return std::nullopt;
    if (which != Total::Rain)
        return read ? std::optional<double>(total) : std::nullopt;
    total = updateWithEditsDailyRain(total, index);
    // An edit can give rain to a day the station did not record. The day counts as missing only
    // when there was no reading and the edited total is still 0.
    if (!read && total == 0)
        return std::nullopt;
    return Units::convert(total, kSelRainRate);
}

// Names the measured item whose presence proves that a total was read. The total itself cannot
// tell: 0 mm may be a dry hour or an hour without a reading of the counter.
int StatsManagerThread::sourceItem(Total which)
{
    switch (which) {
    case Total::Rain: return StatsItem::kRainCounter;
    case Total::WindRun: return StatsItem::kWindspeed;
    case Total::Sunshine: return StatsItem::kSolar;
    }
    return StatsItem::kRainCounter;
}

// ------------------------------------------------------------------ edits

double StatsManagerThread::updateWithEditsDailyRain(double rain, int64_t index) const
{
    // Both ends of the edit range are the same date, so just that day's edits can apply.
    const QDateTime d = dateOfIndex(index);
    return host().rainEdits(rain, d, d);
}

// The host takes the older date first while this class passes the newer end first, hence the
// exchange of the arguments. The same holds for the snow edits below.
double StatsManagerThread::updateWithEditsDailyRainRange(double rain, int64_t newer, int64_t older) const
{
    return host().rainEdits(rain, dateOfIndex(older), dateOfIndex(newer));
}

double StatsManagerThread::updateSnowWithEdits(double base, int64_t newer, int64_t older) const
{
    return host().snowEdits(base, dateOfIndex(older), dateOfIndex(newer));
}

// ------------------------------------------------------------------ totals

// The sum of item 52 (rain), 53 (wind run) or 54 (sunshine, only hours above
// 0) over the hours of newer..older, whole days from the block's day totals.
std::optional<double> StatsManagerThread::totalOverPeriod(int64_t newer, int64_t older, Total which,
                                                          bool fromOlderMinute) const
{
    const auto t = table();
    // The now taken here is handed to span, splitEndHours and blockAt alike, so the positions in
    // the sum are all counted from one moment even if a minute passes meanwhile.
    const Now n = now();
    Pos from, to;
    if (!span(*t, n, newer, older, &from, &to))
        return std::nullopt;
    // The value of Total serves both as the offset from kRain in an hour's items and as the column
    // of dayTotals. Its order has to match both.
    const int item = StatsItem::kRain + int(which);
    const int source = sourceItem(which);
    double sum = 0;
    bool read = false;
    // The hour's total is kept in the max field of its item. Whether anything was read is judged
    // from the source item instead, so a dry hour with a working counter makes the result 0 and
    // not missing.
    auto addHour = [&](const HourlyStatsItem* it) {
        if (HourlyStatsFile::holdsReading(it) && (which != Total::Sunshine || it[item].max > 0))
            sum += it[item].max;
        read = read || it[source].minute_of_max != -1;
    };
    PeriodParts parts;
    if (fromOlderMinute && splitEndHours(n, &from, &to, newer, older, &parts)) {
        for (int k = 0; k < parts.count; ++k)
            if (parts.parts[k].held)
                addHour(parts.parts[k].items);
        // Without whole hours the sum must end here. When both ends share one hour, from and to
        // still point at it, and the loop below would add it again in full.
        if (!parts.wholeHours)
            return read ? std::optional<double>(sum) : std::nullopt;
    }
    for (int back = from.back; back <= to.back; ++back) {
        bool present = false;
        const MonthBlock* b = blockAt(*t, n, back, &present);
        if (!present)
            break;
        if (!b)
            continue;
        const int top = back == from.back ? from.hour() : daysBack(n, back) * 24 - 1;
        const int bottom = back == to.back ? to.hour() : 0;
        int h = top;
        while (h >= bottom) {
            const int d = h / 24;
            // A day lying wholly inside the period is taken from its stored total. With bottom 30,
            // hour 71 starts day 2, whose first hour 48 is inside, and h drops to 47; day 1 starts
            // at 24, before the bottom, so hours 47 to 30 are added singly.
            if (h == d * 24 + 23 && d * 24 >= bottom) {
                sum += b->dayTotals[d][int(which)];
                // In a day's extremes a time of 0 or more marks a reading, as a minute other than
                // -1 does in an hour's item.
                read = read || b->dayExtremes[d][source].hiAt >= 0;
                h -= 24;
                continue;
            }
            addHour(b->hours[h]);
            --h;
        }
    }
    return read ? std::optional<double>(sum) : std::nullopt;
}

std::optional<double> StatsManagerThread::getTotalPrecipitationOverPeriod(double hours, int64_t startIndex, bool) const
{
    return totalOverPeriodIfRead(Total::Rain, hours, startIndex);
}

// An empty period needs no test here: olderEnd gives -1, which the range method finds to be older
// than nothing and answers with no value.
std::optional<double> StatsManagerThread::totalOverPeriodIfRead(Total which, double hours, int64_t startIndex) const
{
    const int64_t newer = PeriodBounds::startIndex(startIndex);
    return totalOverRangeIfRead(which, newer, olderEnd(newer, hours), true);
}

// Works in the stored units and converts last. Rain and wind run are converted to the user's
// units, while sunshine is returned as summed. A range whose older end lies before its newer end
// has no total.
std::optional<double> StatsManagerThread::totalOverRangeIfRead(Total which, int64_t newer, int64_t older,
                                                               bool fromOlderMinute) const
{
    newer = PeriodBounds::startIndex(newer);
    if (older < newer)
        return std::nullopt;
    older = std::min(older, PeriodBounds::kMaxIndex);
    const std::optional<double> total = totalOverPeriod(newer, older, which, fromOlderMinute);
    switch (which) {
    // The edits are applied to millimetres, before the conversion; applied afterwards they would
    // be mixed with a sum in another unit.
    case Total::Rain: {
        // Edits may give rain to a period without a reading of the counter.
        const double mm = updateWithEditsDailyRainRange(total.value_or(0), newer, older);
        if (!total && mm == 0)
            return std::nullopt;
        return Units::convert(mm, kSelRainRate);
    }
    case Total::WindRun: return total ? std::optional<double>(Units::convert(*total, kSelWindRun)) : std::nullopt;
    case Total::Sunshine: return total;
    }
    return std::nullopt;
}

double StatsManagerThread::getTotalSnowOverPeriod(double hours, int64_t startIndex, bool) const
{
    const int64_t newer = PeriodBounds::startIndex(startIndex);
    return snowOverRange(newer, olderEnd(newer, hours));
}

// Snow has no reading behind it here: the base is 0 and the whole figure comes from the user's
// edits. An empty period therefore gives a converted 0, not a missing value as the other totals
// do.
double StatsManagerThread::snowOverRange(int64_t newer, int64_t older) const
{
    if (older < newer)
        return Units::convert(0, kSelRainRate);
    return Units::convert(updateSnowWithEdits(0, newer, older), kSelRainRate);
}

std::optional<double> StatsManagerThread::getWindRunOverPeriodConverted(double hours, int64_t startIndex, bool) const
{
    return totalOverPeriodIfRead(Total::WindRun, hours, startIndex);
}

std::optional<double> StatsManagerThread::getTotalSunShineHoursOverPeriod(double hours, int64_t startIndex, bool) const
{
    return totalOverPeriodIfRead(Total::Sunshine, hours, startIndex);
}

// ------------------------------------------------------------------ degree days

std::optional<double> StatsManagerThread::degreeDaysIfRead(int64_t index, bool heating) const
{
    // The reference is converted as the hourly averages are, so the differences come out in the
    // user's degrees. Converting a finished difference instead would wrongly add the offset of a
    // scale such as Fahrenheit.
    const double reference =
        Units::convert((heating ? m_heatingReference : m_coolingReference).load(), kSelTemperature);
    const auto t = table();
    const Now n = now();
    const auto p = locate(index, n);
    if (!p)
        return std::nullopt;
    bool present = false;
    const MonthBlock* b = blockAt(*t, n, p->back, &present);
    if (!b)
        return std::nullopt;
    // The mean over the hours that hold a temperature of each hour's degrees
    // beyond the reference: an hour without one neither adds nor counts.
    const int day = int(p->minute / 1440);
    double sum = 0;
    int hoursRead = 0;
    for (int h = day * 24; h < day * 24 + 24; ++h) {
        const HourlyStatsItem* it = b->hours[h];
        if (it[StatsItem::kTemperature].minute_of_max == -1)
            continue;
        // The hour is counted before it is compared, so one that does not pass the reference still
        // lowers the mean. For heating with a reference of 18, averages of 10 and 20 give a sum of
        // 8 over 2 hours, thus 4.
        ++hoursRead;
        const double v = Units::convert(it[StatsItem::kTemperature].average, kSelTemperature);
        if (heating && v < reference)
            sum += reference - v;
        if (!heating && v > reference)
            sum += v - reference;
    }
    return hoursRead ? std::optional<double>(sum / hoursRead) : std::nullopt;
}

std::optional<double> StatsManagerThread::getHeatingDegreeDaysForDay(int64_t index) const
{
    return degreeDaysIfRead(index, true);
}
std::optional<double> StatsManagerThread::getCoolingDegreeDaysForDay(int64_t index) const
{
    return degreeDaysIfRead(index, false);
}

// ------------------------------------------------------------------ last rain

QDateTime StatsManagerThread::findLastRainDate(double* rain) const
{
    const auto t = table();
    const Now n = now();
    // The table's depth counts from the month it was based on. If the current month has moved on
    // since, the blocks lie that much further back: with a depth of 12 and one month gone by, the
    // oldest is 12 back and not 11.
    const int oldestBack = t->depth - 1 + (n.months - t->baseMonths);
    for (int back = 0; back <= oldestBack; ++back) {
        bool present = false;
        const MonthBlock* b = blockAt(*t, n, back, &present);
        if (!present)
            return QDateTime();
        const int top = back == 0 ? int(n.minuteOfMonth / 1440) : daysBack(n, back) - 1;
        for (int d = top; d >= 0; --d) {
            // A month without a block still has its days visited with 0 mm, because an edit alone
            // can make a day the last one with rain.
            double mm = b ? b->dayTotals[d][0] : 0.0;
            const QDateTime day = dateOf(n, back, int64_t(d) * 1440 + 1);
            mm = host().rainEdits(mm, day, day);
            // The limit applies to millimetres after the edits, and a day with exactly 0.5 does
            // not pass. The output is written just when a day is found, so a caller must set it
            // beforehand if it reads it regardless. The date returned carries minute 1 of the day,
            // not the time of the rain.
            if (mm > 0.5) {
                if (rain)
                    *rain = Units::convert(mm, kSelRainRate);
                return day;
            }
        }
    }
    return QDateTime();
}

// ------------------------------------------------------------------ averages

AveragesRecord StatsManagerThread::getAverageOverPeriodInHours(int64_t hours, int64_t startIndex, bool) const
{
    const int64_t newer = PeriodBounds::startIndex(startIndex);
    // Keeps hours times 60 within kMaxIndex; a larger request is answered for the longest period
    // the indexes allow.
    hours = std::min<int64_t>(hours, PeriodBounds::kMaxIndex / 60);
    return averageOverPeriod(newer, olderEnd(newer, double(hours)), -1, true);
}

float StatsManagerThread::getAverageOfPositionOverPeriodInHours(int64_t hours, int64_t startIndex,
                                                                int position) const
{
    const int64_t newer = PeriodBounds::startIndex(startIndex);
    hours = std::min<int64_t>(hours, PeriodBounds::kMaxIndex / 60);
    return averageOfPositionOverRange(newer, olderEnd(newer, double(hours)), position, true);
}

namespace {

// The items that have a position, paired with it.
const std::vector<std::pair<int, int>>& allAveragedItems()
{
    // Built at the first call and shared from then on. The language makes threads that arrive
    // together wait for the one initialisation, and the list is not changed afterwards.
    static const std::vector<std::pair<int, int>> items = [] {
        std::vector<std::pair<int, int>> out;
        for (int j = 0; j < 52; ++j)
            if (AveragesPosition::ofItem(j) >= 0)
                out.emplace_back(j, AveragesPosition::ofItem(j));
        return out;
    }();
    return items;
}

// Adds a span's items (an hour's, or a day's taken whole) to the sums of
// each position's mean.
void addToMeans(const HourlyStatsItem* it, const std::vector<std::pair<int, int>>& items, int only, double (&sums)[52],
                int64_t (&counts)[52])
{
    // A span adds one value per quantity whatever the number of its readings, so the means are not
    // weighted by minutes. Sums are filed under the position, which can differ from the item
    // number j.
    for (const auto& [j, position] : items) {
        const double a = it[j].average;
        // A heat index average outside -500 to 500 is left out although the item has a reading.
        // The negated form of the test also drops a value that is not a number, which would
        // otherwise spoil the whole sum.
        if (it[j].minute_of_max == -1 || (j == StatsItem::kHeatIndex && !(a > -500 && a < 500)))
            continue;
        sums[position] += a;
        ++counts[position];
    }
    // The cloud base of a span comes from its mean temperature and dew
    // point; a span without both has none.
    if ((only < 0 || only == AveragesPosition::kCloudBase) && it[StatsItem::kTemperature].minute_of_max != -1
        && it[StatsItem::kDewpoint].minute_of_max != -1) {
        sums[AveragesPosition::kCloudBase] += WeatherAlgorithms::calcCloudBaseFromC(it[StatsItem::kTemperature].average,
                                                                                    it[StatsItem::kDewpoint].average);
        ++counts[AveragesPosition::kCloudBase];
    }
}

}  // namespace

AveragesRecord StatsManagerThread::getDayAveragesUpToIndex(int64_t index) const
{
    double sums[52] = {};
    int64_t counts[52] = {};
    HourlyStatsItem day[HourlyStatsFile::kItems];
    // The day so far is added as one span, so the results are its own averages. Without a store or
    // a day the counts stay 0, and averagesOf then marks the positions as missing.
    if (m_env.store && m_env.store->daySoFar(index, day))
        addToMeans(day, allAveragedItems(), -1, sums, counts);
    return averagesOf(sums, counts, -1);
}

AveragesRecord StatsManagerThread::averageOverRange(int64_t newer, int64_t older) const
{
    return averageOverPeriod(newer, older, -1, false);
}

float StatsManagerThread::averageOfPositionOverRange(int64_t newer, int64_t older, int position,
                                                     bool fromOlderMinute) const
{
    // A position outside the table gives 0, which differs from the missing value returned for a
    // valid position without readings.
    if (position < 0 || position >= 52)
        return 0;
    return averageOverPeriod(newer, older, position, fromOlderMinute).values[position];
}

// Tries to form the means straight from the store's minutes. True means the answer is settled,
// even if nothing was found; false means that the sums are untouched and the caller should fall
// back to the hourly averages.
bool StatsManagerThread::averageOfMinutes(int64_t newer, int64_t older, bool fromOlderMinute,
                                          const std::vector<std::pair<int, int>>& items, int only, double (&sums)[52],
                                          int64_t (&counts)[52]) const
{
    if (!m_env.store)
        return false;
    const auto t = table();
    const Now n = now();
    Pos from, to;
    // A period that span cannot place would fail in the hourly fallback too, so it counts as
    // settled, with empty sums.
    if (!span(*t, n, newer, older, &from, &to))
        return true;
    // A period of whole hours holds every minute of its end hours.
    const int64_t first = fromOlderMinute ? older : indexOf(Pos{to.back, int64_t(to.hour()) * 60}, n);
    // Indexes grow with age, so first, the oldest minute, is the larger number. With whole hours
    // wanted, 12:31 to 14:10 is widened to 12:00 to 14:59.
    const int64_t last = fromOlderMinute ? newer : indexOf(Pos{from.back, int64_t(from.hour()) * 60 + 59}, n);
    // The difference is one less than the number of minutes, as both ends count. A period of
    // exactly kLongestMinuteWalk minutes is therefore still walked.
    if (first - last >= kLongestMinuteWalk)
        return false;
    HourlyStatsItem span[HourlyStatsFile::kItems];
    if (!m_env.store->minutesOfSpan(first, last, span))
        return false;
    addToMeans(span, items, only, sums, counts);
    return true;
}

// The averages of the minutes newer..older (with `fromOlderMinute` false,
// of the hours that hold them): the means of their readings, or over a period
// longer than the store's minutes are walked for, of their hours' averages.
// `only` >= 0 sums just the item of that position (the others stay 0), which
// is what a single figure needs.
AveragesRecord StatsManagerThread::averageOverPeriod(int64_t newer, int64_t older, int only, bool fromOlderMinute) const
{
    const std::vector<std::pair<int, int>>& allItems = allAveragedItems();
    std::vector<std::pair<int, int>> selected;
    if (only >= 0)
        for (const auto& p : allItems)
            if (p.second == only)
                selected.push_back(p);
    // Binds to one of the two lists without copying, so selected has to live as long as items. The
    // cloud base does not depend on this list: addToMeans forms it by its own test of the position
    // asked for.
    const std::vector<std::pair<int, int>>& items = only >= 0 ? selected : allItems;

    // Each quantity's mean is over the hours that hold readings of it; one
    // that no hour holds is missing.
    double sums[52] = {};
    int64_t counts[52] = {};
    newer = PeriodBounds::startIndex(newer);
    if (older >= newer
        && averageOfMinutes(newer, std::min(older, PeriodBounds::kMaxIndex), fromOlderMinute, items, only, sums,
                            counts))
        return averagesOf(sums, counts, only);
    if (older >= newer) {
        const auto t = table();
        const Now n = now();
        Pos from, to;
        older = std::min(older, PeriodBounds::kMaxIndex);
        PeriodParts parts;
        if (span(*t, n, newer, older, &from, &to)) {
            // A part of an hour counts as one more span.
            const bool split = fromOlderMinute && splitEndHours(n, &from, &to, newer, older, &parts);
            for (int k = 0; split && k < parts.count; ++k)
                if (parts.parts[k].held)
                    addToMeans(parts.parts[k].items, items, only, sums, counts);
            // After a split the hours are walked only if whole ones are left. If both ends lay in
            // one hour, the positions still name it and its readings would count twice, once as
            // the part and once as the hour.
            if (!split || parts.wholeHours)
                walkHours(*t, n, from, to, [&](const HourlyStatsItem* it, int, int) {
                    addToMeans(it, items, only, sums, counts);
                    return true;
                });
        }
    }
    return averagesOf(sums, counts, only);
}

// Turns sums into means and converts these, so that the unit is applied once per position. With a
// single position asked for, the others are set to 0 and not to missing.
AveragesRecord StatsManagerThread::averagesOf(const double (&sums)[52], const int64_t (&counts)[52], int only) const
{
    AveragesRecord r;
    for (int position = 0; position < 52; ++position) {
        if (only >= 0 && position != only) {
            r.values[position] = 0;
            continue;
        }
        const int conversion = AveragesPosition::conversion(position);
        // The missing value is stored as it is, without conversion, so callers can compare with it
        // directly whatever the user's units are.
        if (counts[position] == 0) {
            r.values[position] = float(StatsValue::kMissing);
            continue;
        }
        const double v = sums[position] / double(counts[position]);
        // A conversion of -2 hands the value to convertItem with the position as the item number,
        // which brings in the units of the synthetic items; 0 leaves the value alone.
        if (conversion == -2)
            r.values[position] = float(convertItem(v, position));
        else
            r.values[position] = float(conversion ? Units::convert(v, conversion) : v);
    }
    return r;
}

// ------------------------------------------------------------------ minima and maxima

void StatsManagerThread::initMinMaxStruct(MinMaxRecord* r)
{
    // Clears the time indexes and the valid flag along with the values. The starting limits must
    // be set after it, or a minimum would begin at 0 and miss readings above that.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    // Minima begin high and maxima low, so the first reading replaces both. A quantity without
    // readings keeps these limits and an index of 0, which by itself does not show that nothing
    // was found.
    for (double* v : {&r->min_temp, &r->min_dew, &r->min_windchill, &r->min_heatindex, &r->min_rh,
                      &r->min_pressure, &r->min_windspeed, &r->min_precipitation, &r->min_cum_precipitation,
                      &r->min_windgust, &r->min_int_temp, &r->min_int_hum, &r->min_solar_radiation})
        *v = 10000;
    for (double* v : {&r->max_temp, &r->max_dew, &r->max_windchill, &r->max_heatindex, &r->max_cloudbase, &r->max_rh,
                      &r->max_pressure, &r->max_windspeed, &r->max_precipitation, &r->max_cum_precipitation,
                      &r->max_windgust, &r->max_int_temp, &r->max_int_hum, &r->max_solar_radiation})
        *v = -10000;
    r->min_cloudbase = 1000000;
}

// Converts the pairs that have a unit to choose; the humidities and the solar radiation stay as
// stored. Limits left over from a quantity without readings go through the conversion too, so they
// need not equal 10000 afterwards.
void StatsManagerThread::convertMinMaxStruct(MinMaxRecord* r)
{
    auto pair = [](double& lo, double& hi, int selector) {
        lo = Units::convert(lo, selector);
        hi = Units::convert(hi, selector);
    };
    pair(r->min_temp, r->max_temp, kSelTemperature);
    pair(r->min_dew, r->max_dew, kSelDewpoint);
    pair(r->min_windchill, r->max_windchill, kSelWindchill);
    pair(r->min_heatindex, r->max_heatindex, kSelHeatIndex);
    pair(r->min_cloudbase, r->max_cloudbase, kSelCloudBase);
    pair(r->min_pressure, r->max_pressure, kSelPressure);
    pair(r->min_windspeed, r->max_windspeed, kSelWindspeed);
    pair(r->min_precipitation, r->max_precipitation, kSelRainRate);
    pair(r->min_cum_precipitation, r->max_cum_precipitation, kSelRainRate);
    pair(r->min_windgust, r->max_windgust, kSelWindspeed);
    pair(r->min_int_temp, r->max_int_temp, kSelTemperature);
}

MinMaxRecord StatsManagerThread::initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool, bool convert,
                                                             bool adjust_for_graphs) const
{
    MinMaxRecord r;
    initMinMaxStruct(&r);
    const int64_t newer = PeriodBounds::startIndex(startIndex);
    const int64_t older = olderEnd(newer, hours);
    struct Field
    {
        int item;
        double* lo;
        double* hi;
        int64_t* loIndex;
        int64_t* hiIndex;
    };
    // A row ties an item number of the hour to its four places in the record, so one loop serves
    // all the quantities. The numbers must follow the order of the items in the cache.
    const Field fields[] = {
        {0, &r.min_temp, &r.max_temp, &r.min_temp_index, &r.max_temp_index},
        {1, &r.min_dew, &r.max_dew, &r.min_dew_index, &r.max_dew_index},
        {2, &r.min_windchill, &r.max_windchill, &r.min_windchill_index, &r.max_windchill_index},
        {3, &r.min_heatindex, &r.max_heatindex, &r.min_heatindex_index, &r.max_heatindex_index},
        {4, &r.min_pressure, &r.max_pressure, &r.min_pressure_index, &r.max_pressure_index},
        {5, &r.min_windspeed, &r.max_windspeed, &r.min_windspeed_index, &r.max_windspeed_index},
        {6, &r.min_windgust, &r.max_windgust, &r.min_windgust_index, &r.max_windgust_index},
        {8, &r.min_precipitation, &r.max_precipitation, &r.min_precipitation_index, &r.max_precipitation_index},
        {10, &r.min_rh, &r.max_rh, &r.min_rh_index, &r.max_rh_index},
        {11, &r.min_int_hum, &r.max_int_hum, &r.min_int_hum_index, &r.max_int_hum_index},
        {12, &r.min_int_temp, &r.max_int_temp, &r.min_int_temp_index, &r.max_int_temp_index},
        {13, &r.min_solar_radiation, &r.max_solar_radiation, &r.min_solar_radiation_index,
         &r.max_solar_radiation_index},
    };
    // An empty period skips the search, yet the record is still completed below and marked valid,
    // with the starting limits as its values.
    if (older >= 0) {
        const auto t = table();
        const Now n = now();
        Pos from, to;
        // An hour's items at the place of its first minute (a part of an
        // hour counts its minutes from its first).
        auto visit = [&](const HourlyStatsItem* it, int back, int64_t first) {
            // The comparisons are strict, so of equal extremes the one met first keeps its time.
            // The parts come before the whole hours, the newest part first, and the hours then run
            // from new to old.
            for (const Field& f : fields) {
                const HourlyStatsItem& v = it[f.item];
                if (v.minute_of_max != -1 && v.max > *f.hi) {
                    *f.hi = v.max;
                    *f.hiIndex = indexOf(Pos{back, first + v.minute_of_max}, n);
                }
                if (v.minute_of_min != -1 && v.min < *f.lo) {
                    *f.lo = v.min;
                    *f.loIndex = indexOf(Pos{back, first + v.minute_of_min}, n);
                }
            }
            // A cloud base needs a temperature and a dew point of the hour.
            if (it[StatsItem::kTemperature].minute_of_max == -1 || it[StatsItem::kDewpoint].minute_of_max == -1)
                return true;
            // The base is formed from the hour's highest temperature and highest dew point. These
            // can fall in different minutes, so the result is placed at the first minute of the
            // hour or part.
            const double base = WeatherAlgorithms::calcCloudBaseFromC(it[0].max, it[1].max);
            if (base > r.max_cloudbase || base < r.min_cloudbase) {
                const int64_t at = indexOf(Pos{back, first}, n);
                if (base > r.max_cloudbase) {
                    r.max_cloudbase = base;
                    r.max_cloudbase_index = at;
                }
                if (base < r.min_cloudbase) {
                    r.min_cloudbase = base;
                    r.min_cloudbase_index = at;
                }
            }
            return true;
        };
        if (span(*t, n, newer, older, &from, &to)) {
            PeriodParts parts;
            const bool split = splitEndHours(n, &from, &to, newer, older, &parts);
            for (int k = 0; split && k < parts.count; ++k) {
                const PeriodPart& part = parts.parts[k];
                if (part.held && HourlyStatsFile::holdsReading(part.items))
                    visit(part.items, part.back, part.minute);
            }
            if (!split || parts.wholeHours)
                walkHours(*t, n, from, to,
                          [&](const HourlyStatsItem* it, int back, int h) { return visit(it, back, int64_t(h) * 60); });
        }
    }
    if (convert)
        convertMinMaxStruct(&r);
    // The cut to tens follows the conversion, so the figure is round in the unit shown. It goes
    // towards zero: 1237 becomes 1230 and -15 becomes -10.
    r.min_cloudbase = std::trunc(r.min_cloudbase / 10.0) * 10.0;
    r.max_cloudbase = std::trunc(r.max_cloudbase / 10.0) * 10.0;
    r.start_index = newer;
    // Fractions of an hour are dropped, so 1.5 is recorded as 1. A value that is not finite
    // becomes 0 and large ones are limited first, because converting them to an integer directly
    // would be undefined.
    r.period_in_hours = int64_t(std::isfinite(hours) ? std::clamp(hours, 0.0, 1e9) : 0.0);
    r.valid = true;
    // Gives a graph a gust scale reaching at least 4, in whatever unit the record now has. It
    // comes after the conversion and also lifts the limit left by a period without gusts.
    if (adjust_for_graphs && r.max_windgust < 4)
        r.max_windgust = 4;
    return r;
}

// ------------------------------------------------------------------ highest and lowest

StatsManagerThread::HiLo StatsManagerThread::findHighestOrLowestOverRange(int64_t newer, int64_t older, int selector,
                                                                          bool highest, bool fromOlderMinute) const
{
    HiLo result;
    // The direction belongs to the strongest gust, so highest plays no part here.
    // getMaxGustDirection calls this method again with the gust selector, which takes the path
    // through the cached items below.
    if (selector == kSelGustDirection) {
        result = getMaxGustDirection(newer, older);
        if (result.value == StatsValue::kNotFound || result.value == -StatsValue::kNotFound)
            return HiLo{};
        result.value = Units::convert(result.value, kSelGustDirection);
        return result;
    }
    // These derived quantities are searched minute by minute in the store and not in the hourly
    // items. The index decides whether anything was found, since the value returned without a find
    // looks like an ordinary number.
    if (selector == kSelApparentTempAus || selector == kSelApparentTempUS || selector == kSelHumidex) {
        int64_t index = -1;
        const double v = findHighestOrLowestRaw(newer, older, &index, selector, highest);
        if (index < 0)
            return HiLo{};
        return HiLo{Units::convert(v, selector), convertEntryToDate(index, 0)};
    }
    const int item = StatsItem::ofSelector(selector);
    if (item < 0)
        return result;

    // The search starts from the not-found value on the side that a reading will beat: as it
    // stands for the highest, negated for the lowest. If it is still there at the end, nothing was
    // found.
    double best = highest ? StatsValue::kNotFound : -StatsValue::kNotFound;
    int bestBack = -1;
    int32_t bestAt = -1;
    const auto t = table();
    const Now n = now();
    Pos from, to;
    if (span(*t, n, newer, older, &from, &to)) {
        auto take = [&](float value, int32_t at, int back) {
            if (at < 0)
                return;
            if (highest ? best < value : best > value) {
                best = value;
                bestAt = at;
                bestBack = back;
            }
        };
        // The times in the day and month extremes are minutes of the month, the same count
        // takeHour forms by adding the hour's first minute. This lets dateOf at the end treat all
        // three sources alike.
        auto takeExtreme = [&](const Extreme& e, int back) {
            if (highest)
                take(e.hi, e.hiAt, back);
            else
                take(e.lo, e.loAt, back);
        };
        // An hour's item at the place of its first minute.
        auto takeHour = [&](const HourlyStatsItem* it, int back, int64_t first) {
            if (!HourlyStatsFile::holdsReading(it))
                return;
            const HourlyStatsItem& v = it[item];
            if (highest)
                take(v.max, v.minute_of_max == -1 ? -1 : int32_t(first + v.minute_of_max), back);
            else
                take(v.min, v.minute_of_min == -1 ? -1 : int32_t(first + v.minute_of_min), back);
        };
        PeriodParts parts;
        const bool split = fromOlderMinute && splitEndHours(n, &from, &to, newer, older, &parts);
        for (int k = 0; split && k < parts.count; ++k)
            if (parts.parts[k].held)
                takeHour(parts.parts[k].items, parts.parts[k].back, parts.parts[k].minute);
        // No month counts back to -1, so the loop below does not run. Otherwise a period within
        // one hour would have that whole hour searched, with minutes outside the period.
        if (split && !parts.wholeHours)
            to = Pos{-1, 0};
        for (int back = from.back; back <= to.back; ++back) {
            bool present = false;
            const MonthBlock* b = blockAt(*t, n, back, &present);
            if (!present)
                break;
            if (!b)
                continue;
            const int last = daysBack(n, back) * 24 - 1;
            const int top = back == from.back ? from.hour() : last;
            const int bottom = back == to.back ? to.hour() : 0;
            // A month wholly inside the period is settled by its stored extremes, for 30 days when
            // the range is 719 to 0. Otherwise whole days use theirs, and just the hours at the
            // edges are read singly.
            if (top == last && bottom == 0) {
                takeExtreme(b->monthExtremes[item], back);
                continue;
            }
            int h = top;
            while (h >= bottom) {
                const int d = h / 24;
                if (h == d * 24 + 23 && d * 24 >= bottom) {
                    takeExtreme(b->dayExtremes[d][item], back);
                    h -= 24;
                    continue;
                }
                takeHour(b->hours[h], back, int64_t(h) * 60);
                --h;
            }
        }
    }
    if (bestBack < 0 || best == StatsValue::kNotFound || best == -StatsValue::kNotFound)
        return HiLo{};
    result.value = item >= StatsItem::kSynthetic1 && item <= StatsItem::kSynthetic5 ? convertItem(best, item)
                                                                                     : Units::convert(best, selector);
    result.date = dateOf(n, bestBack, bestAt);
    return result;
}

// Summarises the whole hours that hold the two ends, without cutting them at the minute.
// hoursWithData counts hours with any reading, hours those with this item; if the latter is 0,
// lowest and highest are 0 and mean nothing.
StatsManagerThread::ItemSummary StatsManagerThread::summariseItemOverHours(int64_t newer, int64_t older,
                                                                         int item) const
{
    ItemSummary r;
    if (item < 0 || item >= 52)
        return r;
    const auto t = table();
    const Now n = now();
    Pos from, to;
    if (!span(*t, n, newer, older, &from, &to))
        return r;
    double lo = 0, hi = 0, sum = 0;
    int averaged = 0;
    walkHours(*t, n, from, to, [&](const HourlyStatsItem* it, int, int) {
        ++r.hoursWithData;
        const HourlyStatsItem& v = it[item];
        if (v.minute_of_max == -1)
            return true;
        // The first hour sets both limits whatever its values are. Comparing with the initial 0
        // would report 0 as the lowest of a period that stayed above it.
        if (r.hours == 0 || v.max > hi)
            hi = v.max;
        if (r.hours == 0 || v.min < lo)
            lo = v.min;
        ++r.hours;
        // An unusable heat index average is left out of the mean but the hour's extremes have
        // already been taken. The mean therefore has its own count and can rest on fewer hours
        // than r.hours.
        if (item != StatsItem::kHeatIndex || (v.average > -500 && v.average < 500)) {
            sum += v.average;
            ++averaged;
        }
        return true;
    });
    r.lowest = lo;
    r.highest = hi;
    if (averaged)
        r.average = sum / averaged;
    return r;
}

StatsManagerThread::ItemSummary StatsManagerThread::summariseHourWithin(int64_t index, int64_t newest, int64_t oldest,
                                                                        int item) const
{
    const Now n = now();
    const auto p = locate(index, n);
    if (item < 0 || item >= 52 || !p)
        return ItemSummary{};
    const int64_t first = indexOf(Pos{p->back, int64_t(p->hour()) * 60}, n);
    const int64_t last = indexOf(Pos{p->back, int64_t(p->hour()) * 60 + 59}, n);
    // An hour wholly inside the period comes from the cache. One that is cut is read from the
    // store's minutes: if the hour has indexes 89 to 30 and the period's oldest is 60, minutes 60
    // to 30 are used.
    if (first <= oldest && last >= newest)
        return summariseItemOverHours(index, index, item);
    ItemSummary r;
    HourlyStatsItem items[HourlyStatsFile::kItems];
    if (!m_env.store || !m_env.store->minutesOfSpan(std::min(first, oldest), std::max(last, newest), items))
        return r;
    const HourlyStatsItem& v = items[item];
    r.hoursWithData = HourlyStatsFile::holdsReading(items) ? 1 : 0;
    if (v.minute_of_max == -1)
        return r;
    r.hours = 1;
    r.lowest = v.min;
    r.highest = v.max;
    if (item != StatsItem::kHeatIndex || (v.average > -500 && v.average < 500))
        r.average = v.average;
    return r;
}

double StatsManagerThread::findHighestOrLowestRaw(int64_t newer, int64_t older, int64_t* index, int selector,
                                                  bool highest) const
{
    *index = -1;
    // Without a find the starting limit is returned with an index of -1, so callers have to test
    // the index. The value is not converted here.
    double best = highest ? -10000.0 : 10000.0;
    SkyloomDataManager* store = m_env.store;
    if (!store || (selector != kSelApparentTempAus && selector != kSelApparentTempUS && selector != kSelHumidex))
        return best;
    newer = std::max<int64_t>(newer, 0);
    // Never beyond the minutes the store holds.
    older = std::min({older, store->getOldestIndex(), store->sampleCache().start_index});
    // The quantity as the store derives it from a minute: none without every
    // reading it is formed from, and none in a filled copy of a neighbour (the
    // extreme is at the minute its readings were taken).
    const int key = selector == kSelApparentTempAus  ? SkyloomDataManager::ApparentAusKey
                    : selector == kSelApparentTempUS ? SkyloomDataManager::ApparentUSKey
                                                     : SkyloomDataManager::HumidexKey;
    // Runs from the newest minute to the oldest with a strict comparison, so the newest of equal
    // extremes is kept. The time taken grows with the length of the period.
    for (int64_t k = newer; k <= older; ++k) {
        // A filled minute, a copy of a reading taken elsewhere (perhaps
        // outside the period), is none.
        const std::optional<double> v = store->readingAtIndex(key, k);
        if (v && (highest ? *v > best : *v < best)) {
            best = *v;
            *index = k;
        }
    }
    return best;
}

StatsManagerThread::HiLo StatsManagerThread::getMaxGustDirection(int64_t newer, int64_t older) const
{
    // Just the time of the gust is used from this search; the direction is then read from the
    // sample of that minute.
    const HiLo gust = findHighestOrLowestOverRange(newer, older, kSelWindGust, true);
    if (!gust.date.isValid() || !m_env.store)
        return HiLo{};
    // The lock is taken after the search and held until the return value has been built, so the
    // direction is copied out of the sample while the store is still locked.
    QMutexLocker locker(&m_env.store->lock());
    return HiLo{m_env.store->getSample(gust.date).winddirection_degrees, gust.date};
}

double StatsSettings::number(const SettingKey& setting)
{
    auto number = [](const QString& text, double* out) {
        bool ok = false;
        *out = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(*out);
    };
    double v = 0;
    if (number(setting.as<QString>(), &v) || number(QString::fromUtf8(setting.factory()), &v))
        return v;
    return 0.0;
}
