#pragma once
// Graph types 1, 2 and 3: hourly statistics of up to three quantities over a
// rolling period of 1 hour to 56 days that ends at the view's scroll
// position, one point per position: the average (type 1), the lowest and
// highest (type 2), or all three (type 3), read from the hourly statistics.
// A position stands at its own time on the axis and reads the local hour
// that holds its newest minute; a position whose minute is empty draws
// nothing and breaks the curves. The period menu, series menus, grid, day
// lines and time labels are type 0's; in type 1 the rain total is type 0's
// rain accumulated since midnight.
#include "customgraphs/CustomGraphPlotterRealTime.h"
#include "customgraphs/CustomGraphStatsPlot.h"

#include <vector>

class CustomGraphPlotterRollingStats : public CustomGraphPlotterRealTime
{
public:
    CustomGraphPlotterRollingStats(CustomGraphView& view, int graphType);

    void drawData(QPainter& p) override;

    int graphType() const { return m_type; }
    // What the last drawing placed, per drawn series (checks).
    const std::vector<CustomGraphStatsPlot::SeriesTrace>& lastTrace() const { return m_trace; }

protected:
    int m_type;
    std::vector<CustomGraphStatsPlot::SeriesTrace> m_trace;
};

class CustomGraphPlotterAverage : public CustomGraphPlotterRollingStats
{
public:
    explicit CustomGraphPlotterAverage(CustomGraphView& view) : CustomGraphPlotterRollingStats(view, 1) {}
};

class CustomGraphPlotterMinMax : public CustomGraphPlotterRollingStats
{
public:
    explicit CustomGraphPlotterMinMax(CustomGraphView& view) : CustomGraphPlotterRollingStats(view, 2) {}
};

class CustomGraphPlotterMinMaxAverage : public CustomGraphPlotterRollingStats
{
public:
    explicit CustomGraphPlotterMinMaxAverage(CustomGraphView& view) : CustomGraphPlotterRollingStats(view, 3) {}
};
