// The controller's side of the CSV export, the daily export and the data
// browser: their host (the store, the station's channels, the pause of the
// weather processes and the refreshes after an edit), the windows behind the
// menu items, and the export periods for the plug-in host.
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"
#include "app/MenuWindowsAdapter.h"
#include "app/MinuteWorkAdapter.h"
#include "app/StartUpStepsAdapter.h"

#include "datatools/DataExport.h"
#include "datatools/DataViewer.h"
#include "datatools/ScheduledExport.h"
#include "platform/Settings.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"

namespace {

// The data tools' store, columns, export window, pause and refreshes.
class DataToolsHostAdapter final : public DataToolsHost
{
public:
    DataToolsHostAdapter(SkyloomController& c, DataToolsState& state) : m_c(c), m_state(state) {}
    SkyloomDataManager* store() override { return m_c.get_SLdatamanager(0); }
    QList<ExportFormat::Column> columns() override
    {
        // Without a station plug-in manager there are no channels to offer, so the column list
        // comes back empty.
        StationPlugInManager* s = m_c.getStationPlugInManager();
        if (!s)
            return QList<ExportFormat::Column>();
        // The first callback tells whether the station has a channel of a type: findChannelOfType
        // gives an index, and a negative one means no such channel. The second passes that index
        // on unchecked, so it counts on being asked only about types the first one accepted.
        return ExportFormat::columns([s](int ct) { return s->findChannelOfType(ChannelType(ct)) >= 0; },
                                     [s](int ct) { return s->getChannelName(s->findChannelOfType(ChannelType(ct))); });
    }
    void showDataExport() override { m_c.menuWindows().showDataExport(); }
    void manageScheduledExport() override;
    void stopAll(bool log) override { m_c.stopAll(log); }
    void runAll(bool log) override { m_c.runAll(log); }
    void updateStats() override { m_c.updateStats(); }
    void statsThreadUpdate() override { m_c.minuteWork().updateStatsCache(); }
    void forceRedraw(bool stats, bool gauges) override { m_c.force_redraw(stats, gauges); }
    qint64 hardwareCode() override
    {
        StationPlugInManager* s = m_c.getStationPlugInManager();
        // 0 stands for no station plug-in manager.
        return s ? s->getWDHardwareCode() : 0;
    }

    // The daily export, started when first asked for.
    ScheduledExport& scheduled();

private:
    SkyloomController& m_c;
    DataToolsState& m_state;
};

} // namespace

// What the data tools share, owned by the controller. The host comes first because the export, the
// window and the viewer are built on a reference to it: members are destroyed in reverse order, so
// the host goes last.
struct DataToolsState
{
    // The host gets this state before the other members exist. That works because its constructor
    // only binds the reference and reads nothing through it.
    explicit DataToolsState(SkyloomController& c) : host(c, *this) {}
    DataToolsHostAdapter host;
    std::unique_ptr<ScheduledExport> scheduled;
    std::unique_ptr<DataExport> exportWindow;
    std::unique_ptr<DataViewer> viewer;
};

namespace {

// Makes and starts the daily export on the first call and hands back the same one afterwards. It
// is stored before start() runs, so a call back into this method from there finds it and does not
// make a second. The body stands below DataToolsState because it needs the complete struct.
ScheduledExport& DataToolsHostAdapter::scheduled()
{
    if (!m_state.scheduled) {
        m_state.scheduled = std::make_unique<ScheduledExport>(*this);
        m_state.scheduled->start();
    }
    return *m_state.scheduled;
}

void DataToolsHostAdapter::manageScheduledExport() { scheduled().manageScheduledExport(); }

} // namespace

// Null until the window is first opened, and also before installDataTools() has run.
QWidget* SkyloomController::dataExportWindow() const { return m_dataTools ? m_dataTools->exportWindow.get() : nullptr; }

QWidget* SkyloomController::dataViewerWindow() const { return m_dataTools ? m_dataTools->viewer.get() : nullptr; }

void MenuWindowsAdapter::showDataExport()
{
    // Needs installDataTools() to have run, since the state is used without a check.
    DataToolsState* state = m_c.m_dataTools.get();
    // The window runs the daily export's check when it loads.
    if (!state->exportWindow) {
        state->exportWindow = std::make_unique<DataExport>(state->host);
        // Registered with the frame keeper once, when the window is made; later calls only show it
        // again.
        m_c.frameKeeper().keep(state->exportWindow.get(), Settings::DataExportFrame);
    }
    state->exportWindow->show();
    state->exportWindow->raise();
    state->exportWindow->activateWindow();
}

void MenuWindowsAdapter::showDataViewer()
{
    DataToolsState* state = m_c.m_dataTools.get();
    // Makes the viewer if start-up has not done so, which is why it can be used unchecked below.
    m_c.m_startUpSteps->launchDataViewer();
    state->viewer->show();
    state->viewer->forceUpdate();
    state->viewer->raise();
    state->viewer->activateWindow();
}

void SkyloomController::installDataTools()
{
    // Must come before the menu, minute and start-up calls that reach into m_dataTools. A second
    // call would replace the state and let go of the old windows.
    m_dataTools = std::make_shared<DataToolsState>(*this);
}

void MinuteWorkAdapter::manageScheduledExport()
{
    // The first call also creates and starts the daily export, through scheduled().
    m_c.m_dataTools->host.manageScheduledExport();
}

void StartUpStepsAdapter::launchDataViewer()
{
    DataToolsState* state = m_c.m_dataTools.get();
    if (!state->viewer) {
        state->viewer = std::make_unique<DataViewer>(state->host);
        m_c.frameKeeper().keep(state->viewer.get(), Settings::DataBrowserFrame);
    }
}

void StartUpStepsAdapter::enableDataBrowser(bool enable)
{
    // With no viewer yet the call does nothing, and the wish is not remembered for a viewer made
    // later.
    if (DataToolsState* state = m_c.m_dataTools.get(); state->viewer)
        enable ? state->viewer->enable() : state->viewer->disable();
}

void MinuteWorkAdapter::forceDataEditorRedraw()
{
    if (DataToolsState* state = m_c.m_dataTools.get(); state->viewer)
        state->viewer->forceUpdate();
}
