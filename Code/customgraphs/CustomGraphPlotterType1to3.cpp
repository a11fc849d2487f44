/*
 * Draws hourly statistics over a rolling window on the grid and axis of the parent plotter.
 * drawData gathers the extremes of the window at the scroll position, derives the ranges, and
 * hands each chosen series to drawRolling, which gets a callback to tell empty minutes from filled
 * ones. Rain in type 1 goes to the parent's accumulated plot instead.
 */
#include "customgraphs/CustomGraphPlotterType1to3.h"

#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphStatsBuckets.h"
#include "customgraphs/CustomGraphView.h"
#include "stats/StatsManager.h"

#include <QPainter>

CustomGraphPlotterRollingStats::CustomGraphPlotterRollingStats(CustomGraphView& view, int graphType) :
    CustomGraphPlotterRealTime(view), m_type(graphType)
{
}


void CustomGraphPlotterRollingStats::drawData(QPainter& p)
{
    using namespace CustomGraphStatsPlot;
    m_trace.clear();
    const int64_t row = myView.period();
    const int64_t length = rollingPeriodMinutes(row);
    const int s[3] = {seriesSelector(1), seriesSelector(2), seriesSelector(3)};
    CustomGraphSource* src = source();
    if (src && length > 0) {
        const bool rain = s[0] == 8 || s[1] == 8 || s[2] == 8;
        src->initMinMaxOverPeriodInHours(double(length) / 60.0, myView.scrollIndex(), false, rain);
    }
    const FamilyRanges ranges = familyRanges(s[0], s[1], s[2]);
    StatsManager* stats = src && src->hasStore() ? src->statsManager() : nullptr;
    const Canvas canvas = viewCanvas(myView, left_margin, right_margin, resizeInProgress);
    // The kind of the minute is what counts and the value is dropped. The source is not checked
    // here, because the callback is passed on only when stats is set, which requires a source.
    auto kind = [src](int64_t index) {
        double v;
        return src->sampleAt(1, index, v);
    };
    for (int n = 1; n <= 3; ++n) {
        const int sel = s[n - 1];
        if (sel == 0)
            continue;
        // This branch needs no statistics and adds no trace, so the trace list can be shorter than
        // the list of drawn series.
        if (length > 0 && m_type == 1 && sel == 8) {
            plotGraphPrecipCum(p, length, myView.seriesColour(n), myView.drawingStyle(n), myView.seriesLineWidth(n),
                               myView.seriesShadow(n), ranges.max_rain, ranges.min_rain);
        } else if (length > 0 && stats) {
            const CustomGraphStatsBuckets::Reader reader(*stats);
            const ValueRange range = seriesRange(sel, ranges);
            m_trace.push_back(drawRolling(p, canvas, reader, kind, m_type, int(row), myView.scrollIndex(),
                                          viewSeries(myView, n, sel, range.min, range.max)));
        }
        draw_scale(p, myView.bounds(), true, sel, false, n, myView.seriesColour(n), ranges);
    }
}
