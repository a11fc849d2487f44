#pragma once
// The custom gauges menu: "New Custom Gauge", the "Delete Custom Gauge"
// submenu with one item per gauge, a separator, then one item per gauge that
// shows it. Rebuilt whenever the manager's list or a name changes; disabled
// while the gauges open at start.
#include <QMenu>
#include <QPointer>

class CustomGaugeManager;

class CustomGaugesMenu : public QMenu
{
    Q_OBJECT
public:
    // The number of fixed items ahead of the gauges.
    static constexpr int kFixedItems = 3;

    explicit CustomGaugesMenu(CustomGaugeManager& manager, QWidget* parent = nullptr);

    QMenu* deleteSubMenu() const { return m_deleteMenu; }
    QAction* createAction() const { return m_create; }
    QAction* deleteAction() const { return m_deleteItem; }
    void setupCustomGaugesMenu();

private:
    CustomGaugeManager& m_manager;
    QAction* m_create = nullptr;
    QMenu* m_deleteMenu = nullptr;
    QAction* m_deleteItem = nullptr;
};
