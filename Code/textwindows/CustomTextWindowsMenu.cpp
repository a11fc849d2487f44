#include "textwindows/CustomTextWindowsMenu.h"

#include "platform/Strings.h"
#include "textwindows/CustomTextWindowManager.h"

CustomTextWindowsMenu::CustomTextWindowsMenu(CustomTextWindowManager& manager, QWidget* parent)
    : QMenu(Strings::get(QStringLiteral("Custom Text Windows")), parent), m_manager(manager)
{
    connect(addAction(Strings::get(QStringLiteral("New Custom Text Window"))), &QAction::triggered, &manager,
            &CustomTextWindowManager::createCustomTextWindow);
    connect(addAction(Strings::get(QStringLiteral("Load Custom Text Window..."))), &QAction::triggered, &manager,
            &CustomTextWindowManager::load);
    m_deleteMenu = new QMenu(Strings::get(QStringLiteral("Delete Custom Text Window")), this);
    m_deleteItem = addMenu(m_deleteMenu);
    addSeparator();
    connect(&manager, &CustomTextWindowManager::listChanged, this, &CustomTextWindowsMenu::setupCustomGaugesMenu);
    setupCustomGaugesMenu();
}

void CustomTextWindowsMenu::setupCustomGaugesMenu()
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
    const QStringList names = m_manager.windowNames();
    for (int i = 0; i < names.size(); ++i) {
        connect(addAction(names[i]), &QAction::triggered, &m_manager, [this, i] { m_manager.showCustomTextWindow(i); });
        connect(m_deleteMenu->addAction(names[i]), &QAction::triggered, &m_manager,
                [this, i] { m_manager.deleteCustomeTextWindow(i); });
    }
    m_deleteItem->setEnabled(!m_deleteMenu->isEmpty());
}
