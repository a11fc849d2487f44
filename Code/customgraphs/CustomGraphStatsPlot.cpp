/*
 * Draws the statistics graphs as curves or bars, for periods that roll back from a scroll position
 * or are anchored to the calendar. Both drawing paths build a frame that maps minutes and values
 * to graph coordinates, collect points with figures from the reader, set the opacity for the graph
 * type, and pass the points to the curve or bar painter. The graph type also decides which
 * statistics are drawn and in which order. Each path returns a trace with its frame and the places
 * of what it drew, and a period, type or frame that cannot be drawn leaves the trace without any.
 */
#include "customgraphs/CustomGraphStatsPlot.h"

#include "customgraphs/CustomGraphView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace CustomGraphStatsPlot {

double valueOf(const Figures& f, Stat stat)
{
    switch (stat) {
    case Lowest: return f.lowest;
    case Highest: return f.highest;
    default: return f.average;
    }
}

// --------------------------------------------------------------------- frame

namespace {

// An empty or inverted range is drawn as one unit either side of its minimum.
void range(const Frame& f, double* lo, double* hi)
{
    *lo = f.min;
    *hi = f.max;
    // Written as a negation so that NaN also lands here. A range of 20 to 20 becomes 19 to 21, and
    // a minimum that is not finite gives -1 to 1, so the scale never divides by zero.
    if (!(std::isfinite(*lo) && std::isfinite(*hi) && *hi > *lo)) {
        *lo = std::isfinite(f.min) ? f.min - 1 : -1;
        *hi = *lo + 2;
    }
}

} // namespace

// With a width of 720 for 1440 minutes, minute 360 lies 180 points right of x0. A frame without
// minutes puts everything at x0 instead of dividing by zero.
double Frame::xAt(double m) const { return minutes > 0 ? x0 + m * width / minutes : x0; }

double Frame::verticalScale() const
{
    double lo, hi;
    range(*this, &lo, &hi);
    return height / (hi - lo);
}

double Frame::yAt(double value) const
{
    double lo, hi;
    range(*this, &lo, &hi);
    const double y = (value - lo) * verticalScale() + y0;
    // Below the bottom of the view: on the baseline. Far above the plot: cut,
    // so a wild value cannot make a path the painter chokes on.
    if (!std::isfinite(y) || y < 0)
        return y0;
    // With a range of 0 to 10 over 100 points, 5 lies 50 above the baseline, and 1000 is held at
    // 400 instead of 10000.
    return std::min(y, y0 + 4 * std::max(height, 1.0));
}

// Inverts the linear part of yAt only; a height that yAt cut or moved to the baseline does not
// lead back to its value.
double Frame::valueAt(double y) const
{
    double lo, hi;
    range(*this, &lo, &hi);
    return (y - y0) / verticalScale() + lo;
}

// --------------------------------------------------------------------- paint

namespace {

// The colours and pen derived once from a Style and shared by the pieces or bars of a series.
struct Paint
{
    QColor colour, light;
    QPen pen;
};

Paint paintOf(const Style& s)
{
    Paint p;
    p.colour = s.colour;
    // Styles from 3 up are the filled ones for curves. Lower styles keep the opacity of the series
    // colour. This has to come before the light colour and the pen, which are both made from the
    // result.
    if (s.style >= 3)
        p.colour.setAlphaF(float(s.paintAlpha));
    // Each channel rises by 0.4 and stops at 1, so 0.3 becomes 0.7 and 0.8 becomes 1; fromRgbF
    // does not accept more for an ordinary colour.
    p.light = QColor::fromRgbF(std::min(1.0f, p.colour.redF() + 0.4f), std::min(1.0f, p.colour.greenF() + 0.4f),
                               std::min(1.0f, p.colour.blueF() + 0.4f), float(s.lightAlpha));
    // A width of zero or less becomes 1, as the dash lengths are divided by it. At width 2, a dash
    // of 5 points is 2.5 line widths.
    const double width = s.lineWidth > 0 ? s.lineWidth : 1;
    p.pen = QPen(p.colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in line widths; the patterns are in points.
    if (s.style == 1)
        p.pen.setDashPattern({5 / width, 5 / width});
    else if (s.style == 2)
        p.pen.setDashPattern({2 / width, 2 / width});
    return p;
}

// The gradient runs from the paint colour at the top of the area to the light
// colour at its bottom.
QBrush fillOf(const Style& s, const Paint& p, const QRectF& area)
{
    if (!s.gradients)
        return QBrush(p.colour);
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0, p.colour);
    g.setColorAt(1, p.light);
    return QBrush(g);
}

// Draws an outline (and a fill) with the series shadow under it when asked.
void paint(QPainter& painter, const Style& s, const Paint& p, const QPainterPath& outline, const QPainterPath* fill,
           const QPointF& shadowOffset)
{
    // The shadow is painted first so that the series covers it. It reuses the pen with only the
    // colour changed, so dashed lines cast dashed shadows.
    if (s.shadow) {
        const QColor shade(0, 0, 0, 128);
        if (fill) {
            painter.fillPath(fill->translated(shadowOffset), shade);
        }
        QPen pen = p.pen;
        pen.setColor(shade);
        painter.strokePath(outline.translated(shadowOffset), pen);
    }
    // The gradient spans this fill's own bounds, so a low bar runs through the same full range of
    // colours as a high one.
    if (fill)
        painter.fillPath(*fill, fillOf(s, p, fill->boundingRect()));
    painter.strokePath(outline, p.pen);
}

} // namespace

