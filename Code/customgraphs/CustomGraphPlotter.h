#pragma once
// The base of the custom graph plotters. A plotter draws the inside of one
// CustomGraphView: the grid, the time labels, the series and a value scale
// per series. The view calls, on every redraw and in this order, drawGrid,
// drawData, and then draws its key, which asks seriesMenuIndexToString.
// The margins and drawDualScale that drawGrid sets hold for drawData.
//
// Everything is drawn in graph coordinates: origin at the bottom left of the
// view, y upwards, in points (the view turns the painter before it calls).
// The plot area spans from left_margin to width - right_margin and from 36
// to height - 24.
//
// Besides the plotter operations the base holds what several plotters share:
// the value families and scales, the rolling grid and day lines of types 0-3,
// the anchored periods, day lines and time labels of types 4-10, the series
// tables of the window, and the painting of one series line or area.
#include "platform/DateFormat.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class CustomGraphSource;
class CustomGraphView;
class QPainter;

class CustomGraphPlotter
{
public:
    explicit CustomGraphPlotter(CustomGraphView& view); // initWithView:
    virtual ~CustomGraphPlotter();
    CustomGraphPlotter(const CustomGraphPlotter&) = delete;
    CustomGraphPlotter& operator=(const CustomGraphPlotter&) = delete;

    // ---- value families (on the selector after the synthetic conversion)
    int checkForAndConvertSynthChannelType(int selector) const;
    bool dataIsTempType(int selector) const;     // 1, 2, 3, 11, 15, 80-96
    bool dataIsRainType(int selector) const;     // 8, 14, 62-65
    bool dataIsHumidityType(int selector) const; // 9, 10, 70-77
    bool dataIsCO2Type(int selector) const;      // 98-101

    // ---- the plotter operations
    // The titles of the period menu rows, row 0 first (the window fills its
    // menu with them). Base: none.
    virtual QStringList setupPeriodMenu() const;
    // Base: nothing. A plotter sets left_margin, right_margin and
    // drawDualScale and draws its grid, day lines and time labels.
    virtual void drawGrid(QPainter& p);
    // Base: nothing. A plotter plots each present series and its scale.
    virtual void drawData(QPainter& p);
    // The key title of a series menu row. Base: "".
    virtual QString seriesMenuIndexToString(int64_t row);
    // The DataSelector of a series menu row. Base: 0.
    virtual int translateMenuSelectionToDataSel(int64_t row);
    virtual void setResizeInProgress(bool resizing) { resizeInProgress = resizing; }
    // The lower (min) or upper bound of the selector's axis range.
    virtual double get_min_max_temp_or_dew(int selector, bool min, bool forWeb);
    void setIsBar(bool bar) { graphIsBar = bar ? 1 : 0; }
    bool isBar() const { return graphIsBar != 0; }

    // The ranges of the four families that share one scale; a family with
    // no series keeps min 100000 and max -100000.
    struct FamilyRanges
    {
        double max_temp = -100000, min_temp = 100000;
        double max_rain = -100000, min_rain = 100000;
        double max_rh = -100000, min_rh = 100000;
        double max_co2 = -100000, min_co2 = 100000;
    };
    // The value scale of one series (series 1-3) at the left of the plot
    // area, and at its right with drawDualScale.
    void draw_scale(QPainter& p, const QRectF& bounds, bool show_values, int selector, bool forWeb, int series,
                    const QColor& colour, const FamilyRanges& ranges);

    // ---- read by tests and the view
    int64_t leftMargin() const { return left_margin; }
    int64_t rightMargin() const { return right_margin; }
    bool dualScale() const { return drawDualScale; }
    bool resizing() const { return resizeInProgress; }
    // Texts drawn since the drawing began, with their origin (graph coordinates).
    struct DrawnText
    {
        QString text;
        QPointF at;
    };
    const std::vector<DrawnText>& drawnTexts() const { return m_texts; }
    void clearDrawnTexts() { m_texts.clear(); }

    // ---- shared by the plotters
    // Texts are drawn with the bottom left corner of their box at (x, y).
    void drawText(QPainter& p, const QString& text, double x, double y, const QFont& font, const QColor& colour);
    static double textWidth(const QString& text, const QFont& font);
    static QFont systemFont(double pointSize);
    static QString localized(const char* key);

