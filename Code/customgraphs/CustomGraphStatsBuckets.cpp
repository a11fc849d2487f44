/*
 * Cuts a calendar period into hour, day or month buckets and finds the lowest, highest and average
 * of a quantity in each from the statistics cache. A caller takes a period, cuts it with the
 * newest stored minute as the limit, then hands each bucket to a reader, which maps local dates to
 * sample indexes and summarises the hours between them. Rolling periods use no buckets and step
 * back from a scroll index instead. Indexes count back in time, so the newer end of a range is the
 * smaller number.
 */
#include "customgraphs/CustomGraphStatsBuckets.h"

#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <algorithm>

namespace CustomGraphStatsBuckets {

Period anchoredPeriod(int row, const QDateTime& now)
{
    Period p;
    const QDate today = now.date();
    if (!today.isValid())
        return p;
    switch (row) {
    case 0:
        p.first = p.last = today;
        p.divisions = 24;
        break;
    case 1:
        // Qt numbers Monday 1 to Sunday 7; the week starts on Sunday.
        p.first = today.addDays(-(today.dayOfWeek() % 7));
        p.last = p.first.addDays(6);
        p.divisions = 7;
        break;
    case 2:
        p.first = QDate(today.year(), today.month(), 1);
        p.last = QDate(today.year(), today.month(), today.daysInMonth());
        p.divisions = today.daysInMonth();
        break;
    case 3:
        p.first = QDate(today.year(), 1, 1);
        p.last = QDate(today.year(), 12, 31);
        p.divisions = 12;
        break;
    default:
        return p;
    }
    // The row is set only once a case has matched, so a row of -1 marks both an unknown row and an
    // invalid date; buckets() returns nothing for it.
    p.row = row;
    // Both end days count, and each is 1440 minutes even when the clocks change: a 30-day month is
    // 43200. Bucket offsets use the same measure, so the two stay in step on the axis.
    p.axisMinutes = (p.first.daysTo(p.last) + 1) * 1440;
    return p;
}

namespace {

// The hours of a local day that exist on its clock: all but one skipped
// whole when daylight-saving time begins. An hour the clocks enter or leave
// part way (a change of 30 minutes, or at 45 minutes past) keeps its minutes
// before or after the gap.
bool hourExists(const QDate& d, int h, bool dstChange)
{
    if (!dstChange)
        return true;
    // Qt answers an invalid time for a wall-clock time in the gap.
    const auto onTheClock = [&](int minute) {
        const QDateTime t(d, QTime(h, minute));
        // Comparing the parts as well as the validity also rejects a time that was moved out of
        // the gap instead of being marked invalid.
        return t.isValid() && t.date() == d && t.time().hour() == h && t.time().minute() == minute;
    };
    return onTheClock(0) || onTheClock(59);
}

// Compares the UTC offsets of this midnight and the next, which spares ordinary days the test of
// each hour. It is also true on the day the clocks go back, where hourExists then finds the hours
// present.
bool dstChangesOn(const QDate& d)
{
    return QDateTime(d, QTime(0, 0)).offsetFromUtc() != QDateTime(d.addDays(1), QTime(0, 0)).offsetFromUtc();
}

} // namespace

std::vector<Bucket> buckets(const Period& period, Size size, const QDateTime& latest, int everyNthHour)
{
    std::vector<Bucket> out;
    if (period.row < 0 || !latest.isValid())
        return out;
    // Zero or a negative step would break the modulo below; 1 keeps every hour.
    everyNthHour = std::max(1, everyNthHour);
    const QDate latestDay = latest.date();
    const int latestMinute = latest.time().hour() * 60 + latest.time().minute();
    // Decides by a bucket's first minute alone, so the bucket that holds the newest minute is kept
    // with its full span although its end is still to come.
    auto after = [&](const QDate& d, int minute) {
        return d > latestDay || (d == latestDay && minute > latestMinute);
    };
    if (size == Size::Month) {
        for (QDate m(period.first.year(), period.first.month(), 1); m <= period.last; m = m.addMonths(1)) {
            const QDate first = std::max(m, period.first);
            if (after(first, 0))
                break;
            // In a year of 365 days March gets the offset 59 * 1440 = 84960 and the slot 31 * 1440
            // = 44640.
            out.push_back(Bucket{first, 0, QDate(m.year(), m.month(), m.daysInMonth()), 1439,
                                 period.first.daysTo(first) * 1440, int64_t(m.daysInMonth()) * 1440});
        }
        return out;
    }
    for (QDate d = period.first; d <= period.last; d = d.addDays(1)) {
        const int64_t dayOffset = period.first.daysTo(d) * 1440;
        if (after(d, 0))
            break;
        if (size == Size::Day) {
            out.push_back(Bucket{d, 0, d, 1439, dayOffset, 1440});
            continue;
        }
        const bool dstChange = dstChangesOn(d);
        for (int h = 0; h < 24; ++h) {
            // The hour is counted from the start of the period, not of the day. With a step of 12,
            // the second day has hours 24 to 47, of which 24 and 36 are kept: its 00:00 and 12:00.
            if ((dayOffset / 60 + h) % everyNthHour != 0 || !hourExists(d, h, dstChange))
                continue;
            // Later days lie after the newest minute too, so the whole walk ends here, not just
            // this day.
            if (after(d, h * 60))
                return out;
            out.push_back(Bucket{d, h * 60, d, h * 60 + 59, dayOffset + h * 60, 60});
        }
    }
    return out;
}

bool isDayTotal(int selector) { return selector == kSelRainTotal || selector == kSelSunshineHours; }

Reader::Reader(const StatsManager& manager) :
    m_manager(manager), m_cache(manager.host().cache())
{
    if (m_cache)
        m_latest = m_cache->dateOfIndex(0);
}

int64_t Reader::indexOf(const QDate& day, int minuteOfDay) const
{
    if (!m_cache)
        return 0;
    // Looking up midnight once per day is enough, since a bucket usually asks for several minutes
    // of the same day.
    if (day != m_day) {
        m_day = day;
        // The store's index of the day's 00:00, also on a day whose clocks
        // skip that minute (its first moment is then a later one).
        if (const SkyloomDataManager* store = m_manager.context().store) {
            LocalTime::Parts midnight;
            midnight.year = day.year();
            midnight.month = day.month();
            midnight.day = day.day();
            m_dayIndex = store->indexOfParts(midnight);
        } else {
            m_dayIndex = m_cache->indexOfDate(QDateTime(day, QTime(0, 0)));
        }
    }
    // Later minutes have smaller indexes. If midnight is index 600, 09:00 is 600 - 540 = 60, while
    // 23:59 would be -839 and becomes 0, the newest sample.
    return std::max<int64_t>(0, m_dayIndex - minuteOfDay);
}

namespace {

// The figures of a summary of the statistics, in the user's units.
Figures figuresOfSummary(const StatsManager& manager, int item, const StatsManagerThread::ItemSummary& s)
{
    Figures f;
    if (s.hours == 0 || !s.average)
        return f;
    auto convert = [&](double v) {
        // Synthetic items have no fixed conversion: the host gives the units type of their
        // channel, and without one the stored value is passed on as it is.
        if (item >= StatsItem::kSynthetic1 && item <= StatsItem::kSynthetic5) {
            const std::optional<int> units = manager.host().synthUnitsType(item - StatsItem::kSynthetic1);
            return units ? Units::convert(v, *units) : v;
        }
        const int conversion = StatsItem::conversion(item);
        return conversion ? Units::convert(v, conversion) : v;
    };
    f.present = true;
    f.lowest = convert(s.lowest);
    f.highest = convert(s.highest);
    f.average = convert(*s.average);
    return f;
}

}  // namespace

// A selector without a statistics item gives a negative item and so empty figures.
Figures Reader::figures(int selector, int64_t newer, int64_t older) const
{
    const int item = StatsItem::ofSelector(selector);
    if (!m_cache || item < 0)
        return {};
    return figuresOfSummary(m_manager, item, m_cache->summariseItemOverHours(newer, older, item));
}

std::optional<double> Reader::dayTotal(int selector, int64_t index) const
{
    if (!m_cache)
        return std::nullopt;
    return m_cache->dayTotalIfRead(
        selector == kSelRainTotal ? StatsManagerThread::Total::Rain : StatsManagerThread::Total::Sunshine, index);
}

// Uses m_cache without a check, so callers must have tested it first.
bool Reader::hasData(int64_t newer, int64_t older) const
{
    return m_cache->summariseItemOverHours(newer, older, StatsItem::kTemperature).hoursWithData > 0;
}

Figures Reader::hourFigures(int selector, int64_t index) const
{
    if (!isDayTotal(selector))
        return figures(selector, index, index);
    Figures f;
    if (!m_cache || !hasData(index, index))
        return f;
    const std::optional<double> total = dayTotal(selector, index);
    if (!total)
        return f;
    f.present = true;
    // One day has one total, so all three figures carry it and any statistic drawn shows the same
    // value.
    f.lowest = f.highest = f.average = *total;
    return f;
}

Figures Reader::hourFiguresWithin(int selector, int64_t index, int64_t newest, int64_t oldest) const
{
    const int item = StatsItem::ofSelector(selector);
    // A day total belongs to the whole day and is not cut to the period's ends, so it takes the
    // plain hour path.
    if (isDayTotal(selector) || !m_cache || item < 0)
        return hourFigures(selector, index);
    return figuresOfSummary(m_manager, item, m_cache->summariseHourWithin(index, newest, oldest, item));
}

Figures Reader::figuresOf(int selector, const Bucket& bucket) const
{
    if (!m_cache)
        return {};
    if (!isDayTotal(selector)) {
        // The bucket's last minute gives the newer, smaller index and therefore goes first.
        const int64_t newer = indexOf(bucket.lastDay, bucket.lastMinute);
        return figures(selector, newer, indexOf(bucket.firstDay, bucket.firstMinute));
    }
    if (bucket.slotMinutes <= 60)
        return hourFigures(selector, indexOf(bucket.firstDay, bucket.firstMinute));
    Figures f;
    double sum = 0, best = 0;
    int days = 0;
    // The walk must stop at the newest stored day: indexOf answers 0 for later days, and the
    // newest hour would be counted again for each of them.
    for (QDate d = bucket.firstDay; d <= bucket.lastDay && d <= m_latest.date(); d = d.addDays(1)) {
        const int64_t first = indexOf(d, 0);
        if (!hasData(indexOf(d, 1439), first))
            continue;
        const std::optional<double> total = dayTotal(selector, first);
        if (!total)
            continue;
        // The first day counted sets the maximum. Totals of 2 and 6 with an empty day between them
        // give 6 as lowest and highest and 4 as average, as the empty day is not in the divisor.
        best = days == 0 ? *total : std::max(best, *total);
        sum += *total;
        ++days;
    }
    if (days == 0)
        return f;
    f.present = true;
    f.lowest = f.highest = best;
    f.average = sum / days;
    return f;
}

// Wider steps while resizing mean fewer summaries per redraw: a period of 4320 minutes needs 540
// positions at 8 minutes instead of 4320 at 1.
int rollingSpacing(int graphType, int64_t minutes, bool resizing)
{
    if (graphType == 1)
        return 60;
    if (minutes > 21600)
        return graphType == 2 ? (resizing ? 120 : 60) : (resizing ? 240 : 120);
    if (minutes > 11520)
        return resizing ? 120 : 60;
    if (minutes > 5760)
        return resizing ? 60 : 30;
    if (minutes > 2880)
        return resizing ? 8 : 1;
    return 60;
}

std::vector<Window> rollingWindows(const Reader& reader, int selector, int64_t minutes, int64_t scroll, int spacing,
                                   const std::function<MinuteShown(int64_t)>& shown)
{
    std::vector<Window> out;
    if (minutes <= 0 || spacing <= 0 || scroll < 0)
        return out;
    out.reserve(size_t(minutes / spacing + 1));
    for (int64_t i = 0; i < minutes; i += spacing) {
        Window w;
        w.minutesBack = i;
        const int64_t index = scroll + i;
        if (!shown || shown(index) != MinuteShown::Nothing)
            w.figures = reader.hourFiguresWithin(selector, index, scroll, scroll + minutes - 1);
        // A position without figures is still added, so that the curve can break there instead of
        // bridging the gap.
        out.push_back(w);
    }
    return out;
}

BarLayout barLayout(double slotWidth, int bars, double plotWidth)
{
    BarLayout b;
    // The negated comparisons also refuse NaN. A plot at least one point wide keeps the bounds of
    // the clamp below in order.
    if (bars < 1 || !(plotWidth >= 1) || !(slotWidth > 0))
        return b;
    b.count = bars;
    // The 16 points of free space are only taken when each bar keeps at least one point. A slot of
    // 40 with 3 bars gives widths of 8: 6 + 3 * 8 + 2 * 2 = 34, leaving 6 on the right.
    if (slotWidth >= 16 + bars) {
        // 6 points free on the left, 2 between bars, the rest on the right.
        b.lead = 6;
        b.gap = 2;
        b.width = (slotWidth - 16) / bars;
    } else {
        b.width = slotWidth / bars;
    }
    // In very narrow slots the minimum wins and bars run into the next slot: 3 bars in 2 points
    // would be 0.67 wide and become 1.
    b.width = std::clamp(b.width, 1.0, plotWidth);
    return b;
}

} // namespace CustomGraphStatsBuckets
