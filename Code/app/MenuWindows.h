#pragma once
// The windows that the menu bar (and the controller at a few moments) opens
// but other parts of the program make.

class QMenu;
class QString;

// An item whose window is not offered stays disabled in the menu bar; the
// default bodies offer nothing, open nothing, and have no custom graphs
// menu and no desktop program for an address (false).
class MenuWindows
{
public:
    enum class Item
    {
        StatsWindow,
        PrintDialog,
        NOAAWindow,
        Prefs,
        GraphWindow,
        ApplyWindowLayout,
        SaveWindowLayout,
        DataExport,
        DataViewer,
        BackUp,
        Floater,
    };

    virtual ~MenuWindows() = default;

    // Whether the window behind `item` can be opened now; the menu bar asks
    // each time a menu opens.
    virtual bool offers(Item) const { return false; }

    virtual void showStatsWindow() {}
    virtual void showPrintDialog() {}
    virtual void showNOAAWindow() {}
    virtual void showPrefs() {}
    // The preferences on the pane where the station's location is set.
    virtual void showLocationPrefs() { showPrefs(); }
    virtual void showGraphWindow(int /*graph: 1-15, in layout order*/) {}
    virtual void applyWindowLayout(int /*layout: 0 the factory layout, 1-5 the user's*/) {}
    virtual void saveWindowLayout(int /*layout: 1-5*/) {}
    virtual void showDataExport() {}  // the CSV export window
    virtual void showDataViewer() {}  // the data browser
    virtual void backUp() {}          // the backup and restore window
    virtual void showFloater() {}
    // The menu's Floater: shown, or a word on why it cannot be seen.
    virtual void chooseFloater() { showFloater(); }
    // The custom graph manager's menu; null leaves its item disabled.
    virtual QMenu* customGraphsMenu() { return nullptr; }
};
