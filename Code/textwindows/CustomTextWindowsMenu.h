#pragma once
// The custom text windows menu: four fixed items ("New Custom Text Window",
// "Load Custom Text Window...", the "Delete Custom Text Window" submenu with
// one item per window, a separator), then one item per window that shows it.
// Rebuilt whenever the manager's list or a name changes.
#include "platform/DefinitionsMenu.h"

class CustomTextWindowManager;

class CustomTextWindowsMenu : public DefinitionsMenu
{
    Q_OBJECT
public:
    static constexpr int kFixedItems = 4;

    explicit CustomTextWindowsMenu(CustomTextWindowManager& manager, QWidget* parent = nullptr);

    void setupCustomGaugesMenu() { rebuild(); }

private:
    QStringList rowNames() const override;
    void showRow(int position) override;
    void deleteRow(int position) override;

    CustomTextWindowManager& m_manager;
};
