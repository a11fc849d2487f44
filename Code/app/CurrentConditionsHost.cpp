/*
 * Keeps two views of the current conditions, one shown in a window and one for the web, both fed
 * from the same source adapter. Each view is made at its first launch and then kept, so the
 * methods that update them skip one that does not exist yet. New samples are queued to the host's
 * own thread and handed to both views there. The start-up and port adapters reach the host through
 * the controller and do nothing while it has none.
 */
#include "app/CurrentConditionsHost.h"

#include "app/FrameKeeper.h"
#include "app/MinuteWork.h"
#include "app/PortTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"

#include <QAction>
#include <QSignalBlocker>

#include <limits>

#include "app/SkyloomController.h"
#include "gauges/CurrentConditionsWindow.h"
#include "gauges/currentConditionsView.h"
#include "weather/DataSelector.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"

double CurrentConditionsSourceAdapter::dailyMaxWindSpeedConverted() const
{
    auto* store = c.get_SLdatamanager();
    // A wind speed is not negative, so -1 cannot be mistaken for a calm day.
    return store ? store->getDailyMaxWindSpeedConverted() : -1.0;
}

std::optional<double> CurrentConditionsSourceAdapter::pressure3HoursAgoConverted() const
{
    // Where the store's three-hour change starts: none without a reading then.
    auto* store = c.get_SLdatamanager();
    const std::optional<double> then =
        store ? store->readingAtPeriodStart(SampleKey::Pressure, ChangePeriod::ThreeHours) : std::nullopt;
    if (!then)
        return std::nullopt;
    // The store is not null here: a reading can only have come from it.
    return store->convert(*then, kSelPressure);
}

void CurrentConditionsSourceAdapter::todaysWindRunData(WindRunData& data) const
{
    // Without a store the caller's record is left as it was, not cleared.
    if (auto* store = c.get_SLdatamanager())
        store->getWindRunData(data, store->getStartIndexOfToday(), 0, true);
}

double CurrentConditionsSourceAdapter::dailyWindRun() const
{
    auto* store = c.get_SLdatamanager();
    return store ? store->getDailyWindRun() : std::numeric_limits<double>::quiet_NaN();
}

MinMaxRecord CurrentConditionsSourceAdapter::minMaxTodayConverted() const
{
    return c.getMinMaxTodayConverted();
}

QDate CurrentConditionsSourceAdapter::today() const
{
    auto* store = c.get_SLdatamanager();
    // A null date tells the view that there is no store to ask for the day.
    if (!store)
        return QDate();
    const LocalTime::Parts d = store->today();
    return QDate(d.year, d.month, d.day);
}

void CurrentConditionsSourceAdapter::forceRedrawAll(bool all, bool gauges) const
{
    c.redrawTargets().forceRedraw(all, gauges);
}

CurrentConditionsHost::CurrentConditionsHost(SkyloomController& controller)
    : m_controller(controller), m_source(controller)
{
    m_showAction = new QAction(Strings::get(QStringLiteral("Current Conditions")), this);
    connect(m_showAction, &QAction::triggered, this, [this] { showCC(); });
    m_solarAction = new QAction(Strings::get(QStringLiteral("Show Solar Dial")), this);
    m_solarAction->setCheckable(true);
    m_solarAction->setChecked(Settings::ShowSolar.as<bool>());
    // Connected after the tick is set, so the initial state does not run the handler, which would
    // store the setting and redraw.
    connect(m_solarAction, &QAction::toggled, this, [this](bool on) {
        Settings::ShowSolar.setStored(QVariant(bool(on)));
        changeShowSolar(on);
    });
}

// The controller's steps and targets that the panels carry out.
void StartUpStepsAdapter::launchCC()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->launchCC();
}

void StartUpStepsAdapter::hideCC()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->hideCC();
}

void StartUpStepsAdapter::initGaugesResetMinMax()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->initGaugesResetMinMax();
}

void PortTargetsAdapter::launchCCWeb()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->launchCCWeb();
}

void PortTargetsAdapter::resetMinMaxGauges()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->resetMinMaxGauges();
}

void PortTargetsAdapter::updateMinMaxAll()
{
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->updateMinMaxAll();
}

CurrentConditionsHost::~CurrentConditionsHost()
{
    // The window was built on a reference to the view, so it goes first. Both views go before the
    // source they were registered with, a member that is destroyed after this body.
    m_window.reset();
    m_view.reset();
    m_webView.reset();
}

