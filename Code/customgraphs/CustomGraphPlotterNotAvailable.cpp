/*
 * Shows a graph with grid and division lines but no series, since drawData stays the base's empty
 * one; the type given at construction decides between rolling and anchored periods for both menu
 * and lines.
 */
#include "customgraphs/CustomGraphPlotterNotAvailable.h"

#include "customgraphs/CustomGraphView.h"

CustomGraphPlotterNotAvailable::CustomGraphPlotterNotAvailable(CustomGraphView& view, int64_t type)
    : CustomGraphPlotter(view), m_rolling(type >= 0 && type <= 3)
{
}

QStringList CustomGraphPlotterNotAvailable::setupPeriodMenu() const
{
    return m_rolling ? rollingPeriodTitles() : anchoredPeriodTitles(localized("Current Year"));
}

void CustomGraphPlotterNotAvailable::drawGrid(QPainter& p)
{
    // Comes first because it sets the margins that bound the plot area.
    drawRealTimeGrid(p);
    if (m_rolling)
        drawRollingDayLines(p, myView.period());
    else
        drawAnchoredDayLines(p, myView.period());
}

QString CustomGraphPlotterNotAvailable::seriesMenuIndexToString(int64_t)
{
    return localized("Not available");
}

int CustomGraphPlotterNotAvailable::translateMenuSelectionToDataSel(int64_t row)
{
    return rtSelectorAt(row, 0);
}
