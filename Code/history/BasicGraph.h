#pragma once
// The history graph view of one stored quantity over the last 1 to 50 days,
// in window, web or print mode. Its picture comes from HistoryGraphDrawing,
// which paints on any QPainter: paintEvent for the window, renderImage and
// getAsJPEG for web pictures, drawRect with a printer's painter for a page.
#include "history/HistoryGraphDrawing.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class HistoryGraphSource;
class HistoryPosition;
class SkyloomDataManager;
class StationPlugInManager;

class BasicGraph : public QWidget
{
    Q_OBJECT
public:
    // initWithFrame: the 9-point system font, white text, no data yet.
    explicit BasicGraph(QWidget* parent = nullptr);
    ~BasicGraph() override;

    // Stores the DataSelector and the web location (-1 for window and print
    // mode, 0-2 for a web picture of location 1-3), and reads the sample store
    // that `storeFor` gives for that location (0 in window and print mode).
    // `host` (may be none) tells which optional sensors the station has.
    // Does not redraw.
    void initWithStore(const std::function<SkyloomDataManager*(int location)>& storeFor,
                       StationPlugInManager* host, int64_t dataType, int64_t webGraph);
    // The same wiring without a controller (the store, or generated minutes).
    void setSource(std::shared_ptr<HistoryGraphSource> source);
    // The source initWithStore makes of a store and the station host.
    static std::shared_ptr<HistoryGraphSource> storeSource(SkyloomDataManager* store, StationPlugInManager* host);
    // The view's font: the 9-point system font.
    static QFont graphFont();
    // The web picture of a location (0-2) that a view wired to `source`
    // makes: the quantity over the span the Scale setting gives, ending at
    // the newest minute, `size` points, as JPEG (quality 90). Drawn without a
    // view, so any thread may make one.
    static QByteArray webPicture(HistoryGraphSource& source, int64_t dataType, int64_t location, const QSize& size,
                                 const QFont& font);
    void setDataType(int64_t dataType) { data_type = dataType; }
    void setWebGraph(int64_t location) { webGraph = location < 0 ? -1 : std::min<int64_t>(location, 2); }
    // The history position a window or print graph follows (not owned; the
    // caller keeps it alive). Without one the view's own span and index serve.
    void setHistoryPosition(const HistoryPosition* position) { m_position = position; }

    // display_length = Scale x 1440 - 1, with Scale read now and held to 1..50.
    void set_display_length();
    void setScrollIndex(int64_t index, bool redraw);
    void forceRedraw();
    void set_font(const QFont& font);
    void set_text_colour(double red, double green, double blue);

    // The date of the newest stored minute less the scroll index in minutes;
    // invalid when nothing is stored.
    QDateTime getScrolledDateFromSampleDate() const;

    // The picture of the view at its current size, as JPEG (quality 90).
    QByteArray getAsJPEG();
    // The picture at any size, at a device pixel ratio (2 for a 200% screen).
    QImage renderImage(const QSize& size, qreal devicePixelRatio = 1.0);
    // The whole drawing into a rectangle of any painter.
    void drawRect(QPainter& painter, const QRectF& bounds);

    int64_t dataType() const { return data_type; }
    int64_t webLocation() const { return webGraph; }
    int64_t displayLength() const { return display_length; }
    int64_t scrollIndex() const { return scroll_index; }
    int64_t drawStep() const { return draw_step; }
    bool plottedLocation1() const { return plotted_location1; }
    QColor textColour() const { return text_colour; }
    const QFont& font() const { return m_font; }
    // What the last drawing did (the limits, the day lines, the texts).
    const HistoryGraphDrawing* lastDrawing() const { return m_last.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t webGraph = -1;
    int64_t data_type = 1;
    QColor text_colour{Qt::white};
    int64_t display_length = 1439;
    bool plotted_location1 = false;
    int64_t scroll_index = 0;
    QFont m_font;
    std::shared_ptr<HistoryGraphSource> current_SLDataManager;
    int64_t draw_step = 1;
    const HistoryPosition* m_position = nullptr;
    std::unique_ptr<HistoryGraphDrawing> m_last;
};
