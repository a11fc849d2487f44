#pragma once
// The field editor of a custom text window: while the text of an item is
// being edited, its context menu is the text commands with "Delete This
// Item" above them, which removes the item (after an undo snapshot) through
// the window. One per window, made the first time an item is edited.
#include <QObject>
#include <QPointer>

class CTWTextField;
class CustomTextWindowWindow;
class QMenu;
class QPoint;

class CTWCustomFieldEditor : public QObject
{
public:
    explicit CTWCustomFieldEditor(QObject* parent = nullptr);

    void setWindow(CustomTextWindowWindow* window) { myWindow = window; }
    // The menu for `item` at `pos` (item coordinates); the caller owns it.
    // Tells the window which item is being edited.
    QMenu* menuForEvent(CTWTextField* item, const QPoint& pos);
    void deleteItem();

private:
    CustomTextWindowWindow* myWindow = nullptr;
    QPointer<CTWTextField> m_item;
};
