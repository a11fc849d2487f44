#include "customgraphs/CustomGraphsMenu.h"

#include "customgraphs/CustomGraphManager.h"
#include "platform/Strings.h"

CustomGraphsMenu::CustomGraphsMenu(CustomGraphManager& manager, QWidget* parent)
    : QMenu(Strings::get(QStringLiteral("Custom Graphs")), parent), m_manager(manager)
{
    m_create = addAction(Strings::get(QStringLiteral("New Custom Graph")));
    connect(m_create, &QAction::triggered, &manager, &CustomGraphManager::createCustomGraph);
    m_deleteMenu = new QMenu(Strings::get(QStringLiteral("Delete Custom Graph")), this);
    m_deleteItem = addMenu(m_deleteMenu);
    addSeparator();
    connect(&manager, &CustomGraphManager::listChanged, this, &CustomGraphsMenu::setupCustomGraphsMenu);
    connect(&manager, &CustomGraphManager::loadingChanged, this, [this](bool loading) {
        setEnabled(!loading);
        // Enabling the menu enables its submenus' items again.
        m_deleteItem->setEnabled(!loading && !m_deleteMenu->isEmpty());
    });
    setEnabled(!manager.isLoadingWindows());
    setupCustomGraphsMenu();
}

void CustomGraphsMenu::setupCustomGraphsMenu()
{
    // An item may be the one whose command is running: it goes later.
    const QList<QAction*> items = actions();
    for (int i = kFixedItems; i < items.size(); ++i) {
        removeAction(items[i]);
        items[i]->deleteLater();
    }
    for (QAction* item : m_deleteMenu->actions()) {
        m_deleteMenu->removeAction(item);
        item->deleteLater();
    }
    const QStringList names = m_manager.graphNames();
    for (int i = 0; i < names.size(); ++i) {
        QAction* show = addAction(names[i]);
        connect(show, &QAction::triggered, &m_manager, [this, i] { m_manager.showCustomGraph(i); });
        QAction* remove = m_deleteMenu->addAction(names[i]);
        connect(remove, &QAction::triggered, &m_manager, [this, i] { m_manager.deleteCustomGraph(i); });
    }
    m_deleteItem->setEnabled(!m_deleteMenu->isEmpty());
}
