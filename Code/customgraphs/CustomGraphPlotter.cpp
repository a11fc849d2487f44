/*
 * Shared drawing code for graph plotters: it turns menu rows into selectors, finds value ranges,
 * and draws scales, grids, time labels and series. Results pass through members, so the order of
 * calls matters. drawRealTimeGrid sets the margins that later drawing uses, drawRollingDayLines
 * fills plot_array_x for drawRollingTimeLabels, and drawAnchoredDayLines sets period_width for
 * drawAnchoredTimeLabels. The result of familyRanges goes into seriesRange and draw_scale, which
 * gives series of one family a common range. The y axis points up, with the plot between y + 36
 * and y + h - 24.
 */
#include "customgraphs/CustomGraphPlotter.h"

#include "customgraphs/CustomGraphOwner.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphView.h"
#include "platform/Strings.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

CustomGraphPlotter::CustomGraphPlotter(CustomGraphView& view)
    : myView(view),
      twelve_hour_formatter(QStringLiteral("h:mm a")),
      abbreviatedWeekdayNameFormatter(QStringLiteral("EEE")),
      dayMonthNameFormatter(QStringLiteral("d LLL")),
      dayDateMonthNameFormatter(QStringLiteral("EEE d LLL"))
{
}

CustomGraphPlotter::~CustomGraphPlotter() = default;

CustomGraphSource* CustomGraphPlotter::source() const
{
    return myView.source();
}

// ---------------------------------------------------------------------------
// Families

int CustomGraphPlotter::checkForAndConvertSynthChannelType(int selector) const
{
    // Selectors 200 to 204 go to the source, which answers with the type to treat them as. Without
    // a source they stay unchanged and belong to no family.
    if (selector >= 200 && selector <= 204) {
        CustomGraphSource* s = source();
        return s ? s->convertSynthChannelType(selector) : selector;
    }
    return selector;
}

bool CustomGraphPlotter::dataIsTempType(int selector) const
{
    const int k = checkForAndConvertSynthChannelType(selector);
    return k == 1 || k == 2 || k == 3 || k == 11 || k == 15 || (k >= 80 && k <= 96);
}

bool CustomGraphPlotter::dataIsRainType(int selector) const
{
    const int k = checkForAndConvertSynthChannelType(selector);
    // 66 is not in this family, although scaleDecimals gives it the same decimals.
    return k == 8 || k == 14 || (k >= 62 && k <= 65);
}

bool CustomGraphPlotter::dataIsHumidityType(int selector) const
{
    const int k = checkForAndConvertSynthChannelType(selector);
    return k == 9 || k == 10 || (k >= 70 && k <= 77);
}

bool CustomGraphPlotter::dataIsCO2Type(int selector) const
{
    const int k = checkForAndConvertSynthChannelType(selector);
    return k >= 98 && k <= 101;
}

// ---------------------------------------------------------------------------
// Base operations

QStringList CustomGraphPlotter::setupPeriodMenu() const { return {}; }
void CustomGraphPlotter::drawGrid(QPainter&) {}
void CustomGraphPlotter::drawData(QPainter&) {}
QString CustomGraphPlotter::seriesMenuIndexToString(int64_t) { return QString(); }
int CustomGraphPlotter::translateMenuSelectionToDataSel(int64_t) { return 0; }

double CustomGraphPlotter::get_min_max_temp_or_dew(int selector, bool min, bool)
{
    // The last parameter is not used. Without a source the maximum is -10000, which draw_scale
    // takes as a sign to draw no labels; seriesRange turns the same answer, 0 to -10000, into 0 to
    // 1.
    CustomGraphSource* s = source();
    if (!s)
        return min ? 0 : -10000;
    return min ? s->get_min_item_converted_for_hw(selector) : s->get_max_item_converted_for_hw(selector);
}

// ---------------------------------------------------------------------------
// Texts

QFont CustomGraphPlotter::systemFont(double pointSize)
{
    QFont f;
    f.setPointSizeF(pointSize);
    return f;
}

QString CustomGraphPlotter::localized(const char* key)
{
    return Strings::get(QString::fromUtf8(key));
}

double CustomGraphPlotter::textWidth(const QString& text, const QFont& f)
{
    return QFontMetricsF(f).horizontalAdvance(text);
}

