/*
 * Plots up to three series over a rolling window that ends at the view's scroll index. drawData
 * first has the source work out the bounds for that window, then turns them into ranges shared by
 * the series. Selector 8 goes through plotGraphPrecipCum, which sums rain per day, and the other
 * selectors through plotGraph. Both collect points in a CustomGraphLine, with the newest minute at
 * the right, and hand its paths to paintSeries.
 */
#include "customgraphs/CustomGraphPlotterRealTime.h"

#include "customgraphs/CustomGraphLine.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphView.h"
#include "store/MinuteSample.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Minutes that hold data: real, filled and synthetic repeats. Empty minutes,
// and void ones (a minute the store does not hold), leave a gap, and so does
// a value that a minute cannot hold (the store's "no value" marks).
bool drawable(MinuteShown shown, double v)
{
    if (shown == MinuteShown::Nothing)
        return false;
    // Both limits are exclusive, so -9999 itself counts as no value; NaN and infinity are refused
    // as well.
    return std::isfinite(v) && v > -9999.0 && v < 1e6;
}

} // namespace

CustomGraphPlotterRealTime::CustomGraphPlotterRealTime(CustomGraphView& view) : CustomGraphPlotter(view) {}

QStringList CustomGraphPlotterRealTime::setupPeriodMenu() const
{
    return rollingPeriodTitles();
}

int CustomGraphPlotterRealTime::translateMenuSelectionToDataSel(int64_t row)
{
    // A row the table lacks gives 0, which drawData skips as "no series".
    return rtSelectorAt(row, 0);
}

QString CustomGraphPlotterRealTime::seriesMenuIndexToString(int64_t row)
{
    CustomGraphSource* s = source();
    const int selector = rtSelectorAt(row, 0);
    return rtTitleAt(row) + QStringLiteral(" ") + (s ? s->getUnitsString(selector) : QString());
}

void CustomGraphPlotterRealTime::drawGrid(QPainter& p)
{
    drawRealTimeGrid(p);
    draw_day_lines(p, myView.period());
    draw_time_labels(p, myView.period());
}

void CustomGraphPlotterRealTime::draw_day_lines(QPainter& p, int64_t period)
{
    drawRollingDayLines(p, period);
}

void CustomGraphPlotterRealTime::draw_time_labels(QPainter& p, int64_t period)
{
    drawRollingTimeLabels(p, period);
}

// Returns how many minutes to advance per point. A window of 11520 minutes still falls under the
// first rule (4 while resizing, else 1). At 80640 minutes it is 32 while resizing, otherwise 8 for
// filled styles and 1 for lines; selectors 7 and 12 stay at 1 so that no peak is skipped.
int64_t CustomGraphPlotterRealTime::sampleStep(int64_t length, int selector, int64_t style, bool resizing)
{
    int64_t step = 1;
    if (length > 4320)
        step = resizing ? 4 : 1;
    if (length > 11520) {
        if (resizing)
            step = 32;
        else
            step = (selector == 7 || selector == 12 || style < 3) ? 1 : 8;
    }
    return step;
}

void CustomGraphPlotterRealTime::drawData(QPainter& p)
{
    const int64_t length = rollingPeriodMinutes(myView.period());
    const int s[3] = {seriesSelector(1), seriesSelector(2), seriesSelector(3)};
    CustomGraphSource* src = source();
    if (src && length > 0) {
        const bool rain = s[0] == 8 || s[1] == 8 || s[2] == 8;
        // Must run before familyRanges, which reads the axis bounds.
        src->initMinMaxOverPeriodInHours(double(length) / 60.0, myView.scrollIndex(), false, rain);
    }
    const FamilyRanges ranges = familyRanges(s[0], s[1], s[2]);
    for (int n = 1; n <= 3; ++n) {
        const int sel = s[n - 1];
        if (sel == 0)
            continue;
        // An unknown period has length 0: nothing is plotted, but the scale is still drawn.
        if (length > 0) {
            if (sel == 8)
                plotGraphPrecipCum(p, length, myView.seriesColour(n), myView.drawingStyle(n),
                                   myView.seriesLineWidth(n), myView.seriesShadow(n), ranges.max_rain,
                                   ranges.min_rain);
            else
                plotGraph(p, sel, length, myView.seriesColour(n), myView.drawingStyle(n), myView.seriesLineWidth(n),
                          myView.seriesShadow(n), ranges);
        }
        draw_scale(p, myView.bounds(), true, sel, false, n, myView.seriesColour(n), ranges);
    }
}

