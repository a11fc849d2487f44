/*
 * Hands each menu request to the controller or to an object it holds, so no window state lives
 * here. The two floater requests are dropped while the controller has no custom gauges.
 */
#include "app/MenuWindowsAdapter.h"

#include "app/CustomGaugesHost.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "prefs/MyPrefsController.h"

void MenuWindowsAdapter::showStatsWindow() { m_c.showStatsWindow(); }

void MenuWindowsAdapter::showPrintDialog() { m_c.showPrintDialog(); }

void MenuWindowsAdapter::showNOAAWindow() { m_c.showNOAAWindow(); }

void MenuWindowsAdapter::showPrefs() { m_c.showPrefs(); }

void MenuWindowsAdapter::showLocationPrefs()
{
    // Must come first: the next line uses m_prefs with no null check.
    m_c.launchPrefs();
    m_c.m_prefs->showLocationPane();
}

void MenuWindowsAdapter::showGraphWindow(int graph) { m_c.showGraphWindow(graph); }

void MenuWindowsAdapter::applyWindowLayout(int layout)
{
    // Layout 0 stands for the default positions; another number, such as 2, goes to
    // restoreWindowPositions unchanged.
    if (layout == 0)
        m_c.restoreDefaultWindowPositions();
    else
        m_c.restoreWindowPositions(layout);
}

void MenuWindowsAdapter::saveWindowLayout(int layout) { m_c.saveWindowPositions(layout); }

void MenuWindowsAdapter::backUp() { m_c.showBackupWindow(); }

void MenuWindowsAdapter::showFloater()
{
    if (m_c.m_customGauges)
        m_c.m_customGauges->showFloater();
}

void MenuWindowsAdapter::chooseFloater()
{
    if (m_c.m_customGauges)
        m_c.m_customGauges->chooseFloater();
}

QMenu* MenuWindowsAdapter::customGraphsMenu() { return m_c.customGraphsMenu(); }
