// The controller's climate reports: the manager and its window, the worker
// that builds the reports and rewrites the report files, and the calls that
// rebuild and rewrite them after each sample.
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"
#include "app/NOAAHostAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"

#include "platform/ThreadMessageId.h"
#include "platform/Settings.h"
#include "platform/WorkerThread.h"
#include "stats/NOAACalcThread.h"
#include "stats/NOAAManager.h"
#include "stats/NOAAWindow.h"
#include "stats/StatsManager.h"
#include "app/StatsService.h"

#include <QMetaObject>

NOAAManager* SkyloomController::getNOAAManager()
{
    if (!m_noaa)
        m_noaa = std::make_shared<NOAAManager>();
    // The store exists from the first stage of start-up on; a manager made
    // before it (a web tag asked early) takes it in when it is there.
    if (!m_noaa->context().stats || (!m_noaa->context().store && get_SLdatamanager(0))) {
        NOAAContext c;
        c.store = get_SLdatamanager(0);
        c.stats = m_stats ? &m_stats->getStatsManager() : nullptr;
        if (!m_noaaHost)
            m_noaaHost = std::make_unique<NOAAHostAdapter>(*this);
        c.host = m_noaaHost.get();
        m_noaa->initialise(std::move(c));
    }
    return m_noaa.get();
}

void SkyloomController::showNOAAWindow()
{
    getNOAAManager();
    Settings::NOAAWinOpen.setStored(QStringLiteral("YES"));
    if (!m_noaaWindow) {
        m_noaaWindow = std::make_shared<NOAAWindow>(m_noaa);
        frameKeeper().keep(m_noaaWindow.get(), Settings::NOAAWindowFrame);
    }
    m_noaaWindow->show();
    m_noaaWindow->raise();
    m_noaaWindow->activateWindow();
    m_noaaWindow->doStats();
}

void SkyloomController::installNOAA()
{
    registerWorker(WorkerRole::NOAACalc, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        getNOAAManager();
        auto worker = std::make_unique<NOAACalcThread>();
        worker->setup(m_noaa);
        return worker;
    });
}

void StartUpStepsAdapter::launchNOAA()
{
    m_c.getNOAAManager();
}

void PortTargetsAdapter::displayNOAAString(const QByteArray& text)
{
    if (m_c.m_noaaWindow)
        m_c.m_noaaWindow->displayResultString(text);
}

void SkyloomController::shutDownNOAA()
{
    m_noaaWindow.reset();  // waits for a running Save All
    if (const std::shared_ptr<WorkerThread> thread = slotThread(WorkerRole::NOAACalc))
        thread->quitAndJoin();  // a report being built is finished first
}
