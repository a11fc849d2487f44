#pragma once
// The current-conditions instruments are laid out with y pointing up from the
// bottom edge and angles turning counter-clockwise. This is the one place
// where that is converted to the painter's y-down device space: after
// beginYUp() every coordinate, rectangle and rotation is given the way the
// layout describes it, and text goes through drawText() so that it stays
// upright.
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace GaugeCanvas {

// Sets the painter up so that (0, 0) is the lower left corner of an area
// `height` tall and y grows upward; rotate(a) then turns counter-clockwise.
void beginYUp(QPainter& painter, double height);
// Draws `text` with the lower left corner of its line at (x, y).
void drawText(QPainter& painter, double x, double y, const QString& text);
// The instruments' text font: the system font at `pixels` points.
QFont font(int pixels = 9);
// Width of `text` in `font`, in whole points (truncated).
int textWidth(const QFont& font, const QString& text);

}
