/*
 * Plots stored samples over a calendar period, from its start at the left edge towards now.
 * Minutes are numbered back from the newest sample, so the walks begin at the large start index
 * and count down. drawData has the source gather the period's extremes, takes the value ranges,
 * then sends each chosen selector to plotGraph, or to plotGraphPrecipCum for 8, and adds its
 * scale. Both walks feed points and gaps to a CustomGraphLine, whose path paintSeries draws.
 */
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"

#include "customgraphs/CustomGraphLine.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphView.h"
#include "store/MinuteSample.h"

#include <QPainter>

#include <cmath>

namespace {

// Besides empty minutes this turns down non-finite values, values at or below -9999 and values
// from 1e6 up, which would throw the line far off the plot.
bool drawable(MinuteShown shown, double v)
{
    if (shown == MinuteShown::Nothing)
        return false;
    return std::isfinite(v) && v > -9999.0 && v < 1e6;
}

} // namespace

CustomGraphPlotterRealTimeAnchored::CustomGraphPlotterRealTimeAnchored(CustomGraphView& view)
    : CustomGraphPlotter(view)
{
}

QStringList CustomGraphPlotterRealTimeAnchored::setupPeriodMenu() const
{
    // The fourth title is not looked up.
    return anchoredPeriodTitles(QStringLiteral("Year"));
}

int CustomGraphPlotterRealTimeAnchored::translateMenuSelectionToDataSel(int64_t row)
{
    return rtSelectorAt(row, 0);
}

QString CustomGraphPlotterRealTimeAnchored::seriesMenuIndexToString(int64_t row)
{
    CustomGraphSource* s = source();
    return rtTitleAt(row) + QStringLiteral(" ") + (s ? s->getUnitsString(rtSelectorAt(row, 0)) : QString());
}

void CustomGraphPlotterRealTimeAnchored::drawGrid(QPainter& p)
{
    drawRealTimeGrid(p);
    draw_day_lines(p, myView.period());
    draw_time_labels(p, myView.period());
}

void CustomGraphPlotterRealTimeAnchored::draw_day_lines(QPainter& p, int64_t period)
{
    drawAnchoredDayLines(p, period);
}

void CustomGraphPlotterRealTimeAnchored::draw_time_labels(QPainter& p, int64_t period)
{
    drawAnchoredTimeLabels(p, period);
}

// The tests run from short to long and a later match overrides an earlier one. A week (10080) is
// read in full, or at step 32 while resizing. A 31-day month (44640) takes 48 while resizing, 8
// for styles from 3 up unless the selector is 7, otherwise 1. A 365-day year (525600) takes 720
// while resizing, otherwise 30, or 2 for selector 7.
int64_t CustomGraphPlotterRealTimeAnchored::sampleStep(int64_t length, int selector, int64_t style, bool resizing)
{
    int64_t step = 1;
    if (length > 5760)
        step = resizing ? 32 : 1;
    if (length > 11520)
        step = resizing ? 48 : selector == 7 ? 1 : style >= 3 ? 8 : 1;
    if (length > 46080)
        step = resizing ? 720 : selector == 7 ? 2 : 30;
    return step;
}

void CustomGraphPlotterRealTimeAnchored::drawData(QPainter& p)
{
    const AnchoredPeriod period = anchoredPeriod(myView.period());
    const int s[3] = {seriesSelector(1), seriesSelector(2), seriesSelector(3)};
    CustomGraphSource* src = source();
    if (src) {
        const bool rain = s[0] == 8 || s[1] == 8 || s[2] == 8;
        // The start index is in minutes and the call takes hours, so 630 becomes 10.5. It must run
        // before familyRanges, so that the ranges fit this period.
        src->initMinMaxOverPeriodInHours(double(period.start) / 60.0, 0, false, rain);
    }
    const FamilyRanges ranges = familyRanges(s[0], s[1], s[2]);
    co2_min = ranges.min_co2;
    co2_max = ranges.max_co2;
    for (int n = 1; n <= 3; ++n) {
        const int sel = s[n - 1];
        if (sel == 0)
            continue;
        if (sel == 8)
            plotGraphPrecipCum(p, period.length, period.start, myView.seriesColour(n), myView.drawingStyle(n),
                               myView.seriesLineWidth(n), myView.seriesShadow(n), ranges.max_rain, ranges.min_rain);
        else
            plotGraph(p, sel, period.length, period.start, myView.seriesColour(n), myView.drawingStyle(n),
                      myView.seriesLineWidth(n), myView.seriesShadow(n), ranges);
        draw_scale(p, myView.bounds(), true, sel, false, n, myView.seriesColour(n), ranges);
    }
}

