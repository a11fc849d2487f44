/*
 * Gathers the shapes of a stroke as 8-bit coverage per device pixel, then blends them into a
 * premultiplied picture that goes onto a raster painter in one draw. The constructor either
 * prepares every buffer or leaves the picture null, and then the adding, painting and blitting
 * calls return at once. Added shapes are scaled to layer pixels, cut into columns and kept with
 * the row range each column touched. A stroke ends with paint, which blends and clears just those
 * ranges, so shapes added after the last paint don't appear in a blit.
 */
#include "history/PlotLayer.h"

#include <QColor>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// x * a / 255, rounded, for 8-bit x and a.
inline uint32_t mul8(uint32_t x, uint32_t a)
{
    // Rounds without a division: x = 200 and a = 128 give t = 25728, then (25728 + 100) >> 8 =
    // 100, where the exact quotient is 100.39.
    const uint32_t t = x * a + 128;
    return (t + (t >> 8)) >> 8;
}

// The largest layer a graph asks for (a web picture of 8192 points at 4x is
// far past it): a larger one is stroked as usual rather than allocated.
constexpr qint64 kMaxPixels = qint64(8192) * 8192;

} // namespace

PlotLayer::PlotLayer(QPainter& painter, const QSizeF& size)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return;
    const QTransform t = painter.deviceTransform();
    // One scale serves both axes, so unequal scales are refused along with rotation and mirroring;
    // the negated test also catches NaN.
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || std::fabs(t.m11() - t.m22()) > 1e-9)
        return;
    // The layer is blitted at the graph's origin: it must land on whole
    // device pixels to be copied rather than resampled.
    if (std::fabs(t.dx() - std::round(t.dx())) > 1e-6 || std::fabs(t.dy() - std::round(t.dy())) > 1e-6)
        return;
    m_scale = t.m11();
    // The small allowance keeps rounding noise from adding a column: 100.0000001 stays 100, while
    // 100.5 becomes 101.
    const double w = std::ceil(size.width() * m_scale - 1e-6);
    const double h = std::ceil(size.height() * m_scale - 1e-6);
    // Multiplied as doubles, before the conversion to int, so that a huge size can't overflow the
    // test.
    if (!(w >= 1 && h >= 1) || w * h > double(kMaxPixels))
        return;
    m_w = int(w);
    m_h = int(h);
    m_image = QImage(m_w, m_h, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull())
        return;
    m_image.fill(Qt::transparent);
    m_image.setDevicePixelRatio(m_scale);
    m_cover.assign(size_t(m_w) * size_t(m_h), 0);
    // An empty range is lo = m_h and hi = -1, so the first min and max in cover set it correctly.
    m_lo.assign(size_t(m_w), m_h);
    m_hi.assign(size_t(m_w), -1);
    m_firstCol = m_w;
    m_lastCol = -1;
}

void PlotLayer::cover(int c, double x0, double x1, double y0, double y1)
{
    if (c < 0 || c >= m_w)
        return;
    // The share of the column's width that is covered: 3.25 to 3.75 in column 3 gives 0.5.
    const double fx = std::min(x1, double(c + 1)) - std::max(x0, double(c));
    if (!(fx > 0))
        return;
    // Clipping to the layer first keeps the row indices below inside the column's part of m_cover.
    y0 = std::max(y0, 0.0);
    y1 = std::min(y1, double(m_h));
    if (!(y1 > y0))
        return;
    const int r0 = int(y0);
    const int r1 = std::min(int(std::ceil(y1)), m_h) - 1;
    uint8_t* col = m_cover.data() + size_t(c) * size_t(m_h);
    const double wx = std::min(fx, 1.0) * 255.0;
    for (int r = r0; r <= r1; ++r) {
        // With half the width covered (wx = 127.5) and y from 2.25 to 4, row 2 gets 0.75 * 127.5,
        // rounded to 96, and row 3 gets 128.
        const double fy = std::min(y1, double(r + 1)) - std::max(y0, double(r));
        const auto a = uint8_t(std::lround(std::clamp(fy, 0.0, 1.0) * wx));
        if (a > col[r])
            col[r] = a;
    }
    m_lo[size_t(c)] = std::min(m_lo[size_t(c)], r0);
    m_hi[size_t(c)] = std::max(m_hi[size_t(c)], r1);
    m_firstCol = std::min(m_firstCol, c);
    m_lastCol = std::max(m_lastCol, c);
}

