#pragma once
// The custom gauges menu: "New Custom Gauge", the "Delete Custom Gauge"
// submenu with one item per gauge, a separator, then one item per gauge that
// shows it. Rebuilt whenever the manager's list or a name changes; disabled
// while the gauges open at start.
#include "platform/DefinitionsMenu.h"

class CustomGaugeManager;

class CustomGaugesMenu : public DefinitionsMenu
{
    Q_OBJECT
public:
    // The number of fixed items ahead of the gauges.
    static constexpr int kFixedItems = 3;

    explicit CustomGaugesMenu(CustomGaugeManager& manager, QWidget* parent = nullptr);

    QAction* createAction() const { return m_create; }
    void setupCustomGaugesMenu() { rebuild(); }

private:
    QStringList rowNames() const override;
    void showRow(int position) override;
    void deleteRow(int position) override;

    CustomGaugeManager& m_manager;
    QAction* m_create = nullptr;
};
