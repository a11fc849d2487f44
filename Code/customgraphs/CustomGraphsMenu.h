#pragma once
// The custom graphs menu: "New Custom Graph", the "Delete Custom Graph"
// submenu with one item per graph, a separator, then one item per graph
// that shows its window. Rebuilt whenever the manager's list or a name
// changes; disabled while the windows are made at start.
#include "platform/DefinitionsMenu.h"

class CustomGraphManager;

class CustomGraphsMenu : public DefinitionsMenu
{
    Q_OBJECT
public:
    // The number of fixed items ahead of the graphs.
    static constexpr int kFixedItems = 3;

    explicit CustomGraphsMenu(CustomGraphManager& manager, QWidget* parent = nullptr);

    QAction* createAction() const { return m_create; }
    void setupCustomGraphsMenu() { rebuild(); }

private:
    QStringList rowNames() const override;
    void showRow(int position) override;
    void deleteRow(int position) override;

    CustomGraphManager& m_manager;
    QAction* m_create = nullptr;
};
