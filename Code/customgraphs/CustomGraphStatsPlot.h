#pragma once
// Drawing of statistics as curves or bars: a series' points (one per bucket
// or window, each with its lowest, highest and average) become up to three
// curves, or a group of bars per bucket, in the view's coordinates (y
// upwards). A point without data is never drawn: it breaks a curve and leaves
// its bars out. What was placed is kept in a trace, read by the checks.
#include "customgraphs/CustomGraphStatsBuckets.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class CustomGraphView;
class QPainter;

namespace CustomGraphStatsPlot {

using CustomGraphStatsBuckets::Figures;

enum Stat { Lowest, Highest, Average };
double valueOf(const Figures& f, Stat stat);

// How a series is drawn.
struct Style
{
    QColor colour = Qt::red;
    int style = 0;               // 0 solid, 1 dashed, 2 dotted, 3 and above filled (bars: 3 filled)
    double lineWidth = 1;
    bool shadow = false;
    bool gradients = false;
    double shadowAngle = 0, lightDistance = 0;
    double paintAlpha = 0.7;     // of the paint colour for styles 3 and above
    double lightAlpha = 0.7;     // of the light end of the gradient
};

// The plot area of a series in view coordinates (y upwards) and its value range.
struct Frame
{
    double x0 = 0, width = 0;    // left edge and width of the plot
    double y0 = 0, height = 0;   // baseline and height of the value range
    double minutes = 0;          // minutes across the plot
    double min = 0, max = 1;     // value range (an empty range is widened around min)
    double xAt(double minutesFromLeft) const;
    double yAt(double value) const;
    double valueAt(double y) const;
    double verticalScale() const;
};

// What a series placed: per curve its points, or per bar its rectangle (view
// coordinates), in drawing order.
struct Placed
{
    Stat stat = Average;
    std::vector<QPointF> points;
    std::vector<QRectF> bars;
};
struct SeriesTrace
{
    int selector = 0;
    Frame frame;
    std::vector<Placed> placed;
};

struct Point
{
    double minutes = 0;          // from the left edge of the plot
    Figures figures;
};

// Maps a point of the view (y upwards) to the painter.
using ToDevice = std::function<QPointF(const QPointF&)>;

// Curves through the present points (left to right) for each statistic in
// `order`, which is also the order they are finished in. A run of present
// points is one piece; filled styles fill each piece down to the baseline.
void drawCurves(QPainter& painter, const ToDevice& toDevice, const Frame& frame, const Style& style,
                const std::vector<Point>& points, const std::vector<Stat>& order, SeriesTrace* trace);

// Bars for every present bucket: `bars` left to right, laid out in a slot of
// `slotWidth` points that starts at the bucket's minute.
void drawBars(QPainter& painter, const ToDevice& toDevice, const Frame& frame, const Style& style, double slotWidth,
              const std::vector<Point>& buckets, const std::vector<Stat>& bars, SeriesTrace* trace);

// ------------------------------------------------------------ graph types

// The statistics a graph type draws per series: the curves in finishing
// order (types 1-3, 5-7) or the bars left to right (types 8-10); empty for
// other types.
std::vector<Stat> statsOfType(int graphType);
bool isBarType(int graphType);
bool isRollingType(int graphType);
// The paint and light alphas of the type's filled styles.
void alphasOfType(int graphType, Style* style);
// Minutes of a rolling period menu row; 0 for a row outside the menu.
int64_t rollingMinutes(int row);

// What one series of a statistics graph needs to be drawn.
struct Series
{
    int selector = 0;
    Style style;
    double min = 0, max = 1;     // value range
};
// The view's drawing frame: bounds (view coordinates, y upwards) and margins.
struct Canvas
{
    QRectF bounds;
    double leftMargin = 0, rightMargin = 0;
    ToDevice toDevice;
    bool resizing = false;
    Frame frameFor(const Series& series, double minutes) const;
};

// A series and the canvas as the view sets them (view series n, 1-3).
Series viewSeries(const CustomGraphView& view, int n, int selector, double min, double max);
Canvas viewCanvas(const CustomGraphView& view, int64_t leftMargin, int64_t rightMargin, bool resizing);

// A rolling series (types 1-3) over period row `row` back from `scroll`;
// `shown` answers what a graph shows at a sample index.
SeriesTrace drawRolling(QPainter& painter, const Canvas& canvas, const CustomGraphStatsBuckets::Reader& reader,
                        const std::function<MinuteShown(int64_t)>& shown, int graphType, int row, int64_t scroll,
                        const Series& series);
// An anchored series (types 5-10) over the period, with data up to `latest`.
SeriesTrace drawAnchored(QPainter& painter, const Canvas& canvas, const CustomGraphStatsBuckets::Reader& reader,
                         int graphType, const CustomGraphStatsBuckets::Period& period, const QDateTime& latest,
                         const Series& series);

} // namespace CustomGraphStatsPlot
