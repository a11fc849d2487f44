// The controller's custom graphs: the manager, its menu and the redraw after
// a sample.
#include "app/SkyloomController.h"
#include "app/CustomGraphsHost.h"
#include "customgraphs/CustomGraphsMenu.h"

CustomGraphManager* SkyloomController::getCustomGraphManager() const
{
    return m_customGraphs ? m_customGraphs->manager() : nullptr;
}

QMenu* SkyloomController::customGraphsMenu()
{
    return m_customGraphs ? m_customGraphs->menu() : nullptr;
}

void SkyloomController::redrawCustomGraphs()
{
    if (m_customGraphs)
        m_customGraphs->redrawAll(getScrollIndex());
}