void PlotLayer::coverRect(double x0, double y0, double x1, double y1)
{
    if (!(x1 > x0) || !(y1 > y0))
        return;
    const int c0 = std::max(0, int(std::floor(std::max(x0, -1.0))));
    // A right edge exactly on a boundary, such as 5.0, also names column 5; cover drops it because
    // its width there is 0.
    const int c1 = std::min(m_w - 1, int(std::floor(std::min(x1, double(m_w)))));
    for (int c = c0; c <= c1; ++c)
        cover(c, x0, x1, y0, y1);
}

void PlotLayer::addRect(const QRectF& r)
{
    if (isNull())
        return;
    // coverRect ignores reversed edges, so a rectangle with negative width or height is turned
    // round first.
    const QRectF n = r.normalized();
    coverRect(n.left() * m_scale, n.top() * m_scale, n.right() * m_scale, n.bottom() * m_scale);
}

namespace {

// The extent of the part of a convex polygon between x0 and x1: false when
// none of it is.
bool slabExtent(const double* px, const double* py, int n, double x0, double x1, double& xlo, double& xhi,
                double& ylo, double& yhi)
{
    bool any = false;
    auto add = [&](double x, double y) {
        if (!any) {
            xlo = xhi = x;
            ylo = yhi = y;
            any = true;
            return;
        }
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
        ylo = std::min(ylo, y);
        yhi = std::max(yhi, y);
    };
    for (int k = 0; k < n; ++k) {
        const int q = (k + 1) % n;
        if (px[k] >= x0 && px[k] <= x1)
            add(px[k], py[k]);
        // The strict test leaves out corners lying on a bound, which were added above, and
        // vertical edges, which would divide by zero. An edge from (2, 10) to (6, 18) meets bound
        // 3 at t = 0.25, y = 12.
        for (double bound : {x0, x1})
            if ((px[k] - bound) * (px[q] - bound) < 0) {
                const double t = (bound - px[k]) / (px[q] - px[k]);
                add(bound, py[k] + t * (py[q] - py[k]));
            }
    }
    return any;
}

} // namespace

void PlotLayer::addPolyline(const QPointF* points, int count, double width)
{
    if (isNull() || count <= 0)
        return;
    // A pen is at least one layer pixel wide, so thin lines don't fade at small scales.
    const double half = std::max(width * m_scale, 1.0) / 2;
    if (count == 1) {
        const double x = points[0].x() * m_scale;
        const double y = points[0].y() * m_scale;
        if (std::isfinite(x) && std::isfinite(y))
            coverRect(x - half, y - half, x + half, y + half);
        return;
    }
    // Each segment is the rectangle a flat-ended pen sweeps along it; in each
    // pixel column it covers, the column gets the span of that rectangle.
    // A small square at each inner point fills the outside of the bend.
    const double joint = half * 0.8;
    for (int i = 0; i + 1 < count; ++i) {
        const double xa = points[i].x() * m_scale, ya = points[i].y() * m_scale;
        const double xb = points[i + 1].x() * m_scale, yb = points[i + 1].y() * m_scale;
        // A point that isn't finite drops both segments touching it, which leaves a gap in the
        // line.
        if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(xb) || !std::isfinite(yb))
            continue;
        if (i > 0)
            coverRect(xa - joint, ya - joint, xa + joint, ya + joint);
        const double length = std::hypot(xb - xa, yb - ya);
        if (!(length > 1e-9))
            continue;
        // The segment's normal, half a pen long: from (0, 0) to (10, 0) with half = 2 it is (0,
        // 2), so the corners lie at y = 2 and y = -2.
        const double nx = -(yb - ya) / length * half;
        const double ny = (xb - xa) / length * half;
        const double px[4] = {xa + nx, xb + nx, xb - nx, xa - nx};
        const double py[4] = {ya + ny, yb + ny, yb - ny, ya - ny};
        const double left = *std::min_element(px, px + 4);
        const double right = *std::max_element(px, px + 4);
        const int c0 = std::max(0, int(std::floor(std::max(left, -1.0))));
        const int c1 = std::min(m_w - 1, int(std::floor(std::min(right, double(m_w)))));
        for (int c = c0; c <= c1; ++c) {
            double x0, x1, y0, y1;
            if (slabExtent(px, py, 4, double(c), double(c + 1), x0, x1, y0, y1))
                cover(c, x0, x1, y0, y1);
        }
    }
}

