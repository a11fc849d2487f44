/*
 * Steps a new window's frame diagonally until its corner is clear of the other visible top-level
 * windows.
 */
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>

namespace WindowPlacement {

QRect cascaded(const QRect& frame, const QWidget* self)
{
    constexpr int kStep = 26;
    constexpr int kNear = 4;
    QRect placed = frame;
    for (int tries = 0; tries < 20; ++tries) {
        bool taken = false;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w == self || !w->isVisible())
                continue;
            const QPoint d = w->geometry().topLeft() - placed.topLeft();
            if (std::abs(d.x()) <= kNear && std::abs(d.y()) <= kNear) {
                taken = true;
                break;
            }
        }
        if (!taken)
            break;
        // The next pass checks all windows again, as the new corner may meet another one: a clash
        // at (100, 100) moves on to (126, 126).
        placed.translate(kStep, kStep);
    }
    return placed;
}

} // namespace WindowPlacement
