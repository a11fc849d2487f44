/*
 * Turns a path into a small picture with a blurred black copy of itself beneath. render draws the
 * shape on a transparent image, hands a copy to blurAlpha and lays the shape over the result.
 * blurAlpha works on the alpha alone and runs boxPass along the rows, then the columns. When
 * nothing can be drawn, the sprite comes back with a null image.
 */
#include "gauges/CustomGaugeShadow.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CustomGaugeShadow {

namespace {

// Averages each value with `radius` neighbours on both sides by a running sum. With radius 1, 0 0
// 90 0 0 becomes 0 30 30 30 0. Both vectors must have the same length, at least 1.
void boxPass(std::vector<int>& line, std::vector<int>& scratch, int radius)
{
    const int n = int(line.size());
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += line[std::clamp(i, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        scratch[i] = sum / window;
        // Past the ends the edge value is repeated. The sum still needs the unblurred values
        // behind i, hence the separate scratch.
        sum += line[std::min(i + radius + 1, n - 1)] - line[std::max(i - radius, 0)];
    }
    line.swap(scratch);
}

} // namespace

void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(row[x]);
    }
    std::vector<int> line;
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        line.resize(w);
        scratch.resize(w);
        for (int y = 0; y < h; ++y) {
            std::copy_n(alpha.begin() + size_t(y) * w, w, line.begin());
            boxPass(line, scratch, radius);
            std::copy_n(line.begin(), w, alpha.begin() + size_t(y) * w);
        }
        line.resize(h);
        scratch.resize(h);
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = alpha[size_t(y) * w + x];
            boxPass(line, scratch, radius);
            for (int y = 0; y < h; ++y)
                alpha[size_t(y) * w + x] = line[y];
        }
    }
    for (int y = 0; y < h; ++y) {
        // scanLine detaches the image, so a copy sharing its pixels, such as the shape in render,
        // stays sharp.
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * w + x]);
    }
}

Sprite render(const QPainterPath& path, const QColor& stroke, const QColor& fill, double penWidth, bool strokeOnly,
              double blur, qreal dpr)
{
    Sprite sprite;
    // Written as a negation so that a NaN ratio is refused too.
    if (path.isEmpty() || !(dpr > 0))
        return sprite;
    // Pen 2 and blur 4 leave 12 points on each side. The three passes reach about 1.5 times
    // `blur`, here 6 points, so the shadow is not cut off.
    const double margin = penWidth + 2.0 * blur + 2.0;
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(qMax(1, qCeil(bounds.width() * dpr)), qMax(1, qCeil(bounds.height() * dpr)));
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    if (shape.isNull())
        return sprite;
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    QPen pen(stroke, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.strokePath(path, pen);
        if (!strokeOnly)
            p.fillPath(path, fill);
    }
    QImage shadow = shape;
    // The radius is in device pixels: blur 4 at ratio 2 gives 4. It is at least 1, since at 0
    // blurAlpha would leave the copy in its colours.
    blurAlpha(shadow, qMax(1, qRound(blur * dpr / 2.0)));
    shadow.setDevicePixelRatio(dpr);

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setOpacity(0.8);
        p.drawImage(QPointF(0, 0), shadow);
        p.setOpacity(1.0);
        p.drawImage(QPointF(0, 0), shape);
    }
    sprite.image = out;
    sprite.origin = bounds.topLeft();
    return sprite;
}

} // namespace CustomGaugeShadow