void CustomGraphPlotterRealTime::plotGraph(QPainter& p, int selector, int64_t length, const QColor& colour,
                                           int64_t style, double line_width, bool use_shadow,
                                           const FamilyRanges& ranges)
{
    // Reset before the early returns, so that a series that draws nothing does not keep the count
    // of the one before.
    m_lastPoints = 0;
    CustomGraphSource* src = source();
    if (!src || !src->hasStore() || selector == 0 || length <= 0)
        return;
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), h = b.height();
    const int64_t step = sampleStep(length, selector, style, resizeInProgress);
    // sw is the largest change allowed between neighbouring points. A filter of 0 gives 3 and no
    // smoothing, 0.5 gives 1.5, and 1 gives 0, which is raised to 0.07 so the curve can still
    // move.
    double sw = 3.0 - 3.0 * double(float(src->filter1()));
    const bool smooth = sw < 2.95;
    if (smooth && sw < 0.07)
        sw = 0.07;
    const ValueRange r = seriesRange(selector, ranges);
    // The 60 is the 36 points below the plot area plus the 24 above it. With h = 360 and a range
    // of 0 to 100, one unit is 3 points.
    const double ky = (h - 60) / (r.max - r.min);
    const double kx = plotWidth() / double(length);
    const double left = x + double(left_margin);
    // Peaks of rain rate and gust must survive the merging of a column.
    const auto pick = (selector == 7 || selector == 12) ? CustomGraphLine::Pick::Highest : CustomGraphLine::Pick::Mean;
    CustomGraphLine line(y + 36, pick);
    bool first = true;
    const int64_t scroll = myView.scrollIndex();
    // o counts minutes back from the newest one shown, so smoothing also runs from new to old.
    for (int64_t o = 0; o < length; o += step) {
        double v = 0;
        const MinuteShown kind = src->sampleAt(selector, scroll + o, v);
        if (!drawable(kind, v)) {
            // old_value is left alone, so after a gap smoothing goes on from the last value before
            // it.
            line.gap();
            continue;
        }
        if (smooth) {
            if (first) {
                old_value = v;
            } else if (v != old_value) {
                // With sw = 1.5 and old_value 20, a reading of 25 is drawn at 21.5 and the next 25
                // at 23.
                if (v > old_value + sw)
                    v = old_value + sw;
                else if (v < old_value - sw)
                    v = old_value - sw;
                old_value = v;
            }
        }
        first = false;
        double py = (v - r.min) * ky + y + 36;
        if (py < 0)
            py = y + 36;
        line.add(left + kx * double(length - o), py);
    }
    m_lastPoints = line.pointCount();
    if (m_lastPoints == 0)
        return;
    paintSeries(p, line.line(), isFilledStyle(style) ? line.area() : QPainterPath(), colour, style, line_width,
                use_shadow);
}

void CustomGraphPlotterRealTime::plotGraphPrecipCum(QPainter& p, int64_t length, const QColor& colour,
                                                    int64_t style, double line_width, bool use_shadow,
                                                    double max_rain, double min_rain)
{
    m_lastPoints = 0;
    CustomGraphSource* src = source();
    if (!src || !src->hasStore() || length <= 0)
        return;
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), h = b.height();
    // Also catches a family without series (min 100000, max -100000), keeping the divisor below
    // positive.
    if (!(max_rain > min_rain))
        max_rain = min_rain + 1;
    const double ky = (h - 60) / (max_rain - min_rain);
    const double kx = plotWidth() / double(length);
    const double left = x + double(left_margin);
    // A rise between two readings that reaches this limit is not counted as rain.
    const double jump = src->rainInInches() ? 2.0 : 50.0;
    const int64_t scroll = myView.scrollIndex();
    const int64_t start = scroll + length;
    // The sum starts at the midnight before the oldest minute shown.
    const int64_t scanFrom = start + src->minuteOfDay(start);
    CustomGraphLine line(y + 36, CustomGraphLine::Pick::Last);
    double total = 0;
    double previous = 0;
    bool havePrevious = false;
    int64_t dayCounter = 0;
    // Runs from old to new, unlike plotGraph, because the total builds up in time; no minutes are
    // skipped, even while resizing.
    for (int64_t i = scanFrom; i >= scroll; --i) {
        // Works as a midnight reset because the scan began at midnight. previous is kept, so a
        // rise across midnight counts towards the new day.
        if (dayCounter == 1440) {
            dayCounter = 0;
            total = 0;
        }
        ++dayCounter;
        double t = 0;
        const MinuteShown shown = src->sampleAt(8, i, t);
        // Minutes that are not real readings leave the total unchanged, yet are drawn as a flat
        // stretch unless they are Nothing.
        if (shown == MinuteShown::Reading && std::isfinite(t) && t >= 0 && t < 1e6) {
            if (!havePrevious) {
                previous = t;
                havePrevious = true;
            }
            // A falling counter adds nothing and becomes the new base: 10.0, 10.4, 0.2, 0.5 gives
            // 0.4 + 0 + 0.3 = 0.7.
            if (t > previous && t - previous < jump)
                total += t - previous;
            previous = t;
        }
        // Minutes before the window feed the total but get no point.
        if (i > start)
            continue;
        if (shown == MinuteShown::Nothing) {
            line.gap();
            continue;
        }
        // With min_rain 0, a zero total lies one point above the area's base at y + 36.
        double py = (total - min_rain) * ky + y + 37;
        if (py < 0)
            py = y + 37;
        line.add(left + kx * double(start - i), py);
    }
    m_lastPoints = line.pointCount();
    if (m_lastPoints == 0)
        return;
    paintSeries(p, line.line(), isFilledStyle(style) ? line.area() : QPainterPath(), colour, style, line_width,
                use_shadow);
}
