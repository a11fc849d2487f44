// The controller's side of the CSV export, the daily export and the data
// browser: their host (the store, the station's channels, the pause of the
// weather processes and the refreshes after an edit), the windows behind the
// menu items, and the export periods for the plug-in host.
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"

#include "datatools/DataExport.h"
#include "datatools/DataViewer.h"
#include "datatools/ExportPeriods.h"
#include "datatools/ScheduledExport.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"

struct DataToolsState
{
    DataToolsHost host;
    std::unique_ptr<ScheduledExport> scheduled;
    std::unique_ptr<DataExport> exportWindow;
    std::unique_ptr<DataViewer> viewer;
};

QWidget* SkyloomController::dataExportWindow() const { return m_dataTools ? m_dataTools->exportWindow.get() : nullptr; }

QWidget* SkyloomController::dataViewerWindow() const { return m_dataTools ? m_dataTools->viewer.get() : nullptr; }

void SkyloomController::installDataToolsHooks()
{
    m_dataTools = std::make_shared<DataToolsState>();
    DataToolsState* state = m_dataTools.get();
    SkyloomHooks& h = m_hooks;

    DataToolsHost& host = state->host;
    host.store = [this] { return SLDataManager1.get(); };
    host.columns = [this] {
        StationPlugInManager* s = m_stationHost.get();
        if (!s)
            return QList<ExportFormat::Column>();
        return ExportFormat::columns([s](int ct) { return s->channelExists(ChannelType(ct)); },
                                     [s](int ct) { return s->getChannelName(s->findChannelOfType(ChannelType(ct))); });
    };
    host.showDataExport = [this] { runHook(m_hooks.showDataExport); };
    host.stopAll = [this](bool log) { stopAll(log); };
    host.runAll = [this](bool log) { runAll(log); };
    host.updateStats = [this] { updateStats(); };
    host.statsThreadUpdate = [this] { runHook(m_hooks.updateStatsCache); };
    host.forceRedraw = [this](bool stats, bool gauges) { force_redraw(stats, gauges); };
    host.hardwareCode = [this]() -> qint64 { return m_stationHost ? m_stationHost->getWDHardwareCode() : 0; };

    auto scheduled = [state] {
        if (!state->scheduled) {
            state->scheduled = std::make_unique<ScheduledExport>(state->host);
            state->scheduled->start();
        }
        return state->scheduled.get();
    };
    h.manageScheduledExport = [scheduled] { scheduled()->manageScheduledExport(); };
    h.showDataExport = [state, scheduled] {
        if (!state->exportWindow) {
            state->exportWindow = std::make_unique<DataExport>(state->host);
            state->exportWindow->setScheduledCheck([scheduled] { scheduled()->manageScheduledExport(); });
            // The check the window runs when it loads.
            scheduled()->manageScheduledExport();
        }
        state->exportWindow->show();
        state->exportWindow->raise();
        state->exportWindow->activateWindow();
    };
    h.launchDataViewer = [this, state] {
        if (!state->viewer) {
            state->viewer = std::make_unique<DataViewer>(state->host);
            frameKeeper().keep(state->viewer.get(), QStringLiteral("DataBrowserFrame"));
        }
    };
    h.showDataViewer = [this, state] {
        runHook(m_hooks.launchDataViewer);
        state->viewer->show();
        state->viewer->forceUpdate();
        state->viewer->raise();
        state->viewer->activateWindow();
    };
    h.enableDataBrowser = [state](bool enable) {
        if (state->viewer)
            enable ? state->viewer->enable() : state->viewer->disable();
    };
    h.forceDataEditorRedraw = [state] {
        if (state->viewer)
            state->viewer->forceUpdate();
    };
    h.plugInWeather.populateQueryTimes = [this](const QString& period, qint64* older, qint64* newer) {
        SkyloomDataManager* store = SLDataManager1.get();
        ExportPeriods::Range r;
        if (!store || !ExportPeriods::populateQueryTimes(period, *store, &r))
            return false;
        if (older)
            *older = r.older;
        if (newer)
            *newer = r.newer;
        return true;
    };
}
