#pragma once
// Graph type 0: the stored samples of up to three quantities, minute by
// minute, over a rolling period of 1 hour to 56 days that ends at the view's
// scroll position. Each series is a solid, dashed or dotted line or a filled
// area; the rain total (8) is drawn as the rain accumulated since midnight.
//
// Every sample sits at its own time on the axis, and minutes without data
// leave a gap. At most one point per pixel column is drawn per series.
#include "customgraphs/CustomGraphPlotter.h"

class CustomGraphPlotterRealTime : public CustomGraphPlotter
{
public:
    explicit CustomGraphPlotterRealTime(CustomGraphView& view);

    QStringList setupPeriodMenu() const override;
    void drawGrid(QPainter& p) override;
    void drawData(QPainter& p) override;
    int translateMenuSelectionToDataSel(int64_t row) override;
    QString seriesMenuIndexToString(int64_t row) override;

    // Frame and day lines (fills plot_array_x), then the time labels.
    virtual void draw_day_lines(QPainter& p, int64_t period);
    virtual void draw_time_labels(QPainter& p, int64_t period);

    // Minutes between the samples read for one series.
    static int64_t sampleStep(int64_t length, int selector, int64_t style, bool resizing);

    // One series of stored samples.
    void plotGraph(QPainter& p, int selector, int64_t length, const QColor& colour, int64_t style,
                   double line_width, bool use_shadow, const FamilyRanges& ranges);
    // The rain accumulated since midnight.
    void plotGraphPrecipCum(QPainter& p, int64_t length, const QColor& colour, int64_t style, double line_width,
                            bool use_shadow, double max_rain, double min_rain);

    // Points drawn by the last series plot (tests).
    size_t lastPointCount() const { return m_lastPoints; }

protected:
    double old_value = 0;
    size_t m_lastPoints = 0;
};
