#pragma once
// The custom graphs menu: "New Custom Graph", the "Delete Custom Graph"
// submenu with one item per graph, a separator, then one item per graph
// that shows its window. Rebuilt whenever the manager's list or a name
// changes; disabled while the windows are made at start.
#include <QMenu>

class CustomGraphManager;

class CustomGraphsMenu : public QMenu
{
    Q_OBJECT
public:
    // The number of fixed items ahead of the graphs.
    static constexpr int kFixedItems = 3;

    explicit CustomGraphsMenu(CustomGraphManager& manager, QWidget* parent = nullptr);

    QMenu* deleteSubMenu() const { return m_deleteMenu; }
    QAction* createAction() const { return m_create; }
    QAction* deleteAction() const { return m_deleteItem; }
    void setupCustomGraphsMenu();

private:
    CustomGraphManager& m_manager;
    QAction* m_create = nullptr;
    QMenu* m_deleteMenu = nullptr;
    QAction* m_deleteItem = nullptr;
};
