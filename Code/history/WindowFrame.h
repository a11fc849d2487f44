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
// Where a window of `size` goes when it has no saved frame: the first spot
// down and across `area`, on a grid, that overlaps none of `taken` (the
// windows already there), with room for a title bar, else a cascade step
// below and right of the last of them.
QRect freeSpot(const QSize& size, const QList<QRect>& taken, const QRect& area);
// A window with no saved frame: put at a free spot of the primary screen.
QRect placedOnScreen(const QWidget& window);
// `outer` (a window's frame with its title bar and borders) moved to lie
// within `area`, the top left kept in it when the frame is larger.
QRect keptInArea(const QRect& outer, const QRect& area);
// Applies a frame from fitOnScreens or placedOnScreen to a window. This and
// setFrameFromString also move the window, each time it is shown, to lie
// wholly within its screen's available area.
void applyFrame(QWidget& window, const QRect& frame);

} // namespace WindowFrame
