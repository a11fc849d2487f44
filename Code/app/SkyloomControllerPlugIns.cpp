// The application plug-in host as the controller makes it: the channel
// interface over the driver host and the store, the weather data, and the
// Tools menu.
#include "app/SkyloomController.h"

#include "app/AppPlugInHostAdapter.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/AppPlugInToolMenu.h"
#include "app/SkyloomControllerPrivate.h"
#include "store/SkyloomDataManager.h"

void SkyloomController::launchAppPlugInManager()
{
    if (m_appPlugIns)
        return;
    m_toolMenu = new AppPlugInToolMenu;
    m_appPlugInHost = std::make_unique<AppPlugInHostAdapter>(*this);
    m_appPlugIns = new AppPlugInManager(*m_appPlugInHost, m_stationHost.get(), SLDataManager1.get(), this);
    m_toolMenu->setHost(m_appPlugIns);
    m_appPlugIns->initWithController();
    // The one-second drive of the tools that asked for updates.
    m_appPlugIns->startUpdateTimer();
}

QString SkyloomController::pluginConditions()
{
    return m_appPlugIns ? m_appPlugIns->getCurrentConditionsString() : QString();
}
