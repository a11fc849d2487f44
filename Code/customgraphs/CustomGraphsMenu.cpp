/*
 * Ties the menu to the graph manager. Its graph names become the rows, a chosen or deleted row
 * goes back to it as the same position, and its signals rebuild the menu or grey it out.
 */
#include "customgraphs/CustomGraphsMenu.h"

#include "customgraphs/CustomGraphManager.h"
#include "platform/Strings.h"

CustomGraphsMenu::CustomGraphsMenu(CustomGraphManager& manager, QWidget* parent)
    : DefinitionsMenu(Strings::get(QStringLiteral("Custom Graphs")), manager, parent), m_manager(manager)
{
    m_create = addAction(Strings::get(QStringLiteral("New Custom Graph")));
    connect(m_create, &QAction::triggered, &manager, &CustomGraphManager::createCustomGraph);
    addDeleteMenu(Strings::get(QStringLiteral("Delete Custom Graph")));
    connect(&manager, &CustomGraphManager::listChanged, this, &CustomGraphsMenu::setupCustomGraphsMenu);
    connect(&manager, &CustomGraphManager::loadingChanged, this, [this](bool loading) { setEnabled(!loading); });
    // The signal tells only of later changes, so the state at this moment is read once here.
    setEnabled(!manager.isLoadingWindows());
    setupCustomGraphsMenu();
}

QStringList CustomGraphsMenu::rowNames() const
{
    return m_manager.graphNames();
}

void CustomGraphsMenu::showRow(int position)
{
    m_manager.showCustomGraph(position);
}

void CustomGraphsMenu::deleteRow(int position)
{
    m_manager.deleteCustomGraph(position);
}
