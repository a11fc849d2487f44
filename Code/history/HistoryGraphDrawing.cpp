/*
 * Draws one history graph: background and grid, time labels, the line itself and the key. draw()
 * bounds the request, clears what the last drawing left and then runs these steps in order.
 * collect() and collectRain() walk the stored minutes and thin them to a few points per pixel
 * column, still in the units of the quantity. limitsFor() caches these series by selector and
 * derives the axis from them, so the plot and the key share one walk and one scale. yOf() turns
 * values into heights, measured upward from the bottom of the picture, once the limits are known.
 */
#include "history/HistoryGraphDrawing.h"

#include "history/HistoryGraphSource.h"
#include "history/HistoryPosition.h"
#include "history/PlotLayer.h"
#include "platform/DateFormat.h"
#include "platform/Strings.h"
#include "store/MinuteSample.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

#include <QFontMetricsF>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// In a point's value, plus or minus infinity marks the top or bottom edge of the plot rather than
// a reading; yOf() resolves it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A value that a stored minute cannot really hold: the store's "no value"
// marks (-10000 for a missing reading, 10000000 for no rain counter) and
// anything that is not a number.
bool usable(double v)
{
    return std::isfinite(v) && v > -9999.0 && v < 1e6;
}


QString tr(const char* key) { return Strings::get(QString::fromUtf8(key)); }

// plot_graph() draws no line for these quantities when a web graph shows a location other than the
// first.
bool onlyForLocation1(int selector)
{
    return selector == kSelInsideHumidity || selector == kSelInsideTemperature || selector == kSelSolarRadiation
        || selector == kSelUVIndex;
}

// Collects the minutes of one pixel column: the first and the last value in
// walk order and the lowest and highest between them, each with its x.
struct ColumnBin
{
    bool open = false;
    int64_t column = 0;
    HistoryGraphDrawing::Point first{}, last{}, lo{}, hi{};
    int n = 0;
    // Tells which extreme was reached first, so that flushInto() can give them back in walk order.
    // It changes whenever a new low or high replaces the old one.
    bool loBeforeHi = true;

    void start(int64_t col, HistoryGraphDrawing::Point pt)
    {
        open = true;
        column = col;
        // The first point serves as both extremes until a later one goes beyond it.
        first = last = lo = hi = pt;
        n = 1;
    }
    void add(HistoryGraphDrawing::Point pt)
    {
        last = pt;
        ++n;
        // The comparisons are strict, so among equal extremes the one met first keeps its x.
        if (pt.v < lo.v) {
            lo = pt;
            loBeforeHi = false;
        }
        if (pt.v > hi.v) {
            hi = pt;
            loBeforeHi = true;
        }
    }
    // Appends the column to a polyline: at most four points.
    void flushInto(std::vector<HistoryGraphDrawing::Point>& out)
    {
        if (!open)
            return;
        // Closing the bin here makes a second flush add nothing.
        open = false;
        out.push_back(first);
        if (n == 1)
            return;
        // The values 5, 9, 2, 6 leave the high before the low and come out as 5, 9, 2, 6. A flat
        // column of 5, 5, 5 skips both extremes and comes out as its first and last point.
        const auto& a = loBeforeHi ? lo : hi;
        const auto& b = loBeforeHi ? hi : lo;
        if (a.v != first.v)
            out.push_back(a);
        if (b.v != a.v)
            out.push_back(b);
        out.push_back(last);
    }
};

} // namespace

HistoryGraphDrawing::HistoryGraphDrawing(HistoryGraphSource& source, HistoryGraphSettings settings, QFont font)
    : m_source(source), m_settings(std::move(settings)), m_font(std::move(font))
{
}

int64_t HistoryGraphDrawing::sampleStep(int64_t displayLength, int selector, bool forWeb, bool highRes)
{
    // A one-day span is 1439 minutes and is walked minute by minute. Rain rate keeps this step for
    // longer spans too, so that a short burst is not stepped over.
    if (displayLength < 1450 || selector == kSelRainRate || forWeb || highRes)
        return 1;
    // Seven days, 10079 minutes, give 33 and a step of 40; fifty days, 71999 minutes, give 239 and
    // a step of 240. That leaves roughly 250 to 300 samples to walk.
    const int64_t s = std::max<int64_t>(displayLength, 0) / 300;
    return s < 10 ? 10 : (s / 10 + 1) * 10;
}

QColor HistoryGraphDrawing::textColourFor(const QColor& bg)
{
    // One bright channel is enough for black text, so a pure red background gets black as well.
    return (bg.redF() > 0.8f || bg.greenF() > 0.8f || bg.blueF() > 0.8f) ? QColor(Qt::black) : QColor(Qt::white);
}

double HistoryGraphDrawing::yOf(double v, const HistoryGraphLimits& l) const
{
    // Infinity has to be caught before the scaling below. The marks land one unit inside the top
    // and bottom edges, so the line at a north crossing stays within the plot.
    if (v == kInf)
        return m_g.top() - 1;
    if (v == -kInf)
        return m_g.bottom() + 1;
    const double range = l.upper - l.lower;
    // The plot is 33 units lower than the picture. With limits 0 to 50 and a height of 233 the
    // scale is 200 / 50 = 4, so the value 20 stands 80 above the bottom. Equal limits put the
    // whole line on the bottom instead of dividing by zero.
    const double scale = range != 0 ? (m_g.h - 33) / range : 0;
    const double y = (v - l.lower) * scale + m_g.bottom();
    return y < 0 ? m_g.bottom() : y;
}

