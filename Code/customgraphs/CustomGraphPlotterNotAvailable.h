#pragma once
// The plotter of a graph type that has none of its own yet: the type's empty
// grid and period menu, and "Not available" as the title of every series in
// the key.
#include "customgraphs/CustomGraphPlotter.h"

class CustomGraphPlotterNotAvailable : public CustomGraphPlotter
{
public:
    CustomGraphPlotterNotAvailable(CustomGraphView& view, int64_t type);

    QStringList setupPeriodMenu() const override;
    void drawGrid(QPainter& p) override;
    QString seriesMenuIndexToString(int64_t row) override;
    int translateMenuSelectionToDataSel(int64_t row) override;

private:
    bool m_rolling;
};