void CurrentConditionsHost::launchCC()
{
    // The tick was made before the factory settings were read: it follows
    // the setting the panel is drawn with.
    {
        // Without the blocker a changed tick would run the toggled handler, which writes the
        // setting back and redraws.
        const QSignalBlocker quiet(m_solarAction);
        m_solarAction->setChecked(Settings::ShowSolar.as<bool>());
    }
    // View and window are made together and only once; a later launch skips to showing them. The
    // other methods rely on this when they test only one of the two.
    if (!m_view) {
        m_view = std::make_unique<currentConditionsView>();
        m_view->register_controller(&m_source, false);
        m_window = std::make_unique<CurrentConditionsWindow>(*m_view);
        connect(m_window.get(), &CurrentConditionsWindow::closing, this, &CurrentConditionsHost::hideCC);
        connect(m_window.get(), &CurrentConditionsWindow::resetMinMaxAtMidnightChanged, this,
                &CurrentConditionsHost::handleGaugesResetMinMax);
        // Has to follow the making of the window, since it does nothing without one.
        initGaugesResetMinMax();
        m_window->fitToView();
        m_controller.frameKeeper().keep(m_window.get(), Settings::CurrentConditionsFrame);
    }
    // Runs on each launch, also for a window that was made earlier, so its size follows the view
    // as it is now.
    m_window->fitToView();
    m_window->show();
    // The view gets today's extremes in user units, while the minute work below gets the same
    // record unconverted. Mixing up the two would show or compare values in the wrong units.
    m_view->setMinMax(m_controller.getMinMaxTodayConverted());
    m_view->setOpen(true);
    m_controller.minuteWork().updateCurrentMinMax(m_controller.getMinMaxTodayNotConverted());
}

void CurrentConditionsHost::launchCCWeb()
{
    if (!m_webView) {
        m_webView = std::make_unique<currentConditionsView>();
        m_webView->register_controller(&m_source, true);
    }
    // Refreshed on each call, not only when the view is made, so a repeated launch brings the web
    // copy up to date.
    m_webView->setMinMax(m_controller.getMinMaxTodayConverted());
    m_controller.minuteWork().updateCurrentMinMax(m_controller.getMinMaxTodayNotConverted());
}

void CurrentConditionsHost::showCC()
{
    // The first showing has to build the view and window, which launchCC does together with
    // showing them and filling in the extremes.
    if (!m_view) {
        Settings::CCWinOpen.set(true);
        launchCC();
        return;
    }
    Settings::CCWinOpen.set(true);
    m_window->show();
    m_window->raise();
    m_view->setMinMax(m_controller.getMinMaxTodayConverted());
    m_view->setOpen(true);
}

void CurrentConditionsHost::hideCC()
{
    // Also runs when the window reports that it is closing. View and window are hidden but kept,
    // so showCC can bring them back without building them again.
    if (m_view)
        m_view->setOpen(false);
    if (m_window)
        m_window->hide();
    Settings::CCWinOpen.set(false);
}

void CurrentConditionsHost::initGaugesResetMinMax()
{
    // Without a window there is nothing to set yet; launchCC calls this again once it has made
    // one.
    if (m_window)
        m_window->setResetMinMaxAtMidnight(Settings::ResetGaugesMinMaxAtMidnight.get());
}

void CurrentConditionsHost::handleGaugesResetMinMax(bool on)
{
    Settings::ResetGaugesMinMaxAtMidnight.set(on);
}

void CurrentConditionsHost::changeShowSolar(bool show)
{
    for (currentConditionsView* view : {m_view.get(), m_webView.get()}) {
        if (view)
            view->setShowSolar(show);
    }
    // Done after the view has taken the new setting, because the window is fitted to the view.
    if (m_window)
        m_window->fitToView();
    forceRedraw();
}

void CurrentConditionsHost::resetMinMaxGauges()
{
    // Read once before the loop, so both views show the same extremes.
    const MinMaxRecord today = m_controller.getMinMaxTodayConverted();
    for (currentConditionsView* view : {m_view.get(), m_webView.get()}) {
        if (view)
            view->setMinMax(today);
    }
}

void CurrentConditionsHost::updateMinMaxAll()
{
    resetMinMaxGauges();
    // The views are done above in user units; the minute work keeps its extremes unconverted.
    m_controller.minuteWork().updateCurrentMinMax(m_controller.getMinMaxTodayNotConverted());
}

void CurrentConditionsHost::forceRedraw()
{
    for (currentConditionsView* view : {m_view.get(), m_webView.get()}) {
        if (view)
            view->force_redraw();
    }
}

void CurrentConditionsHost::updateData(const WeatherSample& sample, const StationLinkCounters& link)
{
    // Queued even when the caller is already on this thread, so the caller never waits for
    // drawing. The lambda copies the sample and counters, as the references may be gone when it
    // runs. With this object as the context, Qt drops calls still pending when the host is
    // destroyed.
    QMetaObject::invokeMethod(this, [this, sample, link] { takeSample(sample, link); }, Qt::QueuedConnection);
}

void CurrentConditionsHost::takeSample(const WeatherSample& sample, const StationLinkCounters& link)
{
    // The window copy first, then the web copy.
    for (currentConditionsView* view : {m_view.get(), m_webView.get()}) {
        // Either view may be missing, for example the web copy until launchCCWeb has run; the
        // sample is then simply not shown there.
        if (view)
            view->takeSample(sample, link);
    }
}
