/*
 * Converts between a y-up layout and the painter's y-down space, flipping text back so that it
 * reads upright.
 */
#include "gauges/GaugeCanvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace GaugeCanvas {

void beginYUp(QPainter& painter, double height)
{
    painter.translate(0.0, height);
    painter.scale(1.0, -1.0);
}

void drawText(QPainter& painter, double x, double y, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.translate(x, y);
    painter.scale(1.0, -1.0);
    // The second flip makes y point down again, so minus the descent lifts the baseline and the
    // line's bottom rests on y.
    painter.drawText(QPointF(0.0, -metrics.descent()), text);
    painter.restore();
}

QFont font(int pixels)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels);
    return f;
}

int textWidth(const QFont& font, const QString& text)
{
    return int(QFontMetricsF(font).horizontalAdvance(text));
}

}
