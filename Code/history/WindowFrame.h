#pragma once
// A window's saved frame as one line of text, "x y w h sx sy sw sh": the
// window's frame and the available area of the screen it was on. Reading it
// back bounds every number, and the frame is moved wholly onto a current
// screen.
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
// `frame` moved wholly onto the screen that shows most of it, else onto
// `primary`; room is kept above it for a title
// bar, and a frame larger than the screen is cut to it.
QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary);
// The window's present frame moved wholly onto a screen.
QRect placedOnScreen(const QWidget& window);

} // namespace WindowFrame
