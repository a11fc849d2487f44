// The controller's status window: the menu command that shows it, with what
// it reads of the controller, and its reopening at start.
#include "app/SkyloomController.h"

#include "app/StatusSourceAdapter.h"
#include "prefs/Status.h"

void SkyloomController::installStatusHooks()
{
    SkyloomHooks& h = m_hooks;
    h.reopenWindow = [this, previous = h.reopenWindow](const QString& key) {
        if (key == QLatin1String("StatusWinOpen"))
            showStatus();
        else if (previous)
            previous(key);
    };
}

void SkyloomController::showStatus()
{
    if (!m_status) {
        m_statusSource = std::make_unique<StatusSourceAdapter>(*this);
        m_status = std::make_unique<Status>(*m_statusSource);
    }
    m_status->runStatus();
    m_status->showWindow();
}
