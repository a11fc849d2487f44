#pragma once
// The windows behind the menu bar's items, as the controller's parts make
// them.

#include "app/MenuWindows.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Every window is
// offered from the controller's construction on. Tests derive from it to
// stand in for some windows while the others stay real.
class MenuWindowsAdapter : public MenuWindows
{
public:
    explicit MenuWindowsAdapter(SkyloomController& controller) : m_c(controller) {}

    bool offers(Item) const override { return true; }
    void showStatsWindow() override;
    void showPrintDialog() override;
    void showNOAAWindow() override;
    void showPrefs() override;
    void showLocationPrefs() override;
    void showGraphWindow(int graph) override;
    void applyWindowLayout(int layout) override;
    void saveWindowLayout(int layout) override;
    void showDataExport() override;  // in SkyloomControllerDataTools.cpp, beside the windows' state
    void showDataViewer() override;  // also there
    void backUp() override;
    void showFloater() override;
    void chooseFloater() override;
    QMenu* customGraphsMenu() override;

protected:
    SkyloomController& m_c;
};
