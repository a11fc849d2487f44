#pragma once
// Graph type 4: the stored samples of up to three quantities over the
// current local day, week (from Sunday 00:00), month or year. The axis spans
// the whole period; the data run from its left edge up to now. The graph
// follows the calendar and ignores the scroll position. Every sample sits at
// its own time, minutes without data and those the clocks skip (which keep
// their place on the axis) leave a gap, and at most one point per pixel
// column is drawn per series.
#include "customgraphs/CustomGraphPlotter.h"

class CustomGraphPlotterRealTimeAnchored : public CustomGraphPlotter
{
public:
    explicit CustomGraphPlotterRealTimeAnchored(CustomGraphView& view);

    QStringList setupPeriodMenu() const override;
    void drawGrid(QPainter& p) override;
    void drawData(QPainter& p) override;
    int translateMenuSelectionToDataSel(int64_t row) override;
    QString seriesMenuIndexToString(int64_t row) override;

    void draw_day_lines(QPainter& p, int64_t period);
    void draw_time_labels(QPainter& p, int64_t period);

    // Minutes between the samples read for one series.
    static int64_t sampleStep(int64_t length, int selector, int64_t style, bool resizing);

    void plotGraph(QPainter& p, int selector, int64_t length, int64_t start_index, const QColor& colour,
                   int64_t style, double line_width, bool use_shadow, const FamilyRanges& ranges);
    // The rain accumulated since the start of each day of the period.
    void plotGraphPrecipCum(QPainter& p, int64_t length, int64_t start_index, const QColor& colour, int64_t style,
                            double line_width, bool use_shadow, double max_rain, double min_rain);

    size_t lastPointCount() const { return m_lastPoints; }

protected:
    double co2_min = 100000;
    double co2_max = -100000;
    size_t m_lastPoints = 0;
};