void CustomGraphPlotter::drawText(QPainter& p, const QString& text, double x, double y, const QFont& f,
                                  const QColor& colour)
{
    // With y pointing up, letters would come out upside down, so the text is drawn in a frame
    // moved to x, y and flipped back. y is the bottom of the text, not its baseline: at y = 22
    // with a descent of 3 the baseline lies at 25. save and restore keep the flip, font and pen
    // from reaching later drawing.
    const QFontMetricsF fm(f);
    p.save();
    p.translate(x, y);
    p.scale(1, -1);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QPointF(0, -fm.descent()), text);
    p.restore();
    m_texts.push_back({text, QPointF(x, y)});
}

// ---------------------------------------------------------------------------
// Series tables and ranges

int CustomGraphPlotter::rtSelectorAt(int64_t row, int fallback) const
{
    const CustomGraphOwner* w = myView.getWindow();
    if (!w || row < 0 || row >= int64_t(w->rtMenuSelectors().size()))
        return fallback;
    return int(w->rtMenuSelectors()[size_t(row)]);
}

QString CustomGraphPlotter::rtTitleAt(int64_t row) const
{
    const CustomGraphOwner* w = myView.getWindow();
    if (!w || row < 0 || row >= w->rtMenuSelectorStrings().size())
        return QString();
    return w->rtMenuSelectorStrings().at(int(row));
}

int CustomGraphPlotter::seriesSelector(int n)
{
    // A result of 0 means that the series is not in use; the margins, the scale columns and
    // familyRanges go by it.
    return translateMenuSelectionToDataSel(myView.series(n));
}

CustomGraphPlotter::FamilyRanges CustomGraphPlotter::familyRanges(int s1, int s2, int s3)
{
    // Each series widens the range of its family, so temperature series of 5 to 20 and 8 to 25 are
    // measured against one range that covers both. Without a source the starting values are
    // returned, and seriesRange has to cope with them.
    FamilyRanges r;
    CustomGraphSource* src = source();
    if (!src)
        return r;
    for (int s : {s1, s2, s3}) {
        if (s == 0)
            continue;
        double* lo = nullptr;
        double* hi = nullptr;
        if (dataIsTempType(s)) {
            lo = &r.min_temp;
            hi = &r.max_temp;
        } else if (dataIsRainType(s)) {
            lo = &r.min_rain;
            hi = &r.max_rain;
        } else if (dataIsHumidityType(s)) {
            lo = &r.min_rh;
            hi = &r.max_rh;
        } else if (dataIsCO2Type(s)) {
            lo = &r.min_co2;
            hi = &r.max_co2;
        } else {
            continue;
        }
        *lo = std::min(*lo, src->get_min_item_converted_for_hw(s));
        *hi = std::max(*hi, src->get_max_item_converted_for_hw(s));
    }
    return r;
}

CustomGraphPlotter::ValueRange CustomGraphPlotter::seriesRange(int s, const FamilyRanges& f)
{
    ValueRange r;
    CustomGraphSource* src = source();
    if (dataIsTempType(s)) {
        r = {f.min_temp, f.max_temp};
    } else if (dataIsRainType(s)) {
        r = {f.min_rain, f.max_rain};
    } else if (dataIsHumidityType(s)) {
        r = {f.min_rh, f.max_rh};
    } else if (dataIsCO2Type(s)) {
        r = {f.min_co2, f.max_co2};
    } else if (s == 5 || s == 12) {
        // 5 and 12 share a range from 0 to the larger of their two maxima, whichever of them is
        // drawn, so that their heights can be compared.
        r = {0, std::max(get_min_max_temp_or_dew(5, false, false), get_min_max_temp_or_dew(12, false, false))};
    } else if ((s == 17 || s == 18) && src) {
        r = {std::max(0.0, src->get_min_item_converted_for_hw(s)),
             std::max(5.0, src->get_max_item_converted_for_hw(s))};
    } else {
        r = {get_min_max_temp_or_dew(s, true, false), get_min_max_temp_or_dew(s, false, false)};
    }
    // An empty or reversed range would divide by zero or turn the graph over.
    if (!std::isfinite(r.min) || !std::isfinite(r.max))
        r = {0, 1};
    // A flat series of 12 to 12 becomes 12 to 13. The finite test has to come first, because with
    // a NaN minimum this step would give NaN again.
    if (!(r.max > r.min))
        r.max = r.min + 1;
    return r;
}

// ---------------------------------------------------------------------------
// Value scale