    // The window's series tables, never read past their end: the selector
    // of a row (`fallback` for a row the table does not have) and its title
    // ("" for a row the table does not have).
    int rtSelectorAt(int64_t row, int fallback) const;
    QString rtTitleAt(int64_t row) const;
    // The DataSelector of view series n (1-3), through translateMenuSelectionToDataSel.
    int seriesSelector(int n);
    // Family ranges of the three selectors from the controller's axis bounds.
    FamilyRanges familyRanges(int s1, int s2, int s3);
    // The value range a series is plotted over: its family's range; 0 up to
    // the larger wind speed or gust bound for 5 and 12; the bounds raised to
    // at least 0..5 for 17 and 18; else the selector's own bounds.
    struct ValueRange
    {
        double min = 0, max = 1;
    };
    ValueRange seriesRange(int selector, const FamilyRanges& ranges);

    // Type 0's margins, dual-scale decision and nine dashed grid lines.
    void drawRealTimeGrid(QPainter& p);
    // The plot area of the current margins.
    double plotLeft() const;
    double plotWidth() const;

    // Rolling periods (types 0-3): rows 0-9, "1 Hour" .. "56 Days".
    static int64_t rollingPeriodMinutes(int64_t row);   // 0 for another row
    static int64_t rollingPeriodDivisions(int64_t row);
    static QStringList rollingPeriodTitles();
    // The newest sample's date less one minute per unit of the scroll index;
    // invalid when nothing is stored.
    QDateTime getScrolledDateFromSampleDate();
    // Type 0's frame and day lines; fills plot_array_x.
    void drawRollingDayLines(QPainter& p, int64_t row);
    // Type 0's time labels (rows 0-4 hours, 5-9 days at plot_array_x).
    void drawRollingTimeLabels(QPainter& p, int64_t row);

    // Anchored periods (types 4-10): the current local day, week (from Sunday
    // 00:00), month or year.
    struct AnchoredPeriod
    {
        int64_t length = 0;    // minutes
        QDateTime first;  // its first minute, local
        // The sample index of the first minute, through the store's
        // conversion; below 0 while the period holds no stored minute.
        int64_t start = -1;
        int64_t divisions = 0; // 24, 7, days of the month, 12
    };
    // The period of a row around a local moment (start left at -1).
    static AnchoredPeriod anchoredPeriod(int64_t row, const QDateTime& localNow);
    // The period of a row now, with the index of its first minute.
    AnchoredPeriod anchoredPeriod(int64_t row) const;
    // "Current Day", "Current Week", "Current Month" and the fourth title
    // ("Year" for type 4, "Current Year" for the statistics types).
    static QStringList anchoredPeriodTitles(const QString& yearTitle);
    // Frame and division lines; sets period_width.
    void drawAnchoredDayLines(QPainter& p, int64_t row);
    // Hours, weekday names, day numbers or month names; bar graphs centre
    // the hour labels in their slots.
    void drawAnchoredTimeLabels(QPainter& p, int64_t row);

    // Drawing styles: 0 solid, 1 dashed {5, 5}, 2 dotted {2, 2}, 3 and above
    // filled (or bars).
    static bool isFilledStyle(int64_t style) { return style >= 3; }
    static QPen seriesPen(const QColor& colour, double width, int64_t style);
    // Paints one series: the line, and for filled styles the area under it
    // (flat colour, or the gradient from the colour down to a lighter one),
    // with the view's drop shadow when `shadow` is set. `area` may be empty.
    void paintSeries(QPainter& p, const QPainterPath& line, const QPainterPath& area, const QColor& colour,
                     int64_t style, double width, bool shadow);
    // The colour a series is painted in: filled styles at opacity 0.7.
    static QColor plotColour(const QColor& colour, int64_t style);

protected:
    CustomGraphView& myView;
    CustomGraphSource* source() const;

    QColor text_colour = Qt::white;
    DateFormat twelve_hour_formatter;
    bool resizeInProgress = false;
    QFont font;
    QString key_string;
    int64_t left_margin = 0;
    int64_t right_margin = 0;
    bool drawDualScale = false;
    int64_t graphIsBar = 0;
    DateFormat abbreviatedWeekdayNameFormatter;
    DateFormat dayMonthNameFormatter;
    DateFormat dayDateMonthNameFormatter;

    // Positions of the rolling day lines (index 0 the leftmost) and the
    // width of one anchored division, valid within one drawing.
    std::array<double, 200> plot_array_x{};
    double period_width = 0;

    std::vector<DrawnText> m_texts;
};