void PlotLayer::paint(const QColor& colour)
{
    if (isNull() || m_lastCol < m_firstCol)
        return;
    // The picture holds premultiplied pixels, so the colour is multiplied by its alpha once,
    // before the loop.
    const QRgb src = colour.rgba();
    const uint32_t sa = uint32_t(qAlpha(src));
    const uint32_t sr = mul8(uint32_t(qRed(src)), sa);
    const uint32_t sg = mul8(uint32_t(qGreen(src)), sa);
    const uint32_t sb = mul8(uint32_t(qBlue(src)), sa);
    const qsizetype stride = m_image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<uint32_t*>(m_image.bits());
    int top = m_h, bottom = -1;
    for (int c = m_firstCol; c <= m_lastCol; ++c) {
        int& lo = m_lo[size_t(c)];
        int& hi = m_hi[size_t(c)];
        // Columns between the first and last may be untouched, as between dashes.
        if (lo > hi)
            continue;
        top = std::min(top, lo);
        bottom = std::max(bottom, hi);
        uint8_t* col = m_cover.data() + size_t(c) * size_t(m_h);
        for (int r = lo; r <= hi; ++r) {
            const uint32_t k = col[r];
            if (k == 0)
                continue;
            // Cleared while blending, so the next stroke starts from zero without a pass over the
            // whole buffer.
            col[r] = 0;
            uint32_t& d = bits[r * stride + c];
            // Source-over blending: opaque red at coverage 128 on an empty pixel gives alpha 128
            // and red 128.
            const uint32_t a = mul8(sa, k);
            const uint32_t inv = 255 - a;
            const uint32_t da = mul8(qAlpha(d), inv) + a;
            const uint32_t dr = mul8(qRed(d), inv) + mul8(sr, k);
            const uint32_t dg = mul8(qGreen(d), inv) + mul8(sg, k);
            const uint32_t db = mul8(qBlue(d), inv) + mul8(sb, k);
            d = (std::min(da, 255u) << 24) | (std::min(dr, 255u) << 16) | (std::min(dg, 255u) << 8)
                | std::min(db, 255u);
        }
        lo = m_h;
        hi = -1;
    }
    if (bottom >= top)
        m_painted |= QRect(m_firstCol, top, m_lastCol - m_firstCol + 1, bottom - top + 1);
    m_firstCol = m_w;
    m_lastCol = -1;
}

void PlotLayer::blit(QPainter& painter)
{
    if (isNull() || m_painted.isEmpty())
        return;
    // Dividing by the scale gives graph units, which the painter's own scale turns back into the
    // same pixels: at scale 2, x = 200 becomes 100.
    const QRectF target(m_painted.x() / m_scale, m_painted.y() / m_scale, m_painted.width() / m_scale,
                        m_painted.height() / m_scale);
    painter.drawImage(target, m_image, QRectF(m_painted));
}
