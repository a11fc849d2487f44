#pragma once
// The drawing of one custom graph: its settings, the plotter of its type,
// and the picture (background, the plotter's grid and data, the key). It
// paints on any QPainter, so the graph window (CustomGraphViewWidget shows
// one), the never-shown web copy and remote picture requests share it, and
// renders itself as JPEG or PNG data.
//
// Coordinates handed to the plotter have their origin at the bottom left of
// the view, y upwards, in points.
//
// A view may be drawn on another thread than the one that changes it (the
// web copy serves remote requests): draw() and the pictures hold mutex(), and
// whoever changes a view that another thread may draw holds it too.
#include <QColor>
#include <QImage>
#include <QRecursiveMutex>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <memory>

class CustomGraphOwner;
class CustomGraphPlotter;
class CustomGraphSource;
class QPainter;

// Shows a view on screen: told when the view wants to be drawn again.
class CustomGraphViewDisplay
{
public:
    virtual ~CustomGraphViewDisplay() = default;
    virtual void needsDisplay() = 0;
};

class CustomGraphView
{
public:
    explicit CustomGraphView(QSizeF size = QSizeF(840, 480));
    ~CustomGraphView();
    CustomGraphView(const CustomGraphView&) = delete;
    CustomGraphView& operator=(const CustomGraphView&) = delete;

    // ---- settings (each only stores; the owner asks for a redraw)
    void setWindowController(CustomGraphOwner* owner) { myWindowController = owner; }
    CustomGraphOwner* getWindow() const { return myWindowController; }
    CustomGraphSource* source() const;
    void setPeriod(int64_t v) { period_ = v; }
    void setSeries1(int64_t v) { series_[0] = v; }
    void setSeries2(int64_t v) { series_[1] = v; }
    void setSeries3(int64_t v) { series_[2] = v; }
    void setSeries(int n, int64_t v);
    void setDrawingStyle1(int64_t v) { style_[0] = v; }
    void setDrawingStyle2(int64_t v) { style_[1] = v; }
    void setDrawingStyle3(int64_t v) { style_[2] = v; }
    void setDrawingStyle(int n, int64_t v);
    void setSeriesColour(int n, const QColor& c);
    void setSeries1Colour(const QColor& c) { setSeriesColour(1, c); }
    void setSeries2Colour(const QColor& c) { setSeriesColour(2, c); }
    void setSeries3Colour(const QColor& c) { setSeriesColour(3, c); }
    void setBackgroundColour(const QColor& c) { backgroundColour_ = c; }
    void setBackgroundColor(const QColor& c) { backgroundColour_ = c; }
    void setSeriesLineWidth(int n, double w);
    void setSeriesShadow(int n, bool on);
    void setUseGradients(bool on) { useGradients_ = on; }
    void setShadowAngle(double a) { shadowAngle_ = a; }
    void setLightDistance(double d) { lightDistance_ = d; }
    void setWebWidth(int64_t w) { webWidth_ = w; }
    void setWebHeight(int64_t h) { webHeight_ = h; }
    // Stores the type (held to 0-10) and makes its plotter, also when the
    // type does not change; types 8-10 get a bar plotter.
    void setType(int64_t type);
    void setScrollIndex(int64_t index);
    // The window's live resize: the plotter draws more coarsely meanwhile.
    void setResizing(bool resizing);
    // The window's live resize ended (tells the owner).
    void viewDidEndLiveResize();