void drawCurves(QPainter& painter, const ToDevice& toDevice, const Frame& frame, const Style& style,
                const std::vector<Point>& points, const std::vector<Stat>& order, SeriesTrace* trace)
{
    const Paint p = paintOf(style);
    // Subtracting the mapped origin removes any shift in toDevice and leaves the pure offset,
    // still scaled or flipped like the graph.
    const QPointF shadow = toDevice(QPointF(std::sin(style.shadowAngle) * style.lightDistance,
                                            std::cos(style.shadowAngle) * style.lightDistance))
                           - toDevice(QPointF(0, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each statistic is a complete pass, so later ones in the order are painted over earlier ones.
    for (Stat stat : order) {
        Placed placed;
        placed.stat = stat;
        std::vector<QPointF> piece;
        // Paints the run of neighbouring points gathered so far and empties it. Filled styles drop
        // from both ends of the run to the baseline, so each run closes its own area.
        auto finish = [&] {
            if (piece.empty())
                return;
            QPainterPath outline(toDevice(piece.front()));
            for (size_t k = 1; k < piece.size(); ++k)
                outline.lineTo(toDevice(piece[k]));
            if (style.style >= 3) {
                QPainterPath fill = outline;
                fill.lineTo(toDevice(QPointF(piece.back().x(), frame.y0)));
                fill.lineTo(toDevice(QPointF(piece.front().x(), frame.y0)));
                fill.closeSubpath();
                paint(painter, style, p, outline, &fill, shadow);
            } else {
                paint(painter, style, p, outline, nullptr, shadow);
            }
            piece.clear();
        };
        for (const Point& pt : points) {
            // Missing figures end the run, and the next point with figures starts a new one. The
            // trace keeps the points of all runs in one list, without marking the break.
            if (!pt.figures.present) {
                finish();
                continue;
            }
            const QPointF v(frame.xAt(pt.minutes), frame.yAt(valueOf(pt.figures, stat)));
            piece.push_back(v);
            placed.points.push_back(v);
        }
        // The last run has no gap after it and would otherwise never be painted.
        finish();
        if (trace)
            trace->placed.push_back(std::move(placed));
    }
    painter.restore();
}

void drawBars(QPainter& painter, const ToDevice& toDevice, const Frame& frame, const Style& style, double slotWidth,
              const std::vector<Point>& buckets, const std::vector<Stat>& bars, SeriesTrace* trace)
{
    const CustomGraphStatsBuckets::BarLayout layout =
        CustomGraphStatsBuckets::barLayout(slotWidth, int(bars.size()), frame.width);
    if (layout.count == 0)
        return;
    const Paint p = paintOf(style);
    const QPointF shadow = toDevice(QPointF(std::sin(style.shadowAngle) * style.lightDistance,
                                            std::cos(style.shadowAngle) * style.lightDistance))
                           - toDevice(QPointF(0, 0));
    const bool closed = style.gradients || style.style == 3;
    const double right = frame.x0 + frame.width;
    // One trace entry per statistic, gathered across the buckets, because the loop below goes
    // bucket by bucket.
    std::vector<Placed> placed(bars.size());
    for (size_t k = 0; k < bars.size(); ++k)
        placed[k].stat = bars[k];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Point& b : buckets) {
        if (!b.figures.present)
            continue;
        for (size_t k = 0; k < bars.size(); ++k) {
            // With a lead of 6, a width of 8 and a gap of 2, three bars start 6, 16 and 26 points
            // into the slot.
            double left = frame.xAt(b.minutes) + layout.lead + double(k) * (layout.width + layout.gap);
            double end = std::min(left + layout.width, right);
            left = std::max(left, frame.x0);
            // Both edges have been cut to the plot by now; a remainder under one point is dropped
            // from the drawing and the trace.
            if (end - left < 1)
                continue;  // outside the plot
            const double top = frame.yAt(valueOf(b.figures, bars[k]));
            // A value under the axis minimum can put its top below the baseline, so the corners
            // are ordered to keep the height positive.
            const QRectF bar(QPointF(left, std::min(top, frame.y0)), QPointF(end, std::max(top, frame.y0)));
            placed[k].bars.push_back(bar);
            // Top edge and both sides; the bottom edge only for a closed bar.
            QPainterPath outline(toDevice(QPointF(left, top)));
            outline.lineTo(toDevice(QPointF(end, top)));
            outline.lineTo(toDevice(QPointF(end, frame.y0)));
            if (closed)
                outline.lineTo(toDevice(QPointF(left, frame.y0)));
            else
                outline.moveTo(toDevice(QPointF(left, frame.y0)));
            // Draws the left side. An open bar has just jumped to the bottom left corner without a
            // line, so its base stays free.
            outline.lineTo(toDevice(QPointF(left, top)));
            if (closed && (style.gradients || style.style == 3)) {
                QPainterPath fill = outline;
                fill.closeSubpath();
                paint(painter, style, p, outline, &fill, shadow);
            } else {
                paint(painter, style, p, outline, nullptr, shadow);
            }
        }
    }
    painter.restore();
    if (trace)
        for (Placed& pl : placed)
            trace->placed.push_back(std::move(pl));
}

// --------------------------------------------------------------------- graph types

// The series of view series n as the view sets it.
Series viewSeries(const CustomGraphView& view, int n, int selector, double min, double max)
{
    Series s;
    s.selector = selector;
    s.style.colour = view.seriesColour(n);
    // Clamped while still 64 bits wide, so a huge setting cannot wrap when narrowed to int. The
    // opacities are not set here; the drawing functions choose them by graph type.
    s.style.style = int(std::clamp<int64_t>(view.drawingStyle(n), 0, 1000));
    s.style.lineWidth = view.seriesLineWidth(n);
    s.style.shadow = view.seriesShadow(n);
    s.style.gradients = view.useGradients();
    s.style.shadowAngle = view.shadowAngle();
    s.style.lightDistance = view.lightDistance();
    s.min = min;
    s.max = max;
    return s;
}

Canvas viewCanvas(const CustomGraphView& view, int64_t left, int64_t right, bool resizing)
{
    Canvas c;
    c.bounds = view.bounds();
    c.leftMargin = double(left);
    c.rightMargin = double(right);
    // The view hands the plotters a painter in graph coordinates already.
    c.toDevice = [](const QPointF& p) { return p; };
    c.resizing = resizing;
    return c;
}



// The order matters: it is the painting order of curves and the left to right order of bars. Types
// not listed give no statistics, so nothing is drawn for them.
std::vector<Stat> statsOfType(int t)
{
    switch (t) {
    case 1: case 5: case 8: return {Average};
    case 2: return {Lowest, Highest};
    case 6: case 9: return {Highest, Lowest};
    case 3: case 7: case 10: return {Highest, Average, Lowest};
    default: return {};
    }
}

bool isBarType(int t) { return t >= 8 && t <= 10; }
bool isRollingType(int t) { return t >= 1 && t <= 3; }

// The paint opacity takes effect only from style 3 up, the light one only where a gradient is
// filled.
void alphasOfType(int t, Style* style)
{
    // The rolling minimum/maximum types paint their bands lighter.
    const bool light = t == 2 || t == 3;
    style->paintAlpha = light ? 0.5 : 0.7;
    style->lightAlpha = light ? 0.2 : 0.7;
}

// The rows run from one hour to 56 days (80640 / 1440). An unknown row gives 0, which drawable()
// then refuses.
int64_t rollingMinutes(int row)
{
    static const int64_t minutes[] = {60, 180, 360, 720, 1440, 4320, 10080, 20160, 40320, 80640};
    return row >= 0 && row < 10 ? minutes[row] : 0;
}

// Of the 60 points taken from the height, 36 lie before the baseline and 24 beyond the top. Bounds
// of 800 by 400 at the origin with margins of 50 and 30 give a plot 720 wide and 340 high,
// starting at (50, 36).
Frame Canvas::frameFor(const Series& series, double minutes) const
{
    Frame f;
    f.x0 = bounds.x() + leftMargin;
    f.width = bounds.width() - (leftMargin + rightMargin);
    f.y0 = bounds.y() + 36;
    f.height = bounds.height() - 60;
    f.minutes = minutes;
    f.min = series.min;
    f.max = series.max;
    return f;
}

namespace {

// Guards the divisions by minutes and by the vertical scale before any reading or painting starts.
bool drawable(const Frame& f) { return f.width >= 1 && f.height > 0 && f.minutes > 0; }

} // namespace

SeriesTrace drawRolling(QPainter& painter, const Canvas& canvas, const CustomGraphStatsBuckets::Reader& reader,
                        const std::function<MinuteShown(int64_t)>& shown, int graphType, int row, int64_t scroll,
                        const Series& series)
{
    SeriesTrace trace;
    trace.selector = series.selector;
    const int64_t minutes = rollingMinutes(row);
    // Filled in before the checks, so the caller gets the geometry even when nothing is drawn.
    trace.frame = canvas.frameFor(series, double(minutes));
    if (!isRollingType(graphType) || series.selector == 0 || !drawable(trace.frame) || !reader.valid())
        return trace;
    const int spacing = CustomGraphStatsBuckets::rollingSpacing(graphType, minutes, canvas.resizing);
    const auto windows =
        CustomGraphStatsBuckets::rollingWindows(reader, series.selector, minutes, scroll, spacing, shown);
    // Left to right; the oldest position's hour reaches the left edge.
    std::vector<Point> points;
    points.reserve(windows.size() + 1);
    // For 1440 minutes in steps of 60 the oldest position is 1380 back, at minute 60 of the axis.
    // Repeating its figures at minute 0 draws a level stretch up to the edge; without figures the
    // edge stays empty.
    if (!windows.empty() && windows.back().figures.present)
        points.push_back(Point{0, windows.back().figures});
    // Windows run from newest to oldest, so they are walked backwards; position 0 ends at the
    // right edge.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        points.push_back(Point{double(minutes - w->minutesBack), w->figures});
    Style style = series.style;
    alphasOfType(graphType, &style);
    drawCurves(painter, canvas.toDevice, trace.frame, style, points, statsOfType(graphType), &trace);
    return trace;
}

SeriesTrace drawAnchored(QPainter& painter, const Canvas& canvas, const CustomGraphStatsBuckets::Reader& reader,
                         int graphType, const CustomGraphStatsBuckets::Period& period, const QDateTime& latest,
                         const Series& series)
{
    using namespace CustomGraphStatsBuckets;
    SeriesTrace trace;
    trace.selector = series.selector;
    trace.frame = canvas.frameFor(series, double(period.axisMinutes));
    if (graphType < 5 || graphType > 10 || series.selector == 0 || period.row < 0 || !drawable(trace.frame)
        || !reader.valid())
        return trace;
    const bool bars = isBarType(graphType);
    Size size = Size::Hour;
    int everyNthHour = 1;
    // Bars use one bucket per division of the period, while curves use hours. The average curve of
    // a year takes every twelfth hour, about 730 points instead of 8760; the other curve types
    // keep every hour.
    if (bars)
        size = period.row == 0 ? Size::Hour : period.row == 3 ? Size::Month : Size::Day;
    else if (period.row == 3 && graphType == 5)
        everyNthHour = 12;
    std::vector<Point> points;
    // A point sits at the start of its bucket. Buckets end at the newest stored minute, so the
    // rest of the period stays blank.
    for (const Bucket& b : buckets(period, size, latest, everyNthHour))
        points.push_back(Point{double(b.offsetMinutes), reader.figuresOf(series.selector, b)});
    Style style = series.style;
    alphasOfType(graphType, &style);
    // Slots are equal shares of the width: a day over 720 points gives each hour 30. The divisor
    // is kept at 1 or more.
    if (bars)
        drawBars(painter, canvas.toDevice, trace.frame, style, trace.frame.width / std::max(1, period.divisions),
                 points, statsOfType(graphType), &trace);
    else
        drawCurves(painter, canvas.toDevice, trace.frame, style, points, statsOfType(graphType), &trace);
    return trace;
}

} // namespace CustomGraphStatsPlot
