#pragma once
// A window's saved frame as one line of text, "x y w h sx sy sw sh": the
// window's frame and the available area of the screen it was on. Reading it
// back bounds every number, and a frame that no current screen shows is moved
// onto the primary screen.
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace WindowFrame {

QString savedFrameString(const QWidget& window);
// Applies a saved frame; false (and the window unchanged) when the text is
// not a frame.
bool setFrameFromString(QWidget& window, const QString& text);

// The frame parsed from the text (invalid when it is not one).
QRect parse(const QString& text);
// `frame` when at least a 40 x 40 corner of it lies on one of `screens`;
// otherwise the same size (at most the primary area) placed at the top left
// of `primary`.
QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary);

} // namespace WindowFrame
