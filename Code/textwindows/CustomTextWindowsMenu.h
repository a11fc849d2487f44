#pragma once
// The custom text windows menu: four fixed items ("New Custom Text Window",
// "Load Custom Text Window...", the "Delete Custom Text Window" submenu with
// one item per window, a separator), then one item per window that shows it.
// Rebuilt whenever the manager's list or a name changes.
#include <QMenu>

class CustomTextWindowManager;

class CustomTextWindowsMenu : public QMenu
{
    Q_OBJECT
public:
    static constexpr int kFixedItems = 4;

    explicit CustomTextWindowsMenu(CustomTextWindowManager& manager, QWidget* parent = nullptr);

    QMenu* deleteSubMenu() const { return m_deleteMenu; }
    QAction* deleteAction() const { return m_deleteItem; }
    void setupCustomGaugesMenu();

private:
    CustomTextWindowManager& m_manager;
    QMenu* m_deleteMenu = nullptr;
    QAction* m_deleteItem = nullptr;
};
