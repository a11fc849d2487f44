/*
 * Draws statistics in place of samples on the calendar axis inherited from the parent plotter.
 * drawData works out the period twice: as a start index for gathering the extremes, and as a
 * calendar period from the source's clock for the buckets. For each chosen series, drawAnchored
 * reads the statistics, draws them according to the graph type and returns a trace. The scale
 * follows even when there are no statistics to draw.
 */
#include "customgraphs/CustomGraphPlotterRealTimeAnchoredStats.h"

#include "customgraphs/CustomGraphOwner.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphStatsBuckets.h"
#include "customgraphs/CustomGraphView.h"
#include "stats/StatsManager.h"

#include <QPainter>

CustomGraphPlotterRealTimeAnchoredStatsBase::CustomGraphPlotterRealTimeAnchoredStatsBase(CustomGraphView& view,
                                                                                         int graphType) :
    CustomGraphPlotterRealTimeAnchored(view), m_type(graphType)
{
}

QStringList CustomGraphPlotterRealTimeAnchoredStatsBase::setupPeriodMenu() const
{
    return anchoredPeriodTitles(localized("Current Year"));
}

int CustomGraphPlotterRealTimeAnchoredStatsBase::translateMenuSelectionToDataSel(int64_t row)
{
    return rtSelectorAt(row, 1);
}

QString CustomGraphPlotterRealTimeAnchoredStatsBase::seriesMenuIndexToString(int64_t row)
{
    const CustomGraphOwner* owner = myView.getWindow();
    // Such a row gets an empty title here, although translateMenuSelectionToDataSel still gives it
    // a selector.
    if (!owner || row < 0 || row >= owner->rtMenuSelectorStrings().size())
        return QString();
    CustomGraphSource* s = source();
    return rtTitleAt(row) + QStringLiteral(" ") + (s ? s->getUnitsString(rtSelectorAt(row, 1)) : QString());
}

void CustomGraphPlotterRealTimeAnchoredStatsBase::drawData(QPainter& p)
{
    using namespace CustomGraphStatsPlot;
    m_trace.clear();
    const int64_t row = myView.period();
    const AnchoredPeriod anchored = anchoredPeriod(row);
    const int s[3] = {seriesSelector(1), seriesSelector(2), seriesSelector(3)};
    CustomGraphSource* src = source();
    if (src) {
        const bool rain = s[0] == 8 || s[1] == 8 || s[2] == 8;
        src->initMinMaxOverPeriodInHours(double(anchored.start) / 60.0, 0, false, rain);
    }
    const FamilyRanges ranges = familyRanges(s[0], s[1], s[2]);
    co2_min = ranges.min_co2;
    co2_max = ranges.max_co2;
    // Stays null without a source or a store, and the loop then draws scales alone.
    StatsManager* stats = src && src->hasStore() ? src->statsManager() : nullptr;
    const Canvas canvas = viewCanvas(myView, left_margin, right_margin, resizeInProgress);
    const auto period = CustomGraphStatsBuckets::anchoredPeriod(int(row), src ? src->now() : QDateTime());
    for (int n = 1; n <= 3; ++n) {
        const int sel = s[n - 1];
        if (sel == 0)
            continue;
        if (stats) {
            const CustomGraphStatsBuckets::Reader reader(*stats);
            const ValueRange range = seriesRange(sel, ranges);
            // Traces are packed in drawing order, not by series number: if series 1 is empty, the
            // trace of series 2 is the first entry.
            m_trace.push_back(drawAnchored(p, canvas, reader, m_type, period, reader.latest(),
                                           viewSeries(myView, n, sel, range.min, range.max)));
        }
        draw_scale(p, myView.bounds(), true, sel, false, n, myView.seriesColour(n), ranges);
    }
}
