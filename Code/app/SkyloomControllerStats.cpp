// The controller's statistics window: the window and its worker thread, the
// query sheet, the print dialog and the report PDFs at night.
#include "app/ControllerAnswersAdapter.h"
#include "app/FrameKeeper.h"
#include "app/ControllerSources.h"
#include "app/MinuteWorkAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/SkyloomController.h"

#include "app/SkyloomControllerPrivate.h"
#include "platform/ThreadMessageId.h"
#include "history/BasicGraph.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/WorkerThread.h"
#include "stats/PrintSelectionDialog.h"
#include "stats/QueryDialog.h"
#include "stats/StatsManager.h"
#include "stats/StatsPrinting.h"
#include "stats/StatsReportWorker.h"
#include "app/StatsService.h"
#include "stats/StatsWindow.h"
#include "store/SkyloomDataManager.h"

#include <QPointer>
#include <QPrinter>

#include <cmath>

// The controller as the statistics window's host: the statistics worker, the
// query sheet, the report printing and the user log.
class StatsWindowHostAdapter final : public StatsWindowHost
{
public:
    explicit StatsWindowHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    // Queues the request for the statistics worker and names the main thread's port as the place
    // for the reply. The result tells whether the request was sent, not whether a text came back.
    bool requestStatsString(int type) override
    {
        // The type is an offset added to kStatsRequest, so it must stay between 0 and
        // kStatsRequestLast - kStatsRequest, both included. A value outside would turn into the id
        // of some other message.
        if (type < 0 || type > kStatsRequestLast - kStatsRequest)
            return false;
        return m_controller.workerPort(WorkerRole::StatsManager)
            .send(kStatsRequest + type, {}, m_controller.getMainThreadPort());
    }
    void query(QWidget* parent) override
    {
        // The pointer is null before installStatsWindows() has run or once the sheet is destroyed;
        // the request is then dropped.
        if (QueryDialog* q = m_controller.getQueryDialog())
            q->doQuery(parent);
    }
    void printDailyReport() override { m_controller.printDailyReport(); }
    void printMonthlyReport() override { m_controller.printMonthlyReport(); }
    void log(const QString& text) override { m_controller.do_log_entry(text); }

private:
    SkyloomController& m_controller;
};

namespace {

// The clock counts seconds as a double, while Qt wants whole milliseconds. Rounding keeps the
// nearest one: 1.9996 s gives 1999.6 and so 2000 ms, where a plain cast would give 1999.
QDateTime nowDate() { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(Clock::current().now() * 1000.0))); }

} // namespace

// The controller as the query sheet's host: the store's dates and the
// statistics manager's answers.
class QueryDialogHostAdapter final : public QueryDialogHost
{
public:
    explicit QueryDialogHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    // The store is looked up at each call and not kept, because start() makes the query sheet
    // before makeSampleStore() and a safe-mode start returns without a store. An invalid date
    // stands for "no store".
    QDateTime dateFromIndex(int64_t index) const override
    {
        SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
        return store ? store->getDateFromIndex(index) : QDateTime();
    }
    int64_t indexFromDate(const QDateTime& date) const override
    {
        SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
        return store ? store->getIndexFromDate(date) : 0;
    }
    // Runs the query directly on the calling thread and returns the finished text, unlike
    // requestStatsString(), which goes through the worker's port. The statistics service must
    // exist by then.
    QString answer(const StatsQuery& query) const override
    {
        StatsManager& manager = m_controller.statsService()->getStatsManager();
        return manager.convertReplyToString(manager.handleQuery(query));
    }

private:
    SkyloomController& m_controller;
};

// The controller as the print dialog's host: the history graphs' data and
// the statistics manager's reports.
class PrintSelectionHostAdapter final : public PrintSelectionHost
{
public:
    explicit PrintSelectionHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    void prepareGraph(BasicGraph& graph, int dataSelector) override
    {
        initHistoryGraph(graph, &m_controller, dataSelector, -1);
    }
    void printDailyReport(QPrinter& printer) override
    {
        m_controller.statsService()->getStatsManager().printDailyReport(printer);
    }
    void printMonthlyReport(QPrinter& printer) override
    {
        m_controller.statsService()->getStatsManager().printMonthlyReport(printer, nowDate());
    }

private:
    SkyloomController& m_controller;
};

// Holds the three host adapters by value and the windows that refer to them by QPointer. A window
// destroyed elsewhere reads as null here, so the launch methods can make a new one and the
// destructor does not delete it twice.
struct StatsWindowsState
{
    explicit StatsWindowsState(SkyloomController& controller)
        : windowHost(controller), queryHost(controller), printHost(controller)
    {
    }
    // The body of a destructor runs before the members are destroyed, so the windows go while
    // their hosts still exist. Deleting a null pointer does nothing, which covers windows that
    // were not made.
    ~StatsWindowsState()
    {
        delete printDialog.data();
        delete query.data();
        delete window.data();
    }
    // They outlive the window and the dialogs.
    StatsWindowHostAdapter windowHost;
    QueryDialogHostAdapter queryHost;
    PrintSelectionHostAdapter printHost;
    QPointer<StatsWindow> window;
    QPointer<QueryDialog> query;
    QPointer<PrintSelectionDialog> printDialog;
};