    // ---- read by the plotters
    int64_t period() const { return period_; }
    int64_t series1() const { return series_[0]; }
    int64_t series2() const { return series_[1]; }
    int64_t series3() const { return series_[2]; }
    int64_t series(int n) const;              // n = 1..3
    int64_t drawingStyle1() const { return style_[0]; }
    int64_t drawingStyle2() const { return style_[1]; }
    int64_t drawingStyle3() const { return style_[2]; }
    int64_t drawingStyle(int n) const;
    QColor series1Colour() const { return colour_[0]; }
    QColor series2Colour() const { return colour_[1]; }
    QColor series3Colour() const { return colour_[2]; }
    QColor seriesColour(int n) const;
    QColor backgroundColour() const { return backgroundColour_; }
    double series1LineWidth() const { return width_[0]; }
    double series2LineWidth() const { return width_[1]; }
    double series3LineWidth() const { return width_[2]; }
    double seriesLineWidth(int n) const;
    bool series1Shadow() const { return shadow_[0]; }
    bool series2Shadow() const { return shadow_[1]; }
    bool series3Shadow() const { return shadow_[2]; }
    bool seriesShadow(int n) const;
    bool useGradients() const { return useGradients_; }
    double shadowAngle() const { return shadowAngle_; }
    double lightDistance() const { return lightDistance_; }
    int64_t webWidth() const { return webWidth_; }
    int64_t webHeight() const { return webHeight_; }
    int64_t scrollIndex() const { return scroll_index; }
    QColor textColour() const { return textColour_; }
    int64_t Type() const { return type_; }
    CustomGraphPlotter* getGraphPlotter() const { return myGraphPlotter.get(); }

    // ---- size
    QSizeF size() const { return size_; }
    void setSize(const QSizeF& size);
    QRectF bounds() const { return QRectF(QPointF(0, 0), size_); }

    // ---- drawing
    // The whole picture into the rectangle (0, 0, width, height) of the
    // painter's current coordinate system (y downwards, as Qt draws).
    void draw(QPainter& painter);
    // Black when any of the background's red, green and blue exceeds 0.8,
    // else white.
    void set_text_colour();
    static QColor textColourFor(const QColor& background);
    // A series colour within 0.2 of the background in every component is
    // shifted 0.3 away from it (darker on a light background).
    QColor calcKeyTextColour(const QColor& colour) const;
    static QColor keyTextColourFor(const QColor& colour, const QColor& background);
    // The key, in graph coordinates (the painter already turned y upwards).
    void drawKey(QPainter& painter, const QRectF& rect);

    // The picture of the whole view, one pixel per point (an invalid image
    // for an empty view).
    QImage renderImage();
    // JPEG of the whole view, quality 90; empty when it cannot be rendered.
    QByteArray getAsJpeg();
    // PNG of the view fitted into width x height pixels; empty when it cannot
    // be rendered or a side lies outside 1..4096.
    QByteArray getAsJpeg(int64_t width, int64_t height);
    // The picture fitted into the size, centred, keeping its proportions.
    static QImage scaleImage(const QImage& image, const QSize& size);

    // The widget showing the view (none: nothing is told); it stays the
    // caller's.
    void setDisplay(CustomGraphViewDisplay* display) { m_display = display; }
    // Tells the display that the view wants to be drawn again.
    void setNeedsDisplay();

    QRecursiveMutex& mutex() const { return m_mutex; }

private:
    static int index(int n) { return n < 1 ? 0 : n > 3 ? 2 : n - 1; }

    QSizeF size_;
    int64_t period_ = 0;
    int64_t series_[3] = {0, 0, 0};
    int64_t style_[3] = {0, 0, 0};
    double width_[3] = {1, 1, 1};
    bool shadow_[3] = {false, false, false};
    double shadowAngle_ = 0.3;
    double lightDistance_ = 3.0;
    bool useGradients_ = false;
    int64_t webWidth_ = 314;
    int64_t webHeight_ = 232;
    int64_t type_ = 0;
    QColor colour_[3] = {Qt::red, Qt::blue, Qt::green};
    QColor backgroundColour_ = Qt::white;
    QColor textColour_ = Qt::black;
    CustomGraphOwner* myWindowController = nullptr;
    CustomGraphViewDisplay* m_display = nullptr;
    std::unique_ptr<CustomGraphPlotter> myGraphPlotter;
    int64_t scroll_index = 0;
    bool resizing_ = false;
    mutable QRecursiveMutex m_mutex;
};
