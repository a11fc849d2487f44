#include "gauges/CustomGaugesMenu.h"

#include "gauges/CustomGaugeManager.h"
#include "platform/Strings.h"

CustomGaugesMenu::CustomGaugesMenu(CustomGaugeManager& manager, QWidget* parent)
    : QMenu(Strings::get(QStringLiteral("Custom Gauges")), parent), m_manager(manager)
{
    m_create = addAction(Strings::get(QStringLiteral("New Custom Gauge")));
    connect(m_create, &QAction::triggered, &manager, &CustomGaugeManager::createCustomGauge);
    m_deleteMenu = new QMenu(Strings::get(QStringLiteral("Delete Custom Gauge")), this);
    m_deleteItem = addMenu(m_deleteMenu);
    addSeparator();
    connect(&manager, &CustomGaugeManager::listChanged, this, &CustomGaugesMenu::setupCustomGaugesMenu);
    connect(&manager, &CustomGaugeManager::loadingChanged, this, [this](bool loading) { setEnabled(!loading); });
    setEnabled(!manager.isLoadingWindows());
    setupCustomGaugesMenu();
}

void CustomGaugesMenu::setupCustomGaugesMenu()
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
    const QStringList names = m_manager.gaugeNames();
    for (int i = 0; i < names.size(); ++i) {
        QAction* show = addAction(names[i]);
        connect(show, &QAction::triggered, &m_manager, [this, i] { m_manager.showCustomGauge(i); });
        QAction* remove = m_deleteMenu->addAction(names[i]);
        connect(remove, &QAction::triggered, &m_manager, [this, i] { m_manager.deleteCustomGauge(i); });
    }
    // The submenu itself is switched off too: enabling this menu after the
    // gauges have opened would otherwise switch its item back on.
    m_deleteMenu->setEnabled(!m_deleteMenu->isEmpty());
    m_deleteItem->setEnabled(!m_deleteMenu->isEmpty());
}
