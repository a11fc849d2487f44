#pragma once
// The sheets of this room are windows of their own (their owner keeps them),
// shown modal and placed over the window they belong to.
#include <QDialog>
#include <QWidget>

inline void placeOver(QDialog* sheet, QWidget* window)
{
    sheet->setWindowModality(sheet->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    if (!window)
        return;
    sheet->adjustSize();
    const QRect frame = window->frameGeometry();
    sheet->move(frame.center().x() - sheet->width() / 2, frame.top() + 40);
}
