// The control panel's day and night pictures, drawn here rather than loaded,
// and their cross-fade at dawn and dusk.
#include "history/SkyloomControlPanel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstdint>

namespace {

// Rolling hills along the bottom edge.
QPainterPath hills(const QSizeF& size, double height, double phase)
{
    const double w = size.width(), h = size.height();
    QPainterPath path(QPointF(0, h));
    path.lineTo(0, h - height * 0.6);
    const int bumps = 3;
    for (int i = 0; i < bumps; ++i) {
        const double x0 = w * i / bumps, x1 = w * (i + 1) / bumps;
        const double top = h - height * (i % 2 == 0 ? 1.0 : 0.7) * (1 + 0.15 * phase);
        path.cubicTo(QPointF(x0 + (x1 - x0) * 0.3, top), QPointF(x0 + (x1 - x0) * 0.7, top),
                     QPointF(x1, h - height * 0.6));
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

QImage blank(const QSize& size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage SkyloomControlPanel::dayPicture(const QSize& size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(image.size()));
    // A pale sky, light enough for black text.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(170, 210, 245));
    sky.setColorAt(0.7, QColor(226, 240, 252));
    sky.setColorAt(1, QColor(240, 248, 253));
    p.fillRect(r, sky);
    // The sun's glow in the top right corner.
    const QPointF sun(r.width() * 0.88, r.height() * 0.1);
    const double radius = std::min(r.width(), r.height()) * 0.32;
    QRadialGradient glow(sun, radius);
    glow.setColorAt(0, QColor(255, 250, 215, 235));
    glow.setColorAt(0.18, QColor(255, 240, 170, 200));
    glow.setColorAt(1, QColor(255, 240, 170, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, radius, radius);
    // Distant hills.
    p.setBrush(QColor(206, 230, 200));
    p.drawPath(hills(r.size(), r.height() * 0.12, 0));
    p.setBrush(QColor(190, 220, 184));
    p.drawPath(hills(r.size(), r.height() * 0.07, 1));
    return image;
}

QImage SkyloomControlPanel::nightPicture(const QSize& size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(image.size()));
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(8, 14, 38));
    sky.setColorAt(1, QColor(28, 44, 86));
    p.fillRect(r, sky);
    // Stars at fixed places (a small linear congruential sequence).
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    p.setPen(Qt::NoPen);
    const int stars = 45;
    for (int i = 0; i < stars; ++i) {
        const QPointF at(next() * r.width(), next() * r.height() * 0.8);
        const double d = 0.5 + next();
        p.setBrush(QColor(255, 255, 240, int(80 + next() * 110)));
        p.drawEllipse(at, d, d);
    }
    // A crescent moon low in the right, where the key's lower rows leave room.
    const QPointF moon(r.width() * 0.86, r.height() * 0.68);
    const double m = std::min(r.width(), r.height()) * 0.05;
    QPainterPath crescent;
    crescent.addEllipse(moon, m, m);
    QPainterPath shadow;
    shadow.addEllipse(moon + QPointF(m * 0.45, -m * 0.2), m * 0.9, m * 0.9);
    p.setBrush(QColor(245, 240, 210));
    p.drawPath(crescent.subtracted(shadow));
    p.setBrush(QColor(16, 24, 48));
    p.drawPath(hills(r.size(), r.height() * 0.12, 0));
    p.setBrush(QColor(10, 16, 34));
    p.drawPath(hills(r.size(), r.height() * 0.07, 1));
    return image;
}

QImage SkyloomControlPanel::backgroundPicture(int night, bool locationSet, const QSize& size)
{
    if (!locationSet)
        return dayPicture(size);
    const int n = std::clamp(night, 0, 100);
    if (n == 0)
        return dayPicture(size);
    if (n == 100)
        return nightPicture(size);
    // The night picture laid with fraction 1 - b over the whole day picture:
    // b of the day and 1 - b of the night, and opaque throughout. (Adding
    // the two with their fractions to a clear picture leaves it partly
    // see-through half way, so the window showed through the sky.)
    const double b = (100.0 - n) / 100.0;
    QImage image = dayPicture(size);
    QPainter p(&image);
    p.setOpacity(1 - b);
    p.drawImage(QPoint(0, 0), nightPicture(size));
    return image;
}