// Must run before start() reaches launchQueryDialog(), since the launch methods and
// showPrintDialog() use m_statsWindows without a null check.
void SkyloomController::installStatsWindows()
{
    m_statsWindows = std::make_shared<StatsWindowsState>(*this);
    // A factory registered earlier for this role stays in place.
    if (!hasWorkerFactory(WorkerRole::StatsManager))
        registerWorker(WorkerRole::StatsManager, [](SkyloomController& c) -> std::unique_ptr<Worker> {
            // The service is looked up when the factory is called, not when it is registered, so
            // it may be created in between. Without it there is no worker.
            if (!c.statsService())
                return nullptr;
            return std::make_unique<StatsReportWorker>(c.statsService()->getStatsManager());
        });
}

// Makes the window without showing it, and does nothing while one exists. continueBoot() calls
// this before launchStatsManagerThread(), so the window is there to receive the worker's ready
// message.
void StartUpStepsAdapter::launchStats()
{
    if (!m_c.m_statsWindows->window) {
        m_c.m_statsWindows->window = new StatsWindow(m_c.m_statsWindows->windowHost);
        m_c.frameKeeper().keep(m_c.m_statsWindows->window, Settings::StatsWindowFrame);
    }
}

// A text that arrives after the window is gone is discarded.
void PortTargetsAdapter::displayStatsString(const QByteArray& rtf)
{
    if (m_c.m_statsWindows->window)
        m_c.m_statsWindows->window->displayStatsString(rtf);
}

void PortTargetsAdapter::statsThreadReady()
{
    if (m_c.m_statsWindows->window)
        m_c.m_statsWindows->window->workerReady();
}

void StartUpStepsAdapter::launchQueryDialog()
{
    if (m_c.m_statsWindows->query)
        return;
    m_c.m_statsWindows->query = new QueryDialog(m_c.m_statsWindows->queryHost);
}

void MinuteWorkAdapter::saveDailyRecordAsPDF()
{
    m_c.statsService()->getStatsManager().saveDailyRecordAsPDF();
}

void MinuteWorkAdapter::saveMonthlyRecordAsPDF()
{
    m_c.statsService()->getStatsManager().saveMonthlyRecordAsPDF();
}

QString ControllerAnswersAdapter::dailyRecordsAttachmentPath()
{
    return m_c.statsService()->getStatsManager().getDailyRecordsAttachmentPath();
}

QString ControllerAnswersAdapter::monthlyRecordsAttachmentPath()
{
    return m_c.statsService()->getStatsManager().getMonthlyRecordsAttachmentPath();
}

// Null both before installStatsWindows() and while no window exists, so callers have to test the
// result.
StatsWindow* SkyloomController::statsWindow() const { return m_statsWindows ? m_statsWindows->window.data() : nullptr; }

QueryDialog* SkyloomController::getQueryDialog() const
{
    return m_statsWindows ? m_statsWindows->query.data() : nullptr;
}

PrintSelectionDialog* SkyloomController::printSelectionDialog() const
{
    return m_statsWindows ? m_statsWindows->printDialog.data() : nullptr;
}

void SkyloomController::showStatsWindow()
{
    m_startUpSteps->launchStats();
    // Recorded as open so that reopenWindowIfOpen() brings the window back at the next start.
    Settings::StatsWinOpen.setStored(QStringLiteral("YES"));
    if (StatsWindow* w = statsWindow()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

// Unlike the statistics window and the query sheet, this dialog is not made during start-up but on
// first use, and is then reused.
void SkyloomController::showPrintDialog()
{
    if (!m_statsWindows->printDialog) {
        // Created without a parent, so StatsWindowsState has to delete it.
        auto* dialog = new PrintSelectionDialog;
        dialog->setMyController(&m_statsWindows->printHost);
        m_statsWindows->printDialog = dialog;
    }
    m_statsWindows->printDialog->show();
    m_statsWindows->printDialog->raise();
}

// Prints on the shared printer once choosePrinter() returns true; otherwise nothing is printed.
// The print dialog takes the other route, through PrintSelectionHostAdapter, and passes its own
// printer.
void SkyloomController::printDailyReport()
{
    if (StatsPrinting::choosePrinter(statsWindow()))
        statsService()->getStatsManager().printDailyReport(StatsPrinting::sharedPrinter());
}

void SkyloomController::printMonthlyReport()
{
    if (StatsPrinting::choosePrinter(statsWindow()))
        statsService()->getStatsManager().printMonthlyReport(StatsPrinting::sharedPrinter(), nowDate());
}
