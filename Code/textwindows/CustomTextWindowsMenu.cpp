/*
 * Connects the shared definitions menu to the window manager: the two upper actions go straight to
 * the manager, while showing or deleting a row passes the row's position on. Positions count along
 * windowNames(), so the rows must keep that list's order.
 */
#include "textwindows/CustomTextWindowsMenu.h"

#include "platform/Strings.h"
#include "textwindows/CustomTextWindowManager.h"

CustomTextWindowsMenu::CustomTextWindowsMenu(CustomTextWindowManager& manager, QWidget* parent)
    : DefinitionsMenu(Strings::get(QStringLiteral("Custom Text Windows")), manager, parent), m_manager(manager)
{
    connect(addAction(Strings::get(QStringLiteral("New Custom Text Window"))), &QAction::triggered, &manager,
            &CustomTextWindowManager::createCustomTextWindow);
    connect(addAction(Strings::get(QStringLiteral("Load Custom Text Window..."))), &QAction::triggered, &manager,
            &CustomTextWindowManager::load);
    addDeleteMenu(Strings::get(QStringLiteral("Delete Custom Text Window")));
    // The signal reports later changes; the direct call below makes the first build.
    connect(&manager, &CustomTextWindowManager::listChanged, this, &CustomTextWindowsMenu::setupCustomGaugesMenu);
    setupCustomGaugesMenu();
}

QStringList CustomTextWindowsMenu::rowNames() const
{
    return m_manager.windowNames();
}

void CustomTextWindowsMenu::showRow(int position)
{
    m_manager.showCustomTextWindow(position);
}

void CustomTextWindowsMenu::deleteRow(int position)
{
    m_manager.deleteCustomeTextWindow(position);
}
