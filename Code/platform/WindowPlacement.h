#pragma once
// Where a new window goes so that it does not hide another: moved down and
// right by a title bar's height while a shown window of the program already
// sits at that place.
#include <QRect>

class QWidget;

namespace WindowPlacement {

// `frame` shifted by 26 points at a time (at most 20 times) until no other
// visible top-level window than `self` has its top left corner within 4
// points of it.
QRect cascaded(const QRect& frame, const QWidget* self);

} // namespace WindowPlacement
