#pragma once
// The plotted lines of a history graph, rasterised by hand into a picture of
// the painter's device pixels and laid over the graph in one blit.
//
// A long line of per-minute values is, at 50 days, a zigzag of four points
// per pixel column; stroking it with a wide antialiased pen costs a polygon
// fill with thousands of crossing edges. Here each device pixel column of a
// line gets one vertical span: the lowest and highest y the line reaches in
// that column, widened by the pen's half width, with the two ends shaded by
// how much of their pixel they cover. Every value of the column lies inside
// that span, so a one-minute spike is drawn as surely as by the stroker.
//
// The spans of one stroke (a run of the line, or a set of dashes) are first
// gathered as coverage, the highest coverage of a pixel winning, and then
// blended once in the stroke's colour: where pieces of one stroke overlap the
// colour is laid once, as the stroker's single outline lays it.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <vector>

class QPainter;

class PlotLayer
{
public:
    // A layer for a painter drawing into `size` (graph coordinates, y down)
    // at its current transformation. Empty (isNull) when the painter does not
    // paint raster pixels with a plain scale and offset (a printer, a
    // rotated painter): the caller then strokes as usual.
    PlotLayer(QPainter& painter, const QSizeF& size);
    bool isNull() const { return m_image.isNull(); }

    // One polyline of a pen `width` wide (graph coordinates, y down), flat
    // ends. One point alone draws a dot of the pen's width.
    void addPolyline(const QPointF* points, int count, double width);
    // An axis-parallel rectangle (graph coordinates, y down).
    void addRect(const QRectF& r);
    // Blends what was added since the last call in one colour (not
    // premultiplied), each pixel once.
    void paint(const QColor& colour);
    // Lays the layer over the painter's picture at (0, 0) of the graph.
    void blit(QPainter& painter);

    const QImage& image() const { return m_image; }

private:
    // Covers [x0, x1] x [y0, y1] (layer pixels) of column c.
    void cover(int c, double x0, double x1, double y0, double y1);
    void coverRect(double x0, double y0, double x1, double y1);

    QImage m_image;          // premultiplied, layer pixels
    double m_scale = 1;      // layer pixels per graph point
    int m_w = 0, m_h = 0;
    std::vector<uint8_t> m_cover; // column-major coverage of the stroke being gathered
    std::vector<int> m_lo, m_hi;  // rows covered in each column (lo > hi: none)
    int m_firstCol = 0, m_lastCol = -1; // columns covered since the last paint
    QRect m_painted;         // pixels of m_image painted so far
};
