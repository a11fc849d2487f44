#include "app/CustomGraphsHost.h"

#include "app/ControllerSources.h"
#include "app/SkyloomController.h"
#include "customgraphs/CustomGraphManager.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphWindow.h"
#include "customgraphs/CustomGraphsMenu.h"
#include "platform/AlertBox.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"

CustomGraphsHost::CustomGraphsHost(SkyloomController& controller)
    : m_controller(controller), m_source(customGraphSourceFromController(&controller))
{
    SkyloomController* c = &controller;
    CustomGraphManagerContext context;
    context.logEntry = [c](const QString& text) { c->do_log_entry(text); };
    context.alert = [c](const QString& title, const QString& message, const QStringList& buttons) {
        if (c->hooks().alert)
            return c->hooks().alert(title, message, buttons);
        return AlertBox::run(AlertBox::Style::Critical, title, message, buttons, 0);
    };
    context.checkDataDirectory = [c] {
        if (SkyloomDataManager* store = c->get_SLdatamanager())
            store->check_Skyloom_data_directory();
    };
    context.drainRunLoop = [] { SkyloomController::drainRunLoop(); };
    m_manager = std::make_unique<CustomGraphManager>(
        std::move(context), CustomGraphWindow::factory(m_source.get(), gaugeChannelsFromController(c)));

    SkyloomHooks& hooks = controller.hooks();
    if (!hooks.initMyCustomGraphsManager)
        hooks.initMyCustomGraphsManager = [this] { initMyCustomGraphsManager(); };
    hooks.shutDownCustomGraphs = [this, previous = hooks.shutDownCustomGraphs] {
        if (previous)
            previous();
        m_manager->shutDown();
    };
}

CustomGraphsHost::~CustomGraphsHost()
{
    m_menu.reset();
    m_manager.reset();
    m_source.reset();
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
    m_manager->setScrollIndex(scrollIndex);
    m_manager->redrawAll();
}
