// The controller's status window: the menu command that shows it, with what
// it reads of the controller, and its reopening at start.
#include "app/SkyloomController.h"

#include "app/StatusSourceAdapter.h"
#include "prefs/Status.h"

void SkyloomController::showStatus()
{
    if (!m_status) {
        m_statusSource = std::make_unique<StatusSourceAdapter>(*this);
        m_status = std::make_unique<Status>(*m_statusSource);
    }
    m_status->runStatus();
    m_status->showWindow();
}
