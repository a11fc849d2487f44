#pragma once
// A window's saved frame as one line of text, "x y w h sx sy sw sh": where
// the window's frame (its title bar included) starts, the size of its
// content, and the available area of the screen it was on. The position is
// the frame's and the size the content's because that is how a window is put
// back (moved by its frame, sized by its content) whatever the title bar's
// height: a window does not come back lower by a title bar. Reading it back
// bounds every number, and the window is moved wholly onto the available area
// of a current screen (the area panels and trays leave).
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
// `frame` (its top left the title bar's, its size the content's) moved wholly
// onto the screen that shows most of it, else onto `primary`, with room below
// its top for a title bar; a frame larger than the screen is cut to it. A
// frame already wholly on a screen stays where it is.
QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary);
// Where a window of `size` (content) goes when it has no saved frame: the
// first spot down and across `area`, on a grid, that overlaps none of
// `taken` (frames of the windows already there), else a cascade step below
// and right of the last of them.
QRect freeSpot(const QSize& size, const QList<QRect>& taken, const QRect& area);
// A window with no saved frame: put at a free spot of the primary screen.
QRect placedOnScreen(const QWidget& window);
// Applies a frame from fitOnScreens or placedOnScreen to a window.
void applyFrame(QWidget& window, const QRect& frame);

} // namespace WindowFrame
