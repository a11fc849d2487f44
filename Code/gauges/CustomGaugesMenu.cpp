/*
 * Binds a menu to the manager's gauges: the constructor adds the fixed items first, then follows
 * the manager's signals to refill the rows. A row's position goes back to the manager unchanged,
 * so gaugeNames() must list gauges in the order that showing and deleting count them.
 */
#include "gauges/CustomGaugesMenu.h"

#include "gauges/CustomGaugeManager.h"
#include "platform/Strings.h"

CustomGaugesMenu::CustomGaugesMenu(CustomGaugeManager& manager, QWidget* parent)
    : DefinitionsMenu(Strings::get(QStringLiteral("Custom Gauges")), manager, parent), m_manager(manager)
{
    m_create = addAction(Strings::get(QStringLiteral("New Custom Gauge")));
    connect(m_create, &QAction::triggered, &manager, &CustomGaugeManager::createCustomGauge);
    addDeleteMenu(Strings::get(QStringLiteral("Delete Custom Gauge")));
    connect(&manager, &CustomGaugeManager::listChanged, this, &CustomGaugesMenu::setupCustomGaugesMenu);
    connect(&manager, &CustomGaugeManager::loadingChanged, this, [this](bool loading) { setEnabled(!loading); });
    // The signal reports only later changes, so the present loading state is read once here.
    setEnabled(!manager.isLoadingWindows());
    setupCustomGaugesMenu();
}

QStringList CustomGaugesMenu::rowNames() const
{
    return m_manager.gaugeNames();
}

void CustomGaugesMenu::showRow(int position)
{
    m_manager.showCustomGauge(position);
}

void CustomGaugesMenu::deleteRow(int position)
{
    m_manager.deleteCustomGauge(position);
}