double HistoryGraphDrawing::textWidth(const QString& s) const
{
    return QFontMetricsF(m_font).horizontalAdvance(s);
}

// Draws a text whose box has its bottom left corner at (x, y).
void HistoryGraphDrawing::text(QPainter& p, const QString& s, double x, double y)
{
    const QFontMetricsF fm(m_font);
    p.setFont(m_font);
    p.setPen(m_textColour);
    // The painter counts y downward and places the baseline, so y is turned over and the baseline
    // raised by the descent.
    p.drawText(QPointF(x, m_g.h - y - fm.descent()), s);
    m_texts.push_back({s, QPointF(x, y)});
}

// ------------------------------------------------------------------ pipeline

void HistoryGraphDrawing::draw(QPainter& p, const QRectF& bounds, const HistoryGraphRequest& request)
{
    m_req = request;
    m_req.displayLength = std::clamp<int64_t>(request.displayLength, HistoryPosition::spanMinutesForDays(1),
                                              HistoryPosition::spanMinutesForDays(HistoryPosition::kMaxScaleDays));
    // A negative number means a window. The others are held to 0 to 2 because they index the
    // per-location settings.
    m_req.webGraph = request.webGraph < 0 ? -1 : std::min<int64_t>(request.webGraph, 2);
    m_g = Geometry{bounds.width(), bounds.height()};
    // The series cache belongs to one request: a series kept from another span or scroll position
    // would be drawn as if it were this one.
    m_dayLines.clear();
    m_texts.clear();
    m_cache.clear();
    m_cacheKeys.clear();
    m_plottedLocation1 = false;
    m_limits = {};
    // This return comes before beginReading() and save(), so neither needs undoing. Below this
    // point the two pairs must stay balanced, so a new early exit has to close both.
    if (m_g.w < 1 || m_g.h < 1)
        return;

    const bool web = m_req.webGraph != -1;
    m_source.beginReading();
    // A web graph always ends at the newest minute; a window follows the
    // history position, kept within the minutes held.
    const int64_t oldest = std::clamp<int64_t>(m_source.oldestIndex(), 0, int64_t(26280000));
    m_req.scrollIndex = web ? 0 : std::clamp<int64_t>(request.scrollIndex, 0, oldest);
    // The date is taken from the clamped index, so that the day lines and time labels agree with
    // the minutes drawn.
    m_scrolledDate = m_source.dateOfIndex(m_req.scrollIndex);

    p.save();
    p.translate(bounds.topLeft());
    p.setClipRect(QRectF(0, 0, m_g.w, m_g.h));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QColor first = web ? QColor::fromRgbF(0.512261f, 0.323978f, 0.864253f, 0.154762f) : m_settings.background;
    fillAndFrame(p, first);

    bool plotted = false;
    const int sel = m_req.dataType;
    // A window plots the station's own data, location 0. A web graph plots the location of its
    // number, provided that location is in use.
    if (!web) {
        m_plottedLocation1 = true;
        plotted = true;
    } else if (m_settings.locationInUse[m_req.webGraph]) {
        m_plottedLocation1 = m_req.webGraph == 0;
        plotted = true;
    }
    const int64_t location = web ? m_req.webGraph : 0;

    if (plotted) {
        draw_graph_bg(p);
        // The lines go into a layer of device pixels laid over the
        // background in one blit (a printer's painter strokes them).
        PlotLayer layer(p, QSizeF(m_g.w, m_g.h));
        // plot_graph() reaches the layer through this member. It points to a local object, so it
        // is cleared again before the layer goes out of scope.
        m_layer = layer.isNull() ? nullptr : &layer;
        // Gusts go first, so that the wind speed line lies on top of them. They are drawn for
        // location 0 alone.
        if (sel == kSelWindspeed && location == 0)
            plot_graph(p, kSelWindGust, location, web);
        plot_graph(p, sel, location, web);
        m_layer = nullptr;
        layer.blit(p);
        // The key comes after the blit, so that its texts are not covered by the line.
        draw_key(p, true, sel, web);
    } else {
        draw_graph_bg(p);
        if (web)
            webShowNotInUse(p);
        else
            draw_key(p, false, sel, web);
    }
    p.restore();
    m_source.endReading();
}

void HistoryGraphDrawing::fillAndFrame(QPainter& p, const QColor& colour)
{
    p.save();
    // Without antialiasing, and with the rectangle set in by half a unit, the frame stays a crisp
    // one-unit line.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, m_g.w, m_g.h), colour);
    p.setPen(QPen(QColor(Qt::gray), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, m_g.w - 1, m_g.h - 1));
    p.restore();
}

// ------------------------------------------------------- background and grid

