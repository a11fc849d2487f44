#pragma once
// The drawing of one history graph: background and grid, day or hour lines
// with their time labels, the line of one quantity (with the gust trace
// under wind speed), the cumulative daily rain line, and the key with the
// title and the value labels. It paints on any QPainter into any rectangle,
// so a window, a web picture and a printed page share it.
//
// Coordinates inside follow the graph's own convention: origin at the bottom
// left of the rectangle, y upwards, in points. The line is built one pixel
// column at a time (the lowest and highest value of the minutes that fall in
// the column), so a 50-day graph draws about as many points as it is wide
// whatever the number of minutes. Minutes without data, and values a minute
// does not hold (sentinels), break the line instead of drawing zeros.
#include "history/HistoryGraphSettings.h"

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

class QPainter;
class PlotLayer;
class HistoryGraphSource;

struct HistoryGraphRequest
{
    int dataType = 1;        // the DataSelector plotted
    int64_t webGraph = -1;   // -1 window and print mode, 0-2 the location index of a web picture
    int64_t displayLength = 1439; // span in minutes
    int64_t scrollIndex = 0; // sample index at the right edge
};

// Lower and upper axis limit of a quantity: the lower maps to the bottom line
// of the plot, the upper to the top line.
struct HistoryGraphLimits
{
    double lower = 0;
    double upper = 10;
};

class HistoryGraphDrawing
{
public:
    HistoryGraphDrawing(HistoryGraphSource& source, HistoryGraphSettings settings, QFont font);

    // The whole picture (the view's drawing pipeline).
    void draw(QPainter& painter, const QRectF& bounds, const HistoryGraphRequest& request);

    // Results of the last draw, for the view and for tests.
    int64_t drawStep() const { return m_drawStep; }
    // The span and the index drawn, after they were held to their ranges.
    int64_t displayLength() const { return m_req.displayLength; }
    int64_t scrollIndex() const { return m_req.scrollIndex; }
    bool plottedLocation1() const { return m_plottedLocation1; }
    // The date of the minute at the right edge (invalid when nothing is stored).
    QDateTime rightEdgeDate() const { return m_scrolledDate; }
    const std::vector<double>& dayLinePositions() const { return m_dayLines; }
    HistoryGraphLimits limits() const { return m_limits; }
    QColor textColour() const { return m_textColour; }
    // Texts drawn, in order, with the point (graph coordinates) they were drawn at
    // (value labels, time labels, title, messages).
    struct DrawnText
    {
        QString text;
        QPointF at;
    };
    const std::vector<DrawnText>& texts() const { return m_texts; }
    // The width of a text in the graph's font.
    double textWidth(const QString& s) const;

    // The sample step of a plot: every minute for the one-day span, for rain
    // rate, for the web and with high-resolution graphs; otherwise one in
    // span / 300, raised to the next multiple of ten.
    static int64_t sampleStep(int64_t displayLength, int selector, bool forWeb, bool highRes);
    // Black text on a light background (any component above 0.8), else white.
    static QColor textColourFor(const QColor& background);

    // One point of a plotted series in value space. The two infinities stand
    // for the bottom and top edges of the plot (wind direction wrapping).
    struct Point
    {
        double x;
        double v;
    };
    struct Run
    {
        std::vector<Point> points;
        bool real = true; // drawn in the line colour (else the missing-data colour)
    };
    struct Series
    {
        std::vector<Run> runs;
        std::vector<Point> dashes;      // gust dashes and direction dots
        double dashLength = 2;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        bool any = false;               // a minute held a value
        bool anyReal = false;           // lo/hi hold the range of real minutes
    };

private:
    struct Geometry
    {
        double w, h;
        double left() const { return 26; }
        double bottom() const { return 13; }
        double top() const { return h - 20; }
    };

    void fillAndFrame(QPainter& p, const QColor& colour);
    void draw_graph_bg(QPainter& p);
    void draw_vlines(QPainter& p);
    void draw_day_lines(QPainter& p, int64_t n);
    void draw_time_labels(QPainter& p, int64_t scale);
    void drawLabelsApart(QPainter& p, std::vector<std::pair<QString, double>>& labels);
    void plot_graph(QPainter& p, int selector, int64_t location, bool forWeb);
    void plot_graph_precip_cum(QPainter& p, int64_t location);
    void draw_key(QPainter& p, bool showValues, int selector, bool forWeb);
    void webShowNotInUse(QPainter& p);

    Series collect(int selector, bool forWeb);
    Series collectRain(int64_t location);
    HistoryGraphLimits sensible(int selector, const Series& s) const;
    HistoryGraphLimits limitsFor(int selector, bool forWeb);
    void stroke(QPainter& p, const Series& s, const QColor& colour, const HistoryGraphLimits& l);
    void drawInto(PlotLayer& layer, const Series& s, const QColor& colour, const HistoryGraphLimits& l,
                  QPointF shift);

    QPointF at(double x, double y) const { return {x, m_g.h - y}; }
    double yOf(double v, const HistoryGraphLimits& l) const;
    void text(QPainter& p, const QString& s, double x, double y);

    HistoryGraphSource& m_source;
    HistoryGraphSettings m_settings;
    QFont m_font;
    Geometry m_g{0, 0};
    HistoryGraphRequest m_req;
    QDateTime m_scrolledDate;
    QColor m_textColour{Qt::black};
    int64_t m_drawStep = 1;
    bool m_plottedLocation1 = false;
    std::vector<double> m_dayLines;
    std::vector<DrawnText> m_texts;
    HistoryGraphLimits m_limits;
    std::vector<Series> m_cache; // series collected for this drawing, by selector
    std::vector<int> m_cacheKeys;
    PlotLayer* m_layer = nullptr; // the lines' layer while the plots are drawn
};
