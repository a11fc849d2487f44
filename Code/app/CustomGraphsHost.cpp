/*
 * Ties the custom graph manager to the controller: it builds the data source over the stores
 * adapter, gives it to the window factory, and answers the manager's host calls by forwarding
 * them. The menu is made on first use, at the latest in the start-up step.
 */
#include "app/CustomGraphsHost.h"
#include "app/StartUpStepsAdapter.h"

#include "app/SkyloomController.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphWindow.h"
#include "customgraphs/CustomGraphsMenu.h"
#include "platform/Strings.h"

CustomGraphsHost::CustomGraphsHost(SkyloomController& controller)
    : m_controller(controller), m_channels(&controller), m_stores(&controller),
      m_source(std::make_unique<CustomGraphStoreSource>(m_stores))
{
    // The factory gets a bare pointer to m_source, which this class goes on owning.
    m_manager = std::make_unique<CustomGraphManager>(*this, CustomGraphWindow::factory(m_source.get(), m_channels));
}

void StartUpStepsAdapter::initMyCustomGraphsManager()
{
    if (CustomGraphsHost* host = m_c.customGraphs())
        host->initMyCustomGraphsManager();
}

CustomGraphsHost::~CustomGraphsHost()
{
    // Users go before what they use: the menu refers to the manager, whose windows were given the
    // source.
    m_menu.reset();
    m_manager.reset();
    m_source.reset();
}

void CustomGraphsHost::logEntry(const QString& text)
{
    m_controller.do_log_entry(text);
}

int CustomGraphsHost::alert(const QString& title, const QString& message, const QStringList& buttons)
{
    return controllerAlert(m_controller, title, message, buttons);
}

void CustomGraphsHost::checkDataDirectory()
{
    checkControllerDataDirectory(m_controller);
}

void CustomGraphsHost::drainRunLoop()
{
    SkyloomController::drainRunLoop();
}

CustomGraphsMenu* CustomGraphsHost::menu()
{
    if (!m_menu)
        m_menu = std::make_unique<CustomGraphsMenu>(*m_manager);
    return m_menu.get();
}

void CustomGraphsHost::initMyCustomGraphsManager()
{
    m_controller.do_log_entry(Strings::get(QStringLiteral("Initialising custom graphs...")));
    menu();
    m_manager->initWithController();
}

void CustomGraphsHost::redrawAll(qint64 scrollIndex)
{
    // The index is set first so that the redraw already uses it.
    m_manager->setScrollIndex(scrollIndex);
    m_manager->redrawAll();
}
