// The controller's statistics queries and weather journal: one STAT$
// evaluator for the web pages, the plug-ins and the text windows, the period
// tags' store look-ups, and the journal with its window, autosave and HTML.
#include "app/SkyloomController.h"

#include "app/SkyloomControllerPrivate.h"
#include "app/StatsService.h"
#include "app/TimeBaseManager.h"
#include "publishing/Journal.h"
#include "publishing/JournalWindow.h"
#include "publishing/StatQuery.h"
#include "publishing/WebPagesHost.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsManager.h"
#include "store/SkyloomDataManager.h"

namespace {

constexpr double kNoSample = 10000000;

// What the period words read from the store of location 1.
template <typename Store>
PeriodStore periodStore(Store store)
{
    PeriodStore p;
    p.indexFromDate = [store](const QDateTime& moment) -> int64_t {
        return store() ? store()->getIndexFromDate(moment) : 0;
    };
    p.oldestIndex = [store]() -> int64_t { return store() ? store()->getOldestIndex() : 0; };
    p.dateOfLastRainRate = [store] { return store() ? store()->getDateOfLastRainRate() : QDateTime(); };
    p.startOfRainStorm = [store] { return store() ? store()->getStartOfRainStorm() : QDateTime(); };
    return p;
}

// The statistics service's answer; none before the service exists.
std::function<std::optional<StatsQueryReply>(const StatsQuery&)> statsAnswer(SkyloomController& c)
{
    return [&c](const StatsQuery& query) -> std::optional<StatsQueryReply> {
        StatsService* stats = c.statsService();
        if (!stats)
            return std::nullopt;
        return stats->getStatsManager().handleQuery(query);
    };
}

} // namespace

void SkyloomController::installQueriesHooks()
{
    // Made here, on the main thread, before any thread can ask.
    m_hooks.plugInWeather.getQueryResult = [queries = statQueries()](const QString& inside) {
        return queries->getQueryResult(inside);
    };
    m_hooks.getJournal = [this, previous = m_hooks.getJournal] {
        if (previous)
            previous();
        getJournal();
    };
    m_hooks.generateJournalHTML = [this](int location) {
        const std::shared_ptr<Journal> j = journalNow();
        return j ? j->generateHTMLForLocation(location) : QString();
    };
    m_hooks.autoSaveJournal = [this] {
        if (const std::shared_ptr<Journal> j = journalNow())
            j->save();
    };
    m_hooks.quitJournal = [this, previous = m_hooks.quitJournal] {
        if (previous)
            previous();
        if (const std::shared_ptr<Journal> j = journalNow())
            j->save();
    };
}

std::shared_ptr<const StatQueryService> SkyloomController::statQueries()
{
    if (m_statQueries)
        return m_statQueries;
    // The controller outlives every caller: the page thread is joined and the
    // plug-ins are stopped before it goes.
    auto store = [this] { return get_SLdatamanager(0); };
    StatQueryHost q;
    q.getRealTimeDataConverted = [this](int selector) {
        return m_stationHost ? m_stationHost->getRealTimeDataConverted(selector) : 1000000.0;
    };
    q.getDataXHrsAgoConverted = [store](int selector, double hours) {
        SkyloomDataManager* s = store();
        return s ? s->getDataXHrsAgoConverted(selector, hours) : kNoSample;
    };
    q.getHourDelta = [store](int selector) { return store() ? store()->getHourDelta(selector) : kNoSample; };
    q.get24HourDelta = [store](int selector) { return store() ? store()->get24HourDelta(selector) : kNoSample; };
    q.getData24HrsAgoConverted = [store](int selector) {
        return store() ? store()->getData24HrsAgoConverted(selector) : kNoSample;
    };
    q.get_units = [store](int selector) { return store() ? store()->get_units(selector) : 0; };
    q.handleQuery = statsAnswer(*this);
    q.periods = periodStore(store);
    m_statQueries = std::make_shared<StatQueryEvaluator>(std::move(q));
    return m_statQueries;
}

void SkyloomController::fillQueryHost(WebPagesHost& h)
{
    auto store = [this] { return get_SLdatamanager(0); };
    h.queries = statQueries();
    h.periods = periodStore(store);
    h.handleQuery = statsAnswer(*this);
    h.getWindRoseDataFromTo = [store](int sectors, int64_t older, int64_t newer) {
        return store() ? store()->getWindRoseDataFromTo(sectors, older, newer) : QString();
    };
    h.getDomWindDirectionDegrees = [store](int64_t older, int64_t newer) {
        return store() ? store()->getDomWindDirectionDegrees(older, newer) : 0;
    };
    h.journalHTMLCount = [this](int location, int count) -> std::optional<QString> {
        const std::shared_ptr<Journal> j = journalNow();
        if (!j)
            return std::nullopt;
        return j->generateHTMLForLocation(location, count);
    };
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
        m_journalWindow = std::make_shared<JournalWindow>(m_journal, getLocationString(0));
        m_journalWindow->viewDate = [this](const QString& time) { viewDate(time); };
    }
    m_journalWindow->show();
    m_journalWindow->raise();
    m_journalWindow->activateWindow();
}
