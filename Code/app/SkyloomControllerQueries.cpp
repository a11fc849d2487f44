// The controller's statistics queries and weather journal: one STAT$
// evaluator for the web pages, the plug-ins and the text windows, the period
// tags' store look-ups, and the journal with its window, autosave and HTML.
#include "app/SkyloomController.h"

#include "app/SkyloomControllerPrivate.h"
#include "app/ControllerAnswersAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"
#include "app/FrameKeeper.h"
#include "app/StatsService.h"
#include "app/TimeBaseManager.h"
#include "app/WebPagesHostAdapter.h"
#include "publishing/Journal.h"
#include "publishing/JournalWindow.h"
#include "platform/Settings.h"
#include "publishing/StatQuery.h"
#include "store/SkyloomDataManager.h"

namespace {

// The journal window's entries scroll the history graphs to their day.
class JournalDates final : public JournalWindowHost
{
public:
    explicit JournalDates(SkyloomController& c) : m_controller(c) {}
    void viewDate(const QString& entryTime) const override { m_controller.viewDate(entryTime); }

private:
    SkyloomController& m_controller;
};

} // namespace

void SkyloomController::installQueries()
{
    // Made here, on the main thread, before any thread can ask.
    statQueries();
}

// The store exists now: the facts editor, then the journal.
void StartUpStepsAdapter::getJournal()
{
    m_c.makeWeatherFactsEditor();
    m_c.getJournal();
}

QString ControllerAnswersAdapter::generateJournalHTML(int location)
{
    const std::shared_ptr<Journal> j = m_c.journalNow();
    return j ? j->generateHTMLForLocation(location) : QString();
}

void TimeBaseTargetsAdapter::autoSaveJournal()
{
    if (const std::shared_ptr<Journal> j = m_c.journalNow())
        j->save();
}

std::shared_ptr<const StatQueryService> SkyloomController::statQueries()
{
    if (m_statQueries)
        return m_statQueries;
    // The controller outlives every caller: the page thread is joined and the
    // plug-ins are stopped before it goes.
    m_statQueries = std::make_shared<StatQueryEvaluator>(std::make_unique<StatQueryHostAdapter>(*this));
    return m_statQueries;
}

std::shared_ptr<Journal> SkyloomController::journalNow() const
{
    QMutexLocker lock(&m_journalLock);
    return m_journal;
}

Journal* SkyloomController::getJournal()
{
    if (!m_journal) {
        SkyloomDataManager* store = get_SLdatamanager(0);
        if (!store)
            return nullptr;
        auto journal = std::make_shared<Journal>(store->getCorePath() + QStringLiteral("/Journal.xml"));
        journal->load();
        QMutexLocker lock(&m_journalLock);
        m_journal = journal;
        TimeBaseManager::sharedInstance().startJournalAutosaveTimer();
    }
    return m_journal.get();
}

void SkyloomController::journal()
{
    if (!getJournal())
        return;
    if (!m_journalWindow) {
        m_journalWindow =
            std::make_shared<JournalWindow>(m_journal, getLocationString(0), std::make_unique<JournalDates>(*this));
        frameKeeper().keep(m_journalWindow.get(), Settings::JournalWindowFrame);
    }
    // Open at quit, it opens again at the next start.
    Settings::JournalWinOpen.setStored(QStringLiteral("YES"));
    m_journalWindow->show();
    m_journalWindow->raise();
    m_journalWindow->activateWindow();
}
