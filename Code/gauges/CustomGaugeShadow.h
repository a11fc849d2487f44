#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

// A shape drawn once with a soft black shadow under it (offset 0, opacity
// 0.8), kept as a small picture with its place in the view, so that it can
// be turned and drawn again cheaply.
namespace CustomGaugeShadow {

struct Sprite
{
    QImage image;    // device pixels, with its device pixel ratio set
    QPointF origin;  // top left in view points
};

// Strokes `path` (pen `penWidth`, round joins) in `stroke` and, unless
// `strokeOnly`, fills it in `fill`; `blur` is the shadow's radius in points.
Sprite render(const QPainterPath& path, const QColor& stroke, const QColor& fill, double penWidth, bool strokeOnly,
              double blur, qreal dpr);

// Blurs the alpha of a premultiplied image in place (three box passes).
void blurAlpha(QImage& image, int radius);

} // namespace CustomGaugeShadow
