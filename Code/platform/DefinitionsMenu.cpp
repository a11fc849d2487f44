#include "platform/DefinitionsMenu.h"

DefinitionsMenu::DefinitionsMenu(const QString& title, QObject& list, QWidget* parent)
    : QMenu(title, parent), m_list(list)
{
}

void DefinitionsMenu::addDeleteMenu(const QString& deleteTitle)
{
    m_deleteMenu = new QMenu(deleteTitle, this);
    m_deleteItem = addMenu(m_deleteMenu);
    addSeparator();
    m_fixedItems = int(actions().size());
}

void DefinitionsMenu::rebuild()
{
    // An item may be the one whose command is running: it goes later.
    const QList<QAction*> items = actions();
    for (int i = m_fixedItems; i < items.size(); ++i) {
        removeAction(items[i]);
        items[i]->deleteLater();
    }
    for (QAction* item : m_deleteMenu->actions()) {
        m_deleteMenu->removeAction(item);
        item->deleteLater();
    }
    const QStringList names = rowNames();
    for (int i = 0; i < names.size(); ++i) {
        connect(addAction(names[i]), &QAction::triggered, &m_list, [this, i] { showRow(i); });
        connect(m_deleteMenu->addAction(names[i]), &QAction::triggered, &m_list, [this, i] { deleteRow(i); });
    }
    // The submenu itself is switched off too: enabling this menu again (after
    // the windows were made at start) would otherwise switch its item back on.
    m_deleteMenu->setEnabled(!m_deleteMenu->isEmpty());
    m_deleteItem->setEnabled(!m_deleteMenu->isEmpty());
}
