/*
 * Paints seven colour bars over seven grey steps, once on first use, and keeps that image for
 * later calls. jpeg() encodes it anew each time.
 */
#include "imagery/ColourBars.h"

#include <QBuffer>
#include <QPainter>

namespace ColourBars {

const QImage& image()
{
    static const QImage bars = [] {
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter p(&picture);
        const int w = picture.width(), h = picture.height();
        const int top = h * 3 / 4;
        // Widths come from rounded edges (0, 91, 182, 274 and so on to 640), so bars of 91 or 92
        // pixels leave no gaps.
        for (int i = 0; i < 7; ++i)
            p.fillRect(QRect(i * w / 7, 0, (i + 1) * w / 7 - i * w / 7, top), QColor::fromRgb(kBars[i]));
        // A grey step wedge below the bars.
        for (int i = 0; i < 7; ++i) {
            const int g = 255 * i / 6;
            p.fillRect(QRect(i * w / 7, top, (i + 1) * w / 7 - i * w / 7, h - top), QColor(g, g, g));
        }
        return picture;
    }();
    return bars;
}

QByteArray jpeg()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image().save(&buffer, "JPEG", 90);
    return data;
}

} // namespace ColourBars