namespace {

// Decimals of the scale labels by converted selector; -1 for no labels.
int scaleDecimals(int k, double max, CustomGraphSource* src)
{
    auto units = [src](int sel) { return src ? src->get_units(sel) : 0; };
    if (k == 4)
        return units(4) == 1 ? 1 : 0;
    if (k == 7 || k == 8 || (k >= 62 && k <= 66)) {
        // Unit 1 takes two decimals. Otherwise a maximum below 100 gives one and a larger one
        // none: 0 to 45 is labelled 4.5, 9.0 and so on, 0 to 250 in whole numbers.
        if (units(7) == 1)
            return 2;
        return max < 100 ? 1 : 0;
    }
    // draw_scale gets this far with unit 0 or without a source; for other units it has already
    // drawn compass letters and returned.
    if (k == 6)
        return 0;
    if (k == 18)
        return 1;
    if (k == 201 || k == 202 || k == 203)
        return k - 200;
    const bool whole = k == 1 || k == 2 || k == 3 || k == 5 || k == 9 || k == 10 || k == 11 || k == 12 || k == 15
        || k == 16 || k == 17 || (k >= 33 && k <= 36) || (k >= 40 && k <= 43) || (k >= 70 && k <= 77)
        || (k >= 80 && k <= 87) || (k >= 90 && k <= 97) || (k >= 98 && k <= 101) || k == 200;
    return whole ? 0 : -1;
}

} // namespace

void CustomGraphPlotter::draw_scale(QPainter& p, const QRectF& b, bool show_values, int s, bool, int series,
                                    const QColor& colour, const FamilyRanges& f)
{
    if (!show_values || s < 1)
        return;
    CustomGraphSource* src = source();
    const QColor labelColour = myView.calcKeyTextColour(colour);
    font = systemFont(10);
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();

    const bool a1 = seriesSelector(1) != 0;
    const bool a2 = seriesSelector(2) != 0;
    // A series in use takes a column 32 wide, the first at 4, which matches the 32 per series in
    // drawRealTimeGrid's left margin. Unused series leave no gap: series 3 stands at 68 after two
    // others, at 36 after one and at 4 alone.
    double column = 4;
    if (series == 2)
        column = a1 ? 36 : 4;
    else if (series == 3)
        column = (!a1 && !a2) ? 4 : (a1 && a2) ? 68 : 36;

    double max = 0, min = 0;
    if (dataIsTempType(s)) {
        max = f.max_temp;
        min = f.min_temp;
    } else if (dataIsRainType(s)) {
        max = f.max_rain;
        min = f.min_rain;
    } else if (dataIsHumidityType(s)) {
        max = f.max_rh;
        min = f.min_rh;
    } else if (dataIsCO2Type(s)) {
        max = f.max_co2;
        min = f.min_co2;
    } else if (s == 5 || s == 12) {
        min = 0;
        max = std::max(get_min_max_temp_or_dew(5, false, false), get_min_max_temp_or_dew(12, false, false));
    } else if (s == 17 || s == 18) {
        min = src ? std::max(0.0, src->get_min_item_converted(s)) : 0;
        max = src ? std::max(s == 17 ? 10.0 : 5.0, src->get_max_item_converted(s)) : 0;
    } else {
        min = get_min_max_temp_or_dew(s, true, false);
        max = get_min_max_temp_or_dew(s, false, false);
    }
    if (max == -10000 || !std::isfinite(max) || !std::isfinite(min))
        return;

    const int k = checkForAndConvertSynthChannelType(s);
    // The right-hand columns mirror the left ones: on a view 600 wide series 1 goes to 576 and
    // series 2 to 544, or 4 further left when k is 4 or 16.
    const double rightColumn = w - column - ((k == 4 || k == 16) ? 24 : 20);
    auto put = [&](const QString& text, double at) {
        key_string = text;
        drawText(p, text, x + column, at, font, labelColour);
        if (drawDualScale)
            drawText(p, text, x + rightColumn, at, font, labelColour);
    };

    if (k == 6 && src && src->get_units(6) != 0) {
        const char* compass[] = {"N", "W", "S", "E", "N"};
        for (int i = 0; i <= 4; ++i)
            put(localized(compass[i]), y + 30 + i * (h - 60) / 4);
        return;
    }
    const int decimals = scaleDecimals(k, max, src);
    if (decimals < 0)
        return;
    // Eleven labels span the plot height of h - 60. With y = 0 and h = 260 they run from 30 to 230
    // in steps of 20, each 6 below its level in the plot, because drawText takes the bottom of the
    // text.
    const double d = (h - 60) / 10;
    const QLocale locale;
    for (int i = 0; i <= 10; ++i) {
        // Below a height of 200 the labels would be less than 14 apart, so the odd ones are left
        // out and six remain.
        if (h < 200 && i % 2 != 0)
            continue;
        const double value = min + i * (max - min) / 10;
        put(locale.toString(value, 'f', decimals), y + 30 + i * d);
    }
}