void HistoryGraphDrawing::draw_graph_bg(QPainter& p)
{
    // The text colour is set before the grid, the day lines and the texts, which all use it.
    m_textColour = textColourFor(m_settings.background);
    fillAndFrame(p, m_settings.background);

    QPen pen(m_textColour, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({1, 1});
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    QPainterPath grid;
    // Eleven lines bound ten equal bands; draw_key() divides the limits into the same ten parts
    // for its values.
    const double step = (m_g.top() - m_g.bottom()) / 10;
    for (int i = 0; i <= 10; ++i) {
        const double y = m_g.bottom() + i * step;
        grid.moveTo(at(m_g.left(), y));
        grid.lineTo(at(m_g.w, y));
    }
    p.drawPath(grid);
    p.restore();
    draw_vlines(p);
}

void HistoryGraphDrawing::draw_vlines(QPainter& p)
{
    const int64_t scale = m_settings.scaleDays;
    // The day lines come first because the labels of a longer span are placed at the positions
    // stored in m_dayLines.
    draw_day_lines(p, scale == 1 ? 4 : scale);
    draw_time_labels(p, scale);
}

void HistoryGraphDrawing::draw_day_lines(QPainter& p, int64_t n)
{
    const int64_t given = n;
    const double span = m_g.w - 26;
    double offset = 0;
    if (n > 4) {
        if (m_scrolledDate.isValid()) {
            const QTime t = m_scrolledDate.time();
            const int m = t.hour() * 60 + t.minute();
            // This shifts the lines onto the midnights. Take 7 days, a width of 726 and 18:00 as
            // the newest minute shown: the spacing is 100 and the offset 360 / 1440 of it, 25. The
            // last line then stands at 651, which is 75 units or 18 hours before the right edge.
            offset = (1440 - m) * span / double(n * 1440);
        }
    } else {
        // A one-day graph gets a line for every two hours, or for every hour once it is 700 wide.
        n = m_g.w < 700 ? 12 : 24;
    }
    const double spacing = span / double(n);
    m_dayLines.assign(size_t(n), 0.0);

    QPen pen(m_textColour, 0.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({2, 2}); // 1 on, 1 off at half width
    p.save();
    p.setPen(pen);
    QPainterPath path;
    // The halves cancel out: the lines run from 14 to h - 20 above the bottom of the picture,
    // whatever its height.
    const double y1 = m_g.h / 2 - (m_g.h - 36) / 2 - 4;
    const double y2 = m_g.h / 2 + (m_g.h - 36) / 2 - 2;
    for (int64_t i = given <= 4 ? 1 : 0; i < n; ++i) {
        const double x = 26 + double(i) * spacing + offset;
        m_dayLines[size_t(i)] = x;
        path.moveTo(at(x, y1));
        path.lineTo(at(x, y2));
    }
    p.drawPath(path);
    p.restore();
}

void HistoryGraphDrawing::draw_time_labels(QPainter& p, int64_t scale)
{
    // Without a date for the newest minute there is nothing to name the labels by, so the axis
    // stays blank.
    if (!m_scrolledDate.isValid())
        return;
    const double w = m_g.w;
    std::vector<std::pair<QString, double>> labels;
    if (scale <= 1) {
        const double spacing = (w - 26) / 24;
        // Hours between two labels: a graph 500 wide is labelled every four hours, at 0, 4, 8, 12,
        // 16 and 20 o'clock.
        const int step = w < 300 ? 8 : w < 700 ? 4 : w < 1200 ? 2 : 1;
        const DateFormat twelve(QStringLiteral("h:mm a"));
        const DateFormat twentyFour(QStringLiteral("HH:mm"));
        // Labels stand at whole hours (every step-th hour of the clock), each
        // at the sample index of that minute, whatever the minute of the
        // newest sample: the axis counts the minutes of the local clock.
        const int64_t scroll = m_req.scrollIndex;
        // If the newest minute shown is 14:25 the walk starts 25 minutes back, at 14:00, and goes
        // on hour by hour. With a step of 4 the first label is 12:00, found 145 minutes back.
        for (int64_t back = m_source.minuteOfDay(scroll) % 60; back < 1440; back += 60) {
            const int64_t index = scroll + back;
            const int hourOfDay = m_source.minuteOfDay(index) / 60;
            if (hourOfDay % step != 0)
                continue;
            // An hour the clocks skipped has no moment and no label.
            const QDateTime t = m_source.dateOfIndex(index).toLocalTime();
            if (!t.isValid() || t.time().hour() != hourOfDay)
                continue;
            double x = (24.0 - double(back) / 60.0) * spacing;
            QString s;
            if (m_settings.twentyFourHour) {
                s = twentyFour.format(t);
            } else {
                s = twelve.format(t);
                const int hour = t.time().hour();
                // Hours with two digits on the twelve-hour clock make a longer text, which is
                // moved further left.
                const bool wide = hour == 0 || hour == 10 || hour == 11 || hour == 12 || hour == 22 || hour == 23;
                x -= wide ? 18 : 12;
            }
            // The newest label stays inside the picture.
            labels.push_back({s, std::min(x, w - textWidth(s) - 2)});
        }
        drawLabelsApart(p, labels);
        return;
    }
    // The spacing below needs two line positions, and with less than 5 units a day there is no
    // room for labels.
    if (m_dayLines.size() < 2 || w < 5.0 * double(scale))
        return;
    // For 7 days: above a width of 280 each day is labelled, from 140 to 280 every second one, and
    // below 140 every fourth.
    int64_t k = w > 40.0 * double(scale) ? 1 : 2;
    if (w < 20.0 * double(scale))
        k = 4;
    // The room between two labelled lines decides how much of the date is written, from the bare
    // day number to weekday, day and month.
    const int64_t g = int64_t(m_dayLines[1] - m_dayLines[0]) * k;
    const DateFormat weekday(QStringLiteral("EEE"));
    const DateFormat dayMonth(QStringLiteral("d LLL"));
    const DateFormat dayDateMonth(QStringLiteral("EEE d LLL"));
    const DateFormat dayOfMonth(QStringLiteral("dd"));
    for (int64_t i = 1; i <= scale && size_t(i - 1) < m_dayLines.size(); i += k) {
        // The last line is the midnight that begins the newest day shown, so i == scale takes the
        // scrolled date itself. For 7 days, i == 1 is six days earlier.
        const QDateTime d = m_scrolledDate.addDays(-(scale - i));
        QString s;
        if (g < 35)
            s = dayOfMonth.format(d);
        else if (g < 80)
            s = scale == 7 ? weekday.format(d) : dayMonth.format(d);
        else
            s = dayDateMonth.format(d);
        labels.push_back({s, m_dayLines[size_t(i - 1)]});
    }
    drawLabelsApart(p, labels);
}

// Draws the time labels from the newest (rightmost) back, leaving out any
// that would run into the one drawn after it.
void HistoryGraphDrawing::drawLabelsApart(QPainter& p, std::vector<std::pair<QString, double>>& labels)
{
    constexpr double kGap = 6;
    // Going from right to left gives the newest label precedence when there is not room for both.
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    double free = std::numeric_limits<double>::infinity();
    for (const auto& [s, at] : labels) {
        // The newest label stays inside the picture.
        const double x = std::min(at, m_g.w - textWidth(s) - 2);
        // `free` is the left end of the last label drawn. If that is 400, a label 30 wide at 370
        // would need 406 and is left out, while one at 360 needs 396 and fits. A label left out
        // does not move `free`.
        if (x + textWidth(s) + kGap > free)
            continue;
        text(p, s, x, 0);
        free = x;
    }
}

// ------------------------------------------------------------- the line walk

HistoryGraphDrawing::Series HistoryGraphDrawing::collect(int selector, bool forWeb)
{
    // Walks the span from the newest minute back, so x falls from the right edge towards 26.
    // Values become either runs, which are lines broken at gaps, or dashes. The lowest and highest
    // reading are noted on the way for the axis.
    Series s;
    if (!m_source.hasQuantity(selector))
        return s;
    const int64_t span = m_req.displayLength;
    const int64_t step = sampleStep(span, selector, forWeb, m_settings.highRes);
    const double hscale = (m_g.w - 26) / double(span);
    // Style 0 treats the direction as a plain number, style 1 draws a line that wraps at north,
    // and style 2 draws dots. Any other style draws no line, but the values still pass through the
    // walk.
    const bool direction = selector == kSelWindDirection && m_settings.windDirStyle != 0;
    const bool dots = direction && m_settings.windDirStyle == 2;
    const bool noLine = direction && (m_settings.windDirStyle > 2 || m_settings.windDirStyle < 0);
    const bool gustDashes = selector == kSelWindGust && m_settings.gustDots;
    const bool splitByValidity = m_settings.missingDataStyle != 0;

    // The filter caps the change from one sample to the next. Filter 0 gives 3.0, which switches
    // smoothing off. Filter 0.5 gives 1.5, so a jump from 10 to 20 is drawn as 11.5, 13, 14.5 and
    // so on. The floor of 0.07 lets the line still move when the filter is 1.
    const float filterLimit = float(3.0 * (1.0 - m_settings.filter));
    // Wrapping directions are not smoothed: from 350 to 10 the line would creep through south
    // instead of crossing north.
    const bool smoothing = filterLimit < 2.95f && !direction;
    const double limit = std::max(double(filterLimit), 0.07);
    double smoothed = 0;
    bool seeded = false;

    ColumnBin bin;
    bool runOpen = false;
    bool lastHadData = false;
    double prevDirection = 0;
    // No pixel column is negative, so the first crossing is always drawn.
    int64_t lastWrapColumn = -1;
    auto run = [&]() -> Run& { return s.runs.back(); };
    auto endRun = [&] {
        if (runOpen)
            bin.flushInto(run().points);
        // The bin is closed even when no run is open, so that its points cannot leak into the next
        // run.
        bin.open = false;
        runOpen = false;
    };
    auto startRun = [&](bool real) {
        s.runs.emplace_back();
        run().real = real;
        runOpen = true;
    };
    // Dots and dashes: one per column at the extremes.
    auto flushDashes = [&] {
        if (!bin.open)
            return;
        s.dashes.push_back(bin.hi);
        if (dots && bin.lo.v != bin.hi.v)
            s.dashes.push_back(bin.lo);
        bin.open = false;
    };

    for (int64_t k = 0; k < span; k += step) {
        const int64_t index = m_req.scrollIndex + k;
        double v = 0;
        const MinuteShown cls = m_source.sampleAt(selector, index, v);
        // A gap breaks the line instead of bridging it. In the dash styles it just completes the
        // column begun.
        if (cls == MinuteShown::Nothing || !usable(v)) {
            if (gustDashes || dots)
                flushDashes();
            else
                endRun();
            lastHadData = false;
            continue;
        }
        // Minutes shown without being a reading are drawn, but they do not widen the axis.
        if (cls == MinuteShown::Reading) {
            s.lo = std::min(s.lo, v);
            s.hi = std::max(s.hi, v);
            s.anyReal = true;
        }
        s.any = true;
        lastHadData = true;
        // This comes after the extremes were noted, so the axis is fitted to the measured values
        // and not to the smoothed ones.
        if (smoothing) {
            if (seeded) {
                if (v > smoothed + limit)
                    v = smoothed + limit;
                else if (v < smoothed - limit)
                    v = smoothed - limit;
            }
            seeded = true;
            smoothed = v;
        }
        // With a width of 746 a one-day span has 720 / 1439, about half a unit, for a minute. Some
        // two minutes then share a column, which is what ColumnBin gathers.
        const double x = 26 + hscale * double(span - k);
        const int64_t col = int64_t(std::floor(x));
        const Point pt{x, v};
        if (noLine) {
            prevDirection = v;
            continue;
        }
        if (gustDashes || dots) {
            if (bin.open && bin.column != col)
                flushDashes();
            if (bin.open)
                bin.add(pt);
            else
                bin.start(col, pt);
            continue;
        }
        const bool real = cls == MinuteShown::Reading;
        if (!runOpen) {
            startRun(real);
            bin.start(col, pt);
            prevDirection = v;
            continue;
        }
        // A true turn is at most 180 degrees, so a larger difference between two samples means
        // that the number wrapped. From 350 to 10 the difference is 340.
        if (direction && std::fabs(v - prevDirection) > 200) {
            // The wind crossed north: leave through one edge of the plot and
            // come back through the other (once per column; further
            // crossings in the same column would only redraw that line).
            const bool smaller = v < prevDirection;
            bin.flushInto(run().points);
            const bool realRun = run().real;
            if (col != lastWrapColumn) {
                // The direction axis has 0 at the top and 360 at the bottom. Coming from 350, near
                // the bottom, to 10, near the top, the old run ends at the bottom edge and the new
                // one begins at the top edge.
                run().points.push_back({x, smaller ? -kInf : kInf});
                startRun(realRun);
                run().points.push_back({x, smaller ? kInf : -kInf});
                lastWrapColumn = col;
            } else {
                startRun(realRun);
            }
            bin.start(col, pt);
            prevDirection = v;
            continue;
        }
        prevDirection = v;
        if (splitByValidity && real != run().real) {
            // The segment into the changed minute keeps the colour of the
            // run it leaves.
            bin.flushInto(run().points);
            run().points.push_back(pt);
            startRun(real);
            bin.start(col, pt);
            continue;
        }
        if (bin.open && bin.column == col) {
            bin.add(pt);
        } else {
            // A new column begins: the finished one is added to the run before the bin is used
            // again.
            bin.flushInto(run().points);
            bin.start(col, pt);
        }
    }
    if (gustDashes || dots) {
        flushDashes();
        // stroke() and drawInto() tell gusts from direction dots by this length, so the two values
        // must stay different.
        s.dashLength = gustDashes ? 2 : 1;
        return s;
    }
    // The oldest minute shown held data: carry its value to the left edge
    // (less than one step away). A gap at the oldest minutes stays a gap.
    const bool extend = runOpen && lastHadData;
    endRun();
    // With a span of 10079 and a step of 40 the last sample is at 10040, which would leave 39
    // minutes open at the left edge.
    if (extend && !s.runs.empty() && !s.runs.back().points.empty())
        s.runs.back().points.push_back({26, s.runs.back().points.back().v});
    return s;
}

// The rain of each local day so far, from the station's rain counter (or,
// for the other locations, from the rain rate), restarting at midnight.
HistoryGraphDrawing::Series HistoryGraphDrawing::collectRain(int64_t location)
{
    Series s;
    if (!m_source.hasQuantity(kSelRainTotal))
        return s;
    const int64_t span = m_req.displayLength;
    const double hscale = (m_g.w - 26) / double(span);
    const int64_t oldestShown = m_req.scrollIndex + span;
    // The walk starts at the midnight before the oldest minute shown, so that the first point
    // already holds the rain fallen earlier that day.
    const int64_t start = oldestShown + m_source.minuteOfDay(oldestShown);
    // A rise of the counter of 2 in or 50 mm or more in one minute is a
    // misreading, not rain.
    const double jumpLimit = m_source.units(kSelRainRate) == 1 ? 2 : 50;
    const bool splitByValidity = m_settings.missingDataStyle != 0;

    double total = 0;
    double previousCounter = 0;
    bool haveCounter = false;
    int minute = m_source.minuteOfDay(start);
    ColumnBin bin;
    bool runOpen = false;
    auto run = [&]() -> Run& { return s.runs.back(); };
    auto endRun = [&] {
        if (runOpen)
            bin.flushInto(run().points);
        bin.open = false;
        runOpen = false;
    };
    // The range starts from zero, the value the total has at the start of a day.
    s.lo = 0;
    s.hi = 0;
    // Unlike collect(), this walk goes forward in time, because the total builds up from older to
    // newer minutes.
    for (int64_t index = start; index >= m_req.scrollIndex; --index) {
        // Minute of the day: counted on, checked against the calendar every
        // hour so that a day of 23 or 25 hours restarts at its real midnight.
        if (index != start) {
            int next = (minute + 1) % 1440;
            if (next % 60 == 0)
                next = m_source.minuteOfDay(index);
            if (next < minute)
                total = 0;
            minute = next;
        }
        double c = 0;
        const MinuteShown cls = m_source.sampleAt(location == 0 ? kSelRainTotal : kSelRainRate, index, c);
        if (cls == MinuteShown::Nothing || !usable(c)) {
            // A gap breaks the line, but the total is kept and the line goes on from it.
            endRun();
            continue;
        }
        if (cls == MinuteShown::Reading) {
            if (location == 0) {
                // The first counter value is just a starting point; what the counter gathered
                // before it is not rain of this day.
                if (!haveCounter) {
                    previousCounter = c;
                    haveCounter = true;
                } else if (c > previousCounter) {
                    const double d = c - previousCounter;
                    previousCounter = c;
                    // previousCounter has already moved on, so a wrong value counts for nothing.
                    // In mm, 100.0, 100.2, 900.2, 100.4 adds 0.2, drops the rise of 800 and then
                    // merely restarts from 100.4.
                    if (d < jumpLimit)
                        total += d;
                } else {
                    previousCounter = c;
                }
            } else if (c > 0) {
                total += c / 60 / 4;
            }
        }
        // Minutes before the span have added to the total but are not drawn.
        if (index > oldestShown)
            continue;
        s.any = true;
        s.anyReal = true;
        s.hi = std::max(s.hi, total);
        const double x = 26 + hscale * double(oldestShown - index);
        const int64_t col = int64_t(std::floor(x));
        const Point pt{x, total};
        const bool real = cls == MinuteShown::Reading;
        if (!runOpen) {
            s.runs.emplace_back();
            run().real = real;
            runOpen = true;
            bin.start(col, pt);
        } else if (splitByValidity && real != run().real) {
            bin.flushInto(run().points);
            run().points.push_back(pt);
            s.runs.emplace_back();
            run().real = real;
            bin.start(col, pt);
        } else if (bin.open && bin.column == col) {
            bin.add(pt);
        } else {
            bin.flushInto(run().points);
            bin.start(col, pt);
        }
    }
    endRun();
    return s;
}

// ---------------------------------------------------------------- axis limits

HistoryGraphLimits HistoryGraphDrawing::sensible(int selector, const Series& s) const
{
    // The lower limit is 360 and the upper 0, which turns the axis over: north is at the top and
    // again at the bottom, and east, 90, stands at three quarters of the height. draw_key() places
    // its letters to match.
    if (selector == kSelWindDirection || selector == kSelAverageWindDirection)
        return {360, 0};
    // Nothing real in the span: a tidy range around zero rather than the
    // store's reset marks.
    const double lo = s.anyReal ? s.lo : 0;
    const double hi = s.anyReal ? s.hi : 0;
    double where[2];
    UnitsLabels::get_sensible_min_max(UnitsLabels::clampTo0(hi), UnitsLabels::clampTo0(lo), where, selector);
    HistoryGraphLimits l{where[0], where[1]};
    // The upper limit must lie above the lower one, or yOf() would have no range to scale by.
    if (!(l.upper > l.lower))
        l.upper = l.lower + 1;
    return l;
}

HistoryGraphLimits HistoryGraphDrawing::limitsFor(int selector, bool forWeb)
{
    // Walks a quantity once per drawing and finds it again by its selector. The reference returned
    // is used up before the next call, since a further series may make the cache move its
    // elements.
    auto series = [&](int sel) -> const Series& {
        for (size_t i = 0; i < m_cacheKeys.size(); ++i)
            if (m_cacheKeys[i] == sel)
                return m_cache[i];
        m_cacheKeys.push_back(sel);
        m_cache.push_back(sel == kSelRainTotal ? collectRain(m_req.webGraph < 0 ? 0 : m_req.webGraph)
                                               : collect(sel, forWeb));
        return m_cache.back();
    };
    switch (selector) {
    case kSelWindspeed:
    case kSelWindGust: {
        const double a = sensible(kSelWindspeed, series(kSelWindspeed)).upper;
        const double b = sensible(kSelWindGust, series(kSelWindGust)).upper;
        // Speed and gusts share one scale from zero, so a gust can be read against the speed line.
        // It follows the higher of the two.
        return {0, std::max(a, b)};
    }
    case kSelSolarRadiation:
    case kSelUVIndex: {
        // One range for the line and the labels, so that they agree.
        HistoryGraphLimits l = sensible(selector, series(selector));
        l.lower = std::max(l.lower, 0.0);
        // The least upper limit keeps a dark span from blowing tiny values up to the full height.
        l.upper = std::max(l.upper, selector == kSelSolarRadiation ? 10.0 : 5.0);
        return l;
    }
    case kSelTemperature:
    case kSelDewpoint:
        // When locked, temperature and dew point get the same limits, so that their two graphs can
        // be compared by eye.
        if (m_settings.lockTempDew) {
            const HistoryGraphLimits t = sensible(kSelTemperature, series(kSelTemperature));
            const HistoryGraphLimits d = sensible(kSelDewpoint, series(kSelDewpoint));
            return {std::min(t.lower, d.lower), std::max(t.upper, d.upper)};
        }
        return sensible(selector, series(selector));
    default: return sensible(selector, series(selector));
    }
}

// ---------------------------------------------------------------- the plots

void HistoryGraphDrawing::stroke(QPainter& p, const Series& s, const QColor& colour, const HistoryGraphLimits& l)
{
    QColor missing = m_settings.missingData;
    auto drawAll = [&](bool shadow) {
        QPen pen(shadow ? QColor(0, 0, 0, 128) : colour, m_settings.lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        const QPointF shift = shadow ? QPointF(5, 5) : QPointF(0, 0);
        // With a layer the lines are gathered there; the painter code below serves a target that
        // has none.
        if (m_layer) {
            drawInto(*m_layer, s, shadow ? pen.color() : colour, l, shift);
            return;
        }
        if (!s.dashes.empty()) {
            p.setPen(pen);
            std::vector<QLineF> lines;
            lines.reserve(s.dashes.size());
            const bool gust = s.dashLength == 2;
            // Gusts no more than one unit above the lower limit are left out, so that calm minutes
            // do not line the bottom with dashes.
            const double oneUnit = yOf(l.lower + 1, l);
            for (const Point& d : s.dashes) {
                const double y = yOf(d.v, l);
                if (gust && !(y > oneUnit))
                    continue;
                lines.emplace_back(at(d.x, y) + shift, at(d.x + s.dashLength, y) + shift);
            }
            p.drawLines(lines.data(), int(lines.size()));
            return;
        }
        QPolygonF poly;
        for (const Run& r : s.runs) {
            if (r.points.empty())
                continue;
            QColor c = colour;
            if (!r.real && m_settings.useGraphColor && m_settings.missingDataStyle != 0)
                c = missing;
            if (!shadow) {
                pen.setColor(c);
            }
            p.setPen(pen);
            poly.clear();
            poly.reserve(qsizetype(r.points.size()));
            for (const Point& pt : r.points)
                poly.append(at(pt.x, yOf(pt.v, l)) + shift);
            // A run of one point is given a second, equal one, because the loop below needs two
            // points to draw.
            if (poly.size() == 1)
                poly.append(poly.front());
            // A wide antialiased stroke is filled as one outline; a long
            // zigzag of per-column lows and highs makes that fill cost grow
            // with the number of crossing edges on every scanline. Short
            // pieces that share their end points look the same and fill
            // faster (64 points measured best).
            constexpr qsizetype kPiece = 64;
            for (qsizetype from = 0; from < poly.size() - 1; from += kPiece)
                p.drawPolyline(poly.constData() + from, int(std::min(kPiece + 1, poly.size() - from)));
        }
    };
    p.save();
    p.setBrush(Qt::NoBrush);
    // The shadow is drawn first and lies beneath the line.
    if (m_settings.shadows)
        drawAll(true);
    drawAll(false);
    p.restore();
}

// The same lines as spans of device pixel columns (see PlotLayer).
void HistoryGraphDrawing::drawInto(PlotLayer& layer, const Series& s, const QColor& colour,
                                   const HistoryGraphLimits& l, QPointF shift)
{
    const double width = m_settings.lineWidth;
    if (!s.dashes.empty()) {
        const bool gust = s.dashLength == 2;
        const double oneUnit = yOf(l.lower + 1, l);
        for (const Point& d : s.dashes) {
            const double y = yOf(d.v, l);
            if (gust && !(y > oneUnit))
                continue;
            const QPointF a = at(d.x, y) + shift;
            // The dash is a rectangle centred on the height of the value, as a pen of this width
            // would draw it.
            layer.addRect(QRectF(a.x(), a.y() - width / 2, s.dashLength, width));
        }
        layer.paint(colour);
        return;
    }
    const bool missingColour = m_settings.useGraphColor && m_settings.missingDataStyle != 0;
    std::vector<QPointF> poly;
    for (const Run& r : s.runs) {
        if (r.points.empty())
            continue;
        poly.clear();
        poly.reserve(r.points.size());
        for (const Point& pt : r.points)
            poly.push_back(at(pt.x, yOf(pt.v, l)) + shift);
        // Each run is painted by itself, because its colour can differ from that of the run
        // before.
        layer.addPolyline(poly.data(), int(poly.size()), width);
        // A shadow keeps its own colour; a run of other than real minutes
        // may take the missing-data colour.
        const bool isShadow = !shift.isNull();
        layer.paint(!isShadow && !r.real && missingColour ? m_settings.missingData : colour);
    }
}

void HistoryGraphDrawing::plot_graph(QPainter& p, int selector, int64_t location, bool forWeb)
{
    if (selector == kSelRainTotal) {
        plot_graph_precip_cum(p, location);
        return;
    }
    m_drawStep = sampleStep(m_req.displayLength, selector, forWeb, m_settings.highRes);
    const HistoryGraphLimits l = limitsFor(selector, forWeb);
    // The gust pass that precedes the wind speed does not set the limits reported for the graph.
    if (selector == m_req.dataType)
        m_limits = l;
    // The limits are already worked out here, so the axis can still be labelled although no line
    // follows.
    if (onlyForLocation1(selector) && location > 0)
        return;
    QColor colour = m_settings.location[0];
    // Gusts get 70 percent of the opacity and so stay behind the speed line.
    colour.setAlphaF(float(m_settings.foregroundAlpha * (selector == kSelWindGust ? 0.7 : 1.0)));
    // limitsFor() has put the series into the cache, with one entry for a selector, so this
    // strokes it once.
    for (size_t i = 0; i < m_cacheKeys.size(); ++i)
        if (m_cacheKeys[i] == selector)
            stroke(p, m_cache[i], colour, l);
}

void HistoryGraphDrawing::plot_graph_precip_cum(QPainter& p, int64_t location)
{
    // Rain is summed minute by minute whatever the span, so the step is 1.
    m_drawStep = 1;
    const HistoryGraphLimits l = limitsFor(kSelRainTotal, location != 0);
    m_limits = l;
    // The location indexes the array of three colours, so it is held to 0 to 2.
    QColor colour = m_settings.location[std::clamp<int64_t>(location, 0, 2)];
    colour.setAlphaF(float(m_settings.foregroundAlpha));
    for (size_t i = 0; i < m_cacheKeys.size(); ++i)
        if (m_cacheKeys[i] == kSelRainTotal)
            stroke(p, m_cache[i], colour, l);
}

// ------------------------------------------------------------------ the key

void HistoryGraphDrawing::draw_key(QPainter& p, bool showValues, int selector, bool forWeb)
{
    if (selector < 1)
        return;
    // This finds the series cached by the plot, so the values written at the axis fit the line
    // drawn.
    const HistoryGraphLimits l = limitsFor(selector, forWeb);
    m_limits = l;
    const auto units = [&](int sel) { return m_source.units(sel); };
    QString title;
    const char* format = "%.0f";
    bool labels = true;
    auto pick = [&](int sel, const char* metric, const char* other) {
        title = tr(units(sel) == 0 ? metric : other);
    };
    switch (selector) {
    case kSelTemperature: pick(kSelTemperature, "Temperature C", "Temperature F"); break;
    // The inside temperature follows the unit chosen for the outside one.
    case kSelInsideTemperature: pick(kSelTemperature, "Internal Temperature C", "Internal Temperature F"); break;
    case kSelDewpoint: pick(kSelDewpoint, "Dewpoint C", "Dewpoint F"); break;
    case kSelWindchill: pick(kSelWindchill, "Wind Chill C", "Wind Chill F"); break;
    case kSelHeatIndex: pick(kSelHeatIndex, "Heat Index C", "Heat Index F"); break;
    case kSelCloudBase: pick(kSelCloudBase, "Cloud Base Metres", "Cloud Base Feet"); break;
    case kSelHumidity: title = tr("Relative Humidity"); break;
    case kSelInsideHumidity: title = tr("Internal Relative Humidity"); break;
    case kSelSolarRadiation: title = tr("Solar Radiation W/m^2"); break;
    case kSelUVIndex:
        title = tr("U.V. Index");
        format = "%.1f";
        break;
    case kSelPressure: {
        const int u = units(kSelPressure);
        title = tr(u == 0 ? "Pressure mB" : u == 1 ? "Pressure in Hg" : "Pressure in hPa");
        format = u == 1 ? "%.1f" : "%.0f";
        break;
    }
    case kSelRainRate: {
        const int u = units(kSelRainRate);
        if (u == 0) {
            title = tr("Precipitation mm/h");
            // Below 100 mm/h the tenth parts of the range are small enough to need a decimal.
            format = l.upper < 100 ? "%.1f" : "%.0f";
        } else if (u == 1) {
            title = tr("Precipitation in/h");
            format = "%.2f";
        } else {
            labels = false;
        }
        break;
    }
    case kSelRainTotal: {
        // The daily total takes the unit of the rain rate, as the jump limit in collectRain()
        // does. With an unknown unit neither title nor values appear.
        const int u = units(kSelRainRate);
        if (u == 0) {
            title = tr("Precipitation mm/day");
            format = "%.1f";
        } else if (u == 1) {
            title = tr("Precipitation in/day");
            format = "%.2f";
        } else {
            labels = false;
        }
        break;
    }
    case kSelWindspeed: {
        static const char* const withGust[] = {"Wind Speed  km/h1", "Wind Speed MPH1", "Wind Speed Knots1",
                                               "Wind Speed m/s1"};
        static const char* const plain[] = {"Wind Speed  km/h", "Wind Speed MPH", "Wind Speed Knots",
                                            "Wind Speed m/s"};
        const int u = units(kSelWindspeed);
        // The unit indexes the title tables, so values outside 0 to 3 must not reach them. The
        // first table goes with location 1, the one whose gusts are drawn.
        if (u >= 0 && u <= 3)
            title = tr(m_plottedLocation1 ? withGust[u] : plain[u]);
        else
            labels = false;
        break;
    }
    // Degrees are not written as numbers; the compass letters below take their place.
    case kSelWindDirection: title = tr("Wind Direction Degrees"); labels = false; break;
    default: labels = false; break;
    }

    const double h = m_g.h;
    if (labels && (showValues || selector == kSelUVIndex)) {
        // A low graph has room for every second value, six instead of eleven.
        const int step = h < 200 ? 2 : 1;
        for (int i = 0; i <= 10; i += step) {
            // With limits 0 to 50 and a height of 233, i = 3 writes 15 at 9 + 3 * 200 / 10 = 69.
            const double v = l.lower + i * (l.upper - l.lower) / 10;
            text(p, QString::asprintf(format, v), 4, 9 + i * (h - 33) / 10);
        }
    }
    if (selector == kSelWindDirection && showValues) {
        text(p, tr("N"), 4, h - 22);
        text(p, tr("N"), 4, 8);
        text(p, tr("S"), 4, h / 2 - 7);
        text(p, tr("E"), 4, h - h / 4 - 14);
        text(p, tr("W"), 4, h / 2 - h / 4);
    }
    if (!title.isEmpty()) {
        // The title is centred by its width, counted as 400 at most. In a graph 746 wide, a title
        // of 146 starts at 300.
        const int64_t tw = int64_t(std::min(textWidth(title), 400.0));
        text(p, title, double((int64_t(m_g.w) - tw) / 2), double(int64_t(h) - 15));
    }
}

void HistoryGraphDrawing::webShowNotInUse(QPainter& p)
{
    // The text is placed by a fixed width of 100 rather than measured: in a graph 300 wide it
    // starts at 106, with its box resting 60 below the top.
    text(p, tr("This location not in use"), double((int64_t(m_g.w) - 100) / 2 + 6), m_g.h - 60);
}
