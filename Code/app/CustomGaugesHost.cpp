#include "app/CustomGaugesHost.h"

#include "app/ControllerSources.h"
#include "app/SkyloomController.h"
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeManager.h"
#include "gauges/CustomGaugeSources.h"
#include "gauges/CustomGaugeWindow.h"
#include "gauges/CustomGaugesMenu.h"
#include "gauges/floaterView.h"
#include "platform/AlertBox.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/UnitsLabels.h"

CustomGaugesHost::CustomGaugesHost(SkyloomController& controller) : m_controller(controller)
{
    SkyloomController* c = &controller;
    CustomGaugeManagerContext context;
    context.haveStation = [c] { return c->get_have_hw_wx(); };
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
    m_manager = std::make_unique<CustomGaugeManager>(
        std::move(context),
        CustomGaugeWindow::factory(gaugeSourcesFromController(c), gaugeChannelsFromController(c)));

    SkyloomHooks& hooks = controller.hooks();
    if (!hooks.initMyCustomGaugesManager)
        hooks.initMyCustomGaugesManager = [this] { initMyCustomGaugesManager(); };
    if (!hooks.showFloater)
        hooks.showFloater = [this] { showFloater(); };
    hooks.shutDownCustomGauges = [this, previous = hooks.shutDownCustomGauges] {
        if (previous)
            previous();
        m_manager->shutDown();
    };
    hooks.force_redraw = [this, previous = hooks.force_redraw](bool all, bool gauges) {
        if (previous)
            previous(all, gauges);
        forceRedraw(gauges);
    };
}

CustomGaugesHost::~CustomGaugesHost()
{
    m_menu.reset();
    m_manager.reset();
    m_floater.reset();
}

CustomGaugesMenu* CustomGaugesHost::menu()
{
    if (!m_menu)
        m_menu = std::make_unique<CustomGaugesMenu>(*m_manager);
    return m_menu.get();
}

FloaterWindow* CustomGaugesHost::floater()
{
    if (!m_floater) {
        m_floater = std::make_unique<FloaterWindow>();
        SkyloomController* c = &m_controller;
        auto store = [c] { return c->get_SLdatamanager(); };
        FloaterSource s;
        s.conditions = [c] { return c->get_current_str(0); };
        s.rainRate = [store] { return store() ? store()->get_current_rain_rate() : 0.0; };
        s.nightTime = [c] { return c->nightTime(); };
        s.temperature = [store] { return store() ? store()->getCurrentValueConverted(1) : 0.0; };
        s.hourDelta = [store] { return store() ? store()->getHourDelta(1) : 100001.0; };
        s.temperatureUnits = [] { return UnitsLabels::getUnitsString(1); };
        m_floater->view()->setController(std::move(s));
    }
    return m_floater.get();
}

void CustomGaugesHost::initMyCustomGaugesManager()
{
    m_controller.do_log_entry(Strings::get(QStringLiteral("Initialising custom gauges...")));
    menu();
    m_manager->initWithController();
}

void CustomGaugesHost::showFloater()
{
    floater()->showFloater();
}

void CustomGaugesHost::forceRedraw(bool gauges)
{
    if (m_floater)
        m_floater->forceRedraw();
    if (gauges)
        m_manager->forceRedraw();
}

QByteArray CustomGaugesHost::getAsPNG(const QString& tag) const
{
    return m_manager->getAsPNG(tag);
}
