/*
 * Puts a delete command on top of a text item's standard context menu and, when chosen, has the
 * window remove that item.
 */
#include "textwindows/CTWCustomFieldEditor.h"

#include "platform/Strings.h"
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowWindow.h"

#include <QMenu>

CTWCustomFieldEditor::CTWCustomFieldEditor(QObject* parent) : QObject(parent) {}

QMenu* CTWCustomFieldEditor::menuForEvent(CTWTextField* item, const QPoint& pos)
{
    m_item = item;
    QMenu* menu = item->createStandardContextMenu(pos);
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    // An empty menu gives a null `first`, for which Qt appends the separator; the delete action
    // still goes above it.
    QAction* separator = menu->insertSeparator(first);
    auto* remove = new QAction(Strings::get(QStringLiteral("Delete This Item")), menu);
    menu->insertAction(separator, remove);
    connect(remove, &QAction::triggered, this, &CTWCustomFieldEditor::deleteItem);
    if (myWindow)
        myWindow->setObjectBeingEdited(item);
    return menu;
}

void CTWCustomFieldEditor::deleteItem()
{
    if (myWindow && m_item)
        myWindow->deleteObjectBeingEdited();
}
