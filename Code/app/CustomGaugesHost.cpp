/*
 * Makes the custom gauge manager at once, and its menu and the floater window only when first
 * asked for. Start-up enters through the StartUpStepsAdapter step, which logs, makes the menu and
 * then lets the manager open. The manager's own questions come back through the host overrides and
 * are passed to the controller. The floater draws from an adapter that asks the controller and its
 * store afresh at each call. Redraw requests reach the floater only once it exists.
 */
#include "app/CustomGaugesHost.h"
#include "app/StartUpStepsAdapter.h"

#include <QMessageBox>

#include <limits>

#include "app/FrameKeeper.h"
#include "app/SkyloomController.h"
#include "gauges/CustomGaugeWindow.h"
#include "gauges/CustomGaugesMenu.h"
#include "gauges/floaterView.h"
#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

namespace {

// The floater's values: the controller's conditions text and night, and the
// store of the station's location.
class FloaterSourceAdapter final : public FloaterSource
{
public:
    explicit FloaterSourceAdapter(SkyloomController& controller) : c(controller) {}

    QString conditions() const override { return c.get_current_str(0); }
    // NaN without a rate: the picture is then chosen as without rain.
    double rainRate() const override
    {
        // Without a store there is no rate either, so that case also ends as NaN below.
        const std::optional<double> rate = store() ? store()->get_current_rain_rate() : std::nullopt;
        return rate.value_or(std::numeric_limits<double>::quiet_NaN());
    }
    bool nightTime() const override { return c.nightTime(); }
    // The newest sample's outside temperature, as every reader of the present.
    std::optional<double> temperature() const override
    {
        // The sample comes from the plug-in manager, not from the store, so a temperature can be
        // had without a store. No manager or no reading gives nullopt, and convert() is reached
        // only with a real value.
        const StationPlugInManager* host = c.getStationPlugInManager();
        const WeatherSample::Value t = host ? host->immediateSample().temperature_C : std::nullopt;
        return t ? std::optional<double>(Units::convert(*t, kSelTemperature)) : std::nullopt;
    }
    double hourDelta() const override { return store() ? store()->getHourDelta(1) : 100001.0; }
    QString temperatureUnits() const override { return UnitsLabels::getUnitsString(1); }

private:
    // Fetched at each call and never kept, because it may be null; every reader here tests it
    // first.
    SkyloomDataManager* store() const { return c.get_SLdatamanager(); }

    SkyloomController& c;
};

} // namespace

CustomGaugesHost::CustomGaugesHost(SkyloomController& controller)
    : m_controller(controller), m_sources(&controller), m_channels(&controller)
{
    // The manager gets this object as its host, and the window factory gets both adapters, so the
    // adapters must outlive every gauge window.
    m_manager = std::make_unique<CustomGaugeManager>(*this, CustomGaugeWindow::factory(m_sources, m_channels));
}

void StartUpStepsAdapter::initMyCustomGaugesManager()
{
    // The controller may have no gauges host; the step then does nothing.
    if (CustomGaugesHost* host = m_c.customGauges())
        host->initMyCustomGaugesManager();
}

CustomGaugesHost::~CustomGaugesHost()
{
    // The menu was built on a reference to the manager, so it goes first. Resetting here, and not
    // leaving it to the members, means that calls the manager makes while closing still reach this
    // class's overrides. m_floaterSource is still alive when the floater goes.
    m_menu.reset();
    m_manager.reset();
    m_floater.reset();
}

bool CustomGaugesHost::haveStation()
{
    return m_controller.get_have_hw_wx();
}

void CustomGaugesHost::logEntry(const QString& text)
{
    m_controller.do_log_entry(text);
}

int CustomGaugesHost::alert(const QString& title, const QString& message, const QStringList& buttons)
{
    return controllerAlert(m_controller, title, message, buttons);
}

void CustomGaugesHost::checkDataDirectory()
{
    checkControllerDataDirectory(m_controller);
}

void CustomGaugesHost::drainRunLoop()
{
    SkyloomController::drainRunLoop();
}

CustomGaugesMenu* CustomGaugesHost::menu()
{
    // The menu takes the manager by reference, so this may be called only while m_manager exists.
    if (!m_menu)
        m_menu = std::make_unique<CustomGaugesMenu>(*m_manager);
    return m_menu.get();
}

FloaterWindow* CustomGaugesHost::floater()
{
    if (!m_floater) {
        // The source is made before the window and handed to its view before the frame is
        // restored, so the view has its values by the time it is first shown.
        m_floaterSource = std::make_unique<FloaterSourceAdapter>(m_controller);
        m_floater = std::make_unique<FloaterWindow>();
        m_floater->view()->setController(m_floaterSource.get());
        // Back where the user left it; the first time at its own corner.
        m_controller.frameKeeper().keep(m_floater.get(), Settings::FloaterWindowFrame,
                                        FrameKeeper::FirstPlace::WindowsOwn);
    }
    return m_floater.get();
}

void CustomGaugesHost::initMyCustomGaugesManager()
{
    m_controller.do_log_entry(Strings::get(QStringLiteral("Initialising custom gauges...")));
    // Called for its side effect: the menu exists before the manager opens its gauges.
    menu();
    m_manager->initWithController();
}

void CustomGaugesHost::showFloater()
{
    floater()->showFloater();
}

void CustomGaugesHost::chooseFloater()
{
    // Asked for even when the floater is off; floaterOn() then decides whether a note is needed. A
    // note left from an earlier choice is closed once the floater is on.
    showFloater();
    if (FloaterWindow::floaterOn()) {
        if (m_floaterNote)
            m_floaterNote->close();
        return;
    }
    // A setting, not a fault: an information note, one at a time.
    if (m_floaterNote) {
        m_floaterNote->raise();
        m_floaterNote->activateWindow();
        return;
    }
    // Held by a QPointer, which empties itself when the box is deleted, so a later choice makes a
    // new note.
    m_floaterNote = AlertBox::notice(
        AlertBox::Style::Informational, Strings::get(QStringLiteral("Floater")),
        Strings::get(QStringLiteral("The floater is switched off, so there is nothing to show. To show it, choose "
                                    "\"Current conditions picture\" for \"Floater shows:\" in Preferences, on "
                                    "the Display tab.")),
        {QStringLiteral("OK")}, {});
}

void CustomGaugesHost::forceRedraw(bool gauges)
{
    // Tests the member and does not call floater(), which would make the window just to redraw it.
    if (m_floater)
        m_floater->forceRedraw();
    if (gauges)
        m_manager->forceRedraw();
}

QByteArray CustomGaugesHost::getAsPNG(const QString& tag) const
{
    return m_manager->getAsPNG(tag);
}