void CustomGraphPlotterRealTimeAnchored::plotGraph(QPainter& p, int selector, int64_t length, int64_t start_index,
                                                   const QColor& colour, int64_t style, double line_width,
                                                   bool use_shadow, const FamilyRanges& ranges)
{
    // Cleared ahead of the early returns, so a plot that draws nothing reports 0 points.
    m_lastPoints = 0;
    CustomGraphSource* src = source();
    if (!src || !src->hasStore() || selector == 0 || length <= 0)
        return;
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), h = b.height();
    const int64_t step = sampleStep(length, selector, style, resizeInProgress);
    const ValueRange r = seriesRange(selector, ranges);
    // The lowest value of the range lands at y + 36 and the highest at y + h - 24, which together
    // leave the 60 units taken off the height.
    const double ky = (h - 60) / (r.max - r.min);
    const double kx = plotWidth() / double(length);
    const double left = x + double(left_margin);
    // A mean would flatten short peaks where several samples share a pixel column, so these two
    // selectors keep the highest.
    const auto pick = selector == 7 || selector == 12 ? CustomGraphLine::Pick::Highest : CustomGraphLine::Pick::Mean;
    CustomGraphLine line(y + 36, pick);
    // Thinned walks read the same minutes of each hour at every redraw.
    const int64_t minuteOfHour = int64_t(src->now().toUTC().time().minute());
    for (int64_t index = start_index - minuteOfHour % step; index > 0; index -= step) {
        // A minute the clocks skip keeps its place on the axis, empty.
        if (!src->clockShows(index)) {
            line.gap();
            continue;
        }
        double v = 0;
        const MinuteShown kind = src->sampleAt(selector, index, v);
        if (!drawable(kind, v)) {
            line.gap();
            continue;
        }
        double py = (v - r.min) * ky + y + 36;
        if (py < 0)
            py = y + 36;
        // With a day of 1440 minutes and a start index of 600, index 0 lands at 600/1440 of the
        // plot width and the rest of the axis stays empty.
        line.add(left + double(start_index - index) * kx, py);
    }
    m_lastPoints = line.pointCount();
    if (m_lastPoints == 0)
        return;
    paintSeries(p, line.line(), isFilledStyle(style) ? line.area() : QPainterPath(), colour, style, line_width,
                use_shadow);
}

void CustomGraphPlotterRealTimeAnchored::plotGraphPrecipCum(QPainter& p, int64_t length, int64_t start_index,
                                                            const QColor& colour, int64_t style, double line_width,
                                                            bool use_shadow, double max_rain, double min_rain)
{
    m_lastPoints = 0;
    CustomGraphSource* src = source();
    if (!src || !src->hasStore() || length <= 0)
        return;
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), h = b.height();
    if (!(max_rain > min_rain))
        max_rain = min_rain + 1;
    const double ky = (h - 60) / (max_rain - min_rain);
    const double kx = plotWidth() / double(length);
    const double left = x + double(left_margin);
    const double jump = src->rainInInches() ? 2.0 : 50.0;
    CustomGraphLine line(y + 36, CustomGraphLine::Pick::Last);
    double total = 0, previous = 0;
    bool havePrevious = false;
    int64_t day = 0;
    for (int64_t j = start_index; j >= 0; --j) {
        // The walk starts at the period's first minute, so each 1440 indexes end a day. Skipped
        // and empty minutes are counted too, which keeps the reset at midnight. The previous
        // reading survives it.
        if (day == 1440) {
            day = 0;
            total = 0;
        }
        ++day;
        if (!src->clockShows(j)) {
            line.gap();
            continue;
        }
        double t = 0;
        const MinuteShown shown = src->sampleAt(8, j, t);
        if (shown == MinuteShown::Reading && std::isfinite(t) && t >= 0 && t < 1e6) {
            // A rise of jump or more is left out of the total, yet the reading still becomes the
            // new level: with a limit of 50, going from 10 to 70 and then 71 adds 1.
            if (havePrevious && t > previous && t - previous < jump)
                total += t - previous;
            previous = t;
            havePrevious = true;
        }
        if (shown == MinuteShown::Nothing) {
            line.gap();
            continue;
        }
        double py = (total - min_rain) * ky + y + 37;
        if (py < 0)
            py = y + 37;
        line.add(left + double(start_index - j) * kx, py);
    }
    m_lastPoints = line.pointCount();
    if (m_lastPoints == 0)
        return;
    paintSeries(p, line.line(), isFilledStyle(style) ? line.area() : QPainterPath(), colour, style, line_width,
                use_shadow);
}