// ---------------------------------------------------------------------------
// Grid shared by every plotter

namespace {

// Qt measures dash patterns in pen widths; the graphs give them in points.
QPen dashedPen(const QColor& colour, double width, double on, double off)
{
    QPen pen(colour, width);
    // At a width of 2, a dash of 5 points is passed on as 2.5 widths. A width of 0 would divide by
    // zero, so 1 stands in for it.
    const double unit = width > 0 ? width : 1;
    pen.setDashPattern({on / unit, off / unit});
    // Qt's default square cap lengthens a dash by half a width at both ends, which would close the
    // 1 point gaps of the grid lines.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

double CustomGraphPlotter::plotLeft() const
{
    return myView.bounds().x() + double(left_margin);
}

double CustomGraphPlotter::plotWidth() const
{
    return myView.bounds().width() - double(left_margin + right_margin);
}

void CustomGraphPlotter::drawRealTimeGrid(QPainter& p)
{
    const QRectF b = myView.bounds();
    left_margin = 0;
    for (int n = 1; n <= 3; ++n)
        if (seriesSelector(n) != 0)
            left_margin += 32;
    right_margin = 4;
    // Two series on a view 600 wide give margins of 64 on both sides and a plot of 472. At 500 or
    // less the right margin stays 4 and the second scale is left out.
    drawDualScale = b.width() > 500;
    if (drawDualScale)
        right_margin = left_margin;
    const double d = (b.height() - 24 - (b.y() + 36)) / 10;
    p.setPen(dashedPen(myView.textColour(), 1, 1, 1));
    for (int i = 1; i <= 9; ++i) {
        const double y = b.y() + 36 + i * d;
        p.drawLine(QPointF(b.x() + double(left_margin), y), QPointF(b.x() + b.width() - double(right_margin), y));
    }
}

// ---------------------------------------------------------------------------
// Rolling periods (types 0-3)

int64_t CustomGraphPlotter::rollingPeriodMinutes(int64_t row)
{
    // The rows here, in rollingPeriodDivisions and in rollingPeriodTitles have to keep the same
    // order.
    static constexpr int64_t minutes[] = {60, 180, 360, 720, 1440, 4320, 10080, 20160, 40320, 80640};
    return row >= 0 && row < 10 ? minutes[row] : 0;
}

int64_t CustomGraphPlotter::rollingPeriodDivisions(int64_t row)
{
    // A division is 10 minutes in row 0 (60 / 6), an hour in rows 1 to 4 and a day from row 5 on
    // (4320 / 3 = 1440). drawRollingTimeLabels relies on these lengths.
    static constexpr int64_t divisions[] = {6, 3, 6, 12, 24, 3, 7, 14, 28, 56};
    return row >= 0 && row < 10 ? divisions[row] : 0;
}

QStringList CustomGraphPlotter::rollingPeriodTitles()
{
    QStringList titles;
    for (const char* key : {"1 Hour", "3 Hours", "6 Hours", "12 Hours", "24 Hours", "3 Days", "7 Days", "14 Days",
                            "28 Days", "56 Days"})
        titles.append(localized(key));
    return titles;
}

QDateTime CustomGraphPlotter::getScrolledDateFromSampleDate()
{
    CustomGraphSource* s = source();
    if (!s)
        return QDateTime();
    return s->dateOfIndex(myView.scrollIndex()).toLocalTime();
}

void CustomGraphPlotter::drawRollingDayLines(QPainter& p, int64_t row)
{
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    const double left = double(left_margin), right = double(right_margin);
    p.setPen(QPen(myView.textColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x + left - 1, y + 35, w - left - right + 2, h - 59));

    // Positions left by a longer period drawn earlier are cleared.
    plot_array_x.fill(0);
    const int64_t n = rollingPeriodDivisions(row);
    if (n <= 0)
        return;
    const double u = (w - left - right) / double(n);
    double r = 0;
    // Day lines mark midnights while the right edge is the scrolled moment, so they shift right by
    // the part of the day still to come. At 06:00, r is 0.75 of the day width u, which puts the
    // last line, v = n - 1, a quarter of a day before the right edge.
    if (row >= 5) {
        const QDateTime scrolled = getScrolledDateFromSampleDate();
        const int m = scrolled.isValid() ? scrolled.time().hour() * 60 + scrolled.time().minute() : 0;
        r = (1440 - m) * (w - left - right) / (double(n) * 1440);
    }
    QPainterPath path;
    for (int64_t v = row >= 5 ? 0 : 1; v <= n - 1 && v < int64_t(plot_array_x.size()); ++v) {
        const double xv = x + left + double(v) * u + r;
        plot_array_x[size_t(v)] = xv;
        path.moveTo(xv, y + h - 24);
        path.lineTo(xv, y + 36);
    }
    p.strokePath(path, dashedPen(myView.textColour(), 0.5, 1, 1));
}

void CustomGraphPlotter::drawRollingTimeLabels(QPainter& p, int64_t row)
{
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), w = b.width();
    font = systemFont(10);
    text_colour = myView.textColour();
    const QDateTime scrolled = getScrolledDateFromSampleDate();
    if (!scrolled.isValid() || rollingPeriodDivisions(row) == 0)
        return;
    const double plotW = w - double(left_margin + right_margin);
    CustomGraphSource* src = source();
    const bool h24 = src && src->twentyFourHour();
    if (row <= 4) {
        const int64_t n = rollingPeriodDivisions(row);
        int64_t k = 1;
        // Narrow views label fewer divisions so that the texts do not run together: row 4 on a
        // view 700 wide labels every fourth of its 24 hours, which makes six labels.
        switch (row) {
        case 0:
        case 2: k = w < 400 ? 2 : 1; break;
        case 3: k = w < 400 ? 4 : w < 800 ? 2 : 1; break;
        case 4: k = w < 400 ? 6 : w < 800 ? 4 : w < 1400 ? 2 : 1; break;
        default: k = 1; break;
        }
        const DateFormat hhmm(QStringLiteral("HH:mm"));
        // Counting down from n puts a label at the right edge whatever the step is; the left edge,
        // i = 0, gets none.
        for (int64_t i = n; i >= 1; i -= k) {
            const double t = x + double(left_margin) + double(i) * plotW / double(n);
            // Each division is 10 or 60 minutes of sample index back from the
            // right edge: its time is the store's date of that index.
            const QDateTime at =
                src ? src->dateOfIndex(myView.scrollIndex() + (n - i) * (row == 0 ? 10 : 60)).toLocalTime() : QDateTime();
            if (!at.isValid())
                continue;
            if (h24) {
                drawText(p, hhmm.format(at), t - 26, y + 22, font, text_colour);
            } else {
                const int hour = at.time().hour();
                // These hours have one digit on a 12-hour clock, so the text is shorter and needs
                // less of a shift to the left: 15:00 reads 3:00 PM and moves by 38, 12:00 moves by
                // 44.
                const bool narrow = (hour >= 1 && hour <= 9) || (hour >= 13 && hour <= 21);
                drawText(p, twelve_hour_formatter.format(at), t - (narrow ? 38 : 44), y + 22, font, text_colour);
            }
        }
        return;
    }
    const int64_t days = rollingPeriodDivisions(row);
    // With 28 days, a view wider than 1120 labels each day, one from 560 to 1120 every second day
    // and a narrower one every fourth.
    int64_t step = w > 40.0 * double(days) ? 1 : 2;
    if (w < 20.0 * double(days))
        step = 4;
    const int64_t spacing = int64_t(plot_array_x[1] - plot_array_x[0]) * step;
    const DateFormat dayOfMonth(QStringLiteral("dd"));
    for (int64_t j = 1; j <= days; j += step) {
        // The last line starts the scrolled day itself. With 7 days, j = 7 is that day and j = 1
        // the day six days earlier, drawn at plot_array_x[0].
        const QDateTime d = scrolled.addDays(-(days - j));
        double at = plot_array_x[size_t(j - 1)];
        if (at < double(left_margin))
            at = double(left_margin) + 5;
        QString s;
        // The text grows with the room between labels: the day number below 35, and weekday, day
        // and month from 80. In between, a 7 day period shows the weekday, which does not repeat
        // there, and other periods show day and month.
        if (spacing < 35)
            s = dayOfMonth.format(d);
        else if (spacing >= 80)
            s = dayDateMonthNameFormatter.format(d);
        else if (days == 7)
            s = abbreviatedWeekdayNameFormatter.format(d);
        else
            s = dayMonthNameFormatter.format(d);
        drawText(p, s, at, y + 22, font, text_colour);
    }
}

// ---------------------------------------------------------------------------
// Anchored periods (types 4-10)

CustomGraphPlotter::AnchoredPeriod CustomGraphPlotter::anchoredPeriod(int64_t row, const QDateTime& localNow)
{
    AnchoredPeriod a;
    // Lengths count 1440 minutes a day, even on days when the clocks change: a month of 30 days
    // has 30 divisions and 43200 minutes. An unknown row leaves `first` invalid, and `a` keeps its
    // starting values.
    const QDate date = localNow.date();
    QDate first;
    switch (row) {
    case 0:
        a.length = 1440;
        a.divisions = 24;
        first = date;
        break;
    case 1:
        a.length = 10080;
        a.divisions = 7;
        // dayOfWeek runs from 1 for Monday to 7 for Sunday. The remainder makes Sunday 0, so it
        // stays put, while a Wednesday goes back 3 days.
        first = date.addDays(-(date.dayOfWeek() % 7));  // Sunday
        break;
    case 2:
        a.divisions = date.daysInMonth();
        a.length = a.divisions * 1440;
        first = QDate(date.year(), date.month(), 1);
        break;
    case 3:
        a.length = int64_t(date.daysInYear()) * 1440;
        a.divisions = 12;
        first = QDate(date.year(), 1, 1);
        break;
    default: break;
    }
    if (first.isValid())
        a.first = first.startOfDay();
    return a;
}

CustomGraphPlotter::AnchoredPeriod CustomGraphPlotter::anchoredPeriod(int64_t row) const
{
    CustomGraphSource* s = source();
    // Without a source the system clock decides the period, and `start` is not set, since indexing
    // a day takes the source.
    AnchoredPeriod a = anchoredPeriod(row, s ? s->now() : QDateTime::currentDateTime());
    // On a day whose clocks skip 00:00 its first moment is a later minute;
    // the period still begins at the index of the day's 00:00.
    if (s && a.first.isValid())
        a.start = s->indexOfDay(a.first.date());
    return a;
}

QStringList CustomGraphPlotter::anchoredPeriodTitles(const QString& yearTitle)
{
    return {localized("Current Day"), localized("Current Week"), localized("Current Month"), yearTitle};
}

void CustomGraphPlotter::drawAnchoredDayLines(QPainter& p, int64_t row)
{
    const QRectF b = myView.bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    const double left = double(left_margin), right = double(right_margin);
    p.setPen(QPen(myView.textColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x + left - 1, y + 35, w - left - right + 2, h - 59));
    const int64_t n = anchoredPeriod(row).divisions;
    // This is set before the early return, so the labels find 0 instead of the width of an earlier
    // period. The current day on a plot 480 wide gives 20.
    period_width = n > 0 ? (w - left - right) / double(n) : 0;
    if (n <= 0)
        return;
    QPainterPath path;
    for (int64_t i = 1; i <= n - 1; ++i) {
        const double xi = x + left + double(i) * period_width;
        path.moveTo(xi, y + h - 24);
        path.lineTo(xi, y + 36);
    }
    p.strokePath(path, dashedPen(myView.textColour(), 0.5, 1, 1));
}

void CustomGraphPlotter::drawAnchoredTimeLabels(QPainter& p, int64_t row)
{
    const QRectF b = myView.bounds();
    const double y = b.y(), w = b.width();
    font = systemFont(10);
    text_colour = myView.textColour();
    const double plotW = w - double(left_margin + right_margin);
    const double x0 = b.x() + double(left_margin);
    CustomGraphSource* src = source();
    const bool h24 = src && src->twentyFourHour();
    // This is half the room left over in a division. It turns negative for a text wider than the
    // division, which then sticks out equally on both sides.
    auto centred = [&](const QString& s) { return (period_width - textWidth(s, font)) / 2; };
    switch (row) {
    case 0: {
        const int s = w < 250 ? 6 : w < 300 ? 4 : w < 600 ? 2 : 1;
        for (int hour = 0; hour < 24; hour += s) {
            int shown = hour;
            // On a 12-hour clock hour 0 is shown as 12 and hour 13 as 1.
            if (!h24)
                shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
            const QString t = QString::number(shown);
            double at = x0 + hour * plotW / 24 - 3;
            if (graphIsBar)
                at += centred(t);
            drawText(p, t, at, y + 22, font, text_colour);
        }
        break;
    }
    case 1: {
        // Sunday stands first because anchoredPeriod begins the week on a Sunday.
        static const char* shortNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* longNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                          "Saturday"};
        for (int day = 0; day < 7; ++day) {
            const QString t = localized(w < 500 ? shortNames[day] : longNames[day]);
            drawText(p, t, x0 + day * plotW / 7 + centred(t), y + 22, font, text_colour);
        }
        break;
    }
    case 2: {
        const int64_t days = anchoredPeriod(row).divisions;
        const int s = w < 250 ? 6 : w < 300 ? 4 : w < 500 ? 2 : 1;
        for (int64_t k = 0; k < days; k += s) {
            const QString t = QString::number(k + 1);
            drawText(p, t, x0 + double(k) * plotW / double(days) + centred(t), y + 22, font, text_colour);
        }
        break;
    }
    case 3: {
        static const char* shortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const char* longNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
        const int s = w < 350 ? 2 : 1;
        // Months get equal twelfths of the width whatever their number of days, in line with the
        // divisions of drawAnchoredDayLines.
        for (int month = 0; month < 12; month += s) {
            const QString t = localized(w < 900 ? shortNames[month] : longNames[month]);
            drawText(p, t, x0 + month * plotW / 12 + centred(t), y + 22, font, text_colour);
        }
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Painting one series

QColor CustomGraphPlotter::plotColour(const QColor& colour, int64_t style)
{
    QColor c = colour;
    // This replaces the alpha the colour came with; at 0.7 the grid and the series beneath show
    // through.
    if (isFilledStyle(style))
        c.setAlphaF(0.7f);
    return c;
}

QPen CustomGraphPlotter::seriesPen(const QColor& colour, double width, int64_t style)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (style == 1)
        pen = dashedPen(colour, width, 5, 5);
    else if (style == 2)
        pen = dashedPen(colour, width, 2, 2);
    // dashedPen returns a new pen without the join set above, so the join is set again for the
    // dashed styles.
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void CustomGraphPlotter::paintSeries(QPainter& p, const QPainterPath& line, const QPainterPath& area,
                                     const QColor& colour, int64_t style, double width, bool shadow)
{
    const QColor c = plotColour(colour, style);
    const bool filled = isFilledStyle(style) && !area.isEmpty();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (shadow) {
        // The shadow falls away from the light: offset by the view's angle
        // and distance, black at half opacity.
        const double a = myView.shadowAngle();
        const double d = myView.lightDistance();
        // The angle is in radians. With a distance of 4, angle 0 gives an offset of (0, 4) and a
        // quarter turn gives (4, 0).
        const QPointF offset(std::sin(a) * d, std::cos(a) * d);
        const QColor dark(0, 0, 0, 128);
        p.save();
        p.translate(offset);
        if (filled)
            p.fillPath(area, dark);
        // The shadow comes before the line and the area so that they cover it, and it takes the
        // same style so that its dashes match.
        p.strokePath(line, seriesPen(dark, width, style));
        p.restore();
    }
    p.strokePath(line, seriesPen(c, width, style));
    if (filled) {
        if (myView.useGradients()) {
            // From the colour at the top down to a lighter one.
            const QRectF r = area.boundingRect();
            // As y points up, r.bottom(), the larger y, is the top of the area on screen.
            QLinearGradient g(QPointF(0, r.bottom()), QPointF(0, r.top()));
            // Each part is raised by 0.4 and stops at 1, so 0.3 becomes 0.7 and 0.8 becomes 1. The
            // alpha equals the 0.7 that plotColour gave c.
            QColor light = QColor::fromRgbF(std::min(1.0f, c.redF() + 0.4f), std::min(1.0f, c.greenF() + 0.4f),
                                            std::min(1.0f, c.blueF() + 0.4f), 0.7f);
            g.setColorAt(0, c);
            g.setColorAt(1, light);
            p.fillPath(area, g);
        } else {
            p.fillPath(area, c);
        }
    }
    p.restore();
}
