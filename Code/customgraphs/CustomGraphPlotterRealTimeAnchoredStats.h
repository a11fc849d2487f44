#pragma once
// Graph types 5 to 10: statistics of up to three quantities over the current
// local day, week (from Sunday), month or year, as lines (5 average, 6
// highest and lowest, 7 all three, one point per local hour) or as bars (8,
// 9, 10: a group per hour of the day, day of the week or month, or month of
// the year). Buckets follow the local wall clock, so on a daylight-saving
// day the skipped hour has no bucket and the repeated hour one; a bucket
// without data draws nothing. The grid, division lines and time labels are
// type 4's; the statistics come from the hourly statistics.
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "customgraphs/CustomGraphStatsPlot.h"

#include <vector>

class CustomGraphPlotterRealTimeAnchoredStatsBase : public CustomGraphPlotterRealTimeAnchored
{
public:
    CustomGraphPlotterRealTimeAnchoredStatsBase(CustomGraphView& view, int graphType);

    QStringList setupPeriodMenu() const override;
    void drawData(QPainter& p) override;
    // A row past the window's list reads as outside temperature, titled "".
    int translateMenuSelectionToDataSel(int64_t row) override;
    QString seriesMenuIndexToString(int64_t row) override;

    int graphType() const { return m_type; }
    const std::vector<CustomGraphStatsPlot::SeriesTrace>& lastTrace() const { return m_trace; }

protected:
    int m_type;
    std::vector<CustomGraphStatsPlot::SeriesTrace> m_trace;
};

#define SKYLOOM_ANCHORED_STATS_PLOTTER(Name, type)                                                                    \
    class Name : public CustomGraphPlotterRealTimeAnchoredStatsBase                                                 \
    {                                                                                                              \
    public:                                                                                                        \
        explicit Name(CustomGraphView& view) : CustomGraphPlotterRealTimeAnchoredStatsBase(view, type) {}          \
    };

SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredAverage, 5)
SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredMinMax, 6)
SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredMinMaxAverage, 7)
SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredBarAverage, 8)
SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredBarMinMax, 9)
SKYLOOM_ANCHORED_STATS_PLOTTER(CustomGraphPlotterRealTimeAnchoredBarMinMaxAverage, 10)

#undef SKYLOOM_ANCHORED_STATS_PLOTTER
