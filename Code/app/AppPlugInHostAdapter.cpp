/*
 * Answers the plug-in host's questions by passing them on to the controller, its store, its
 * statistics and the STAT$ evaluator. The store and the evaluator are taken once in the
 * constructor, while the statistics are looked up at each call. Where a part is absent, the answer
 * is the base class's default, an empty optional or false, so a caller has to be ready for those.
 */
#include "app/AppPlugInHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/StatsService.h"
#include "datatools/ExportPeriods.h"
#include "plugins/AppPlugInToolMenu.h"
#include "publishing/StatQuery.h"
#include "stats/StatsManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/UnitsLabels.h"

// The store is held as a plain pointer and stays the controller's; it may be null, which the value
// methods test. The evaluator is shared, so it lives at least as long as this adapter. It is used
// without a null test and so has to exist by now.
AppPlugInHostAdapter::AppPlugInHostAdapter(SkyloomController& controller)
    : m_c(controller), m_store(controller.SLDataManager1.get()), m_queries(controller.statQueries())
{
}

void AppPlugInHostAdapter::logEntry(const QString& text)
{
    m_c.do_log_entry(text);
}

bool AppPlugInHostAdapter::shuttingDown()
{
    return m_c.shuttingDown();
}

QString AppPlugInHostAdapter::scriptedConditions()
{
    return m_c.getASCurrentConditions();
}

QString AppPlugInHostAdapter::currentTimeAsString()
{
    return m_c.getCurrentTimeAsString();
}

QString AppPlugInHostAdapter::currentDateAsString()
{
    return m_c.getCurrentDateAsString();
}

void AppPlugInHostAdapter::ftpThis(const QString& path, int kind)
{
    m_c.m_portTargets->ftpThis(path, kind);
}

void AppPlugInHostAdapter::quitLiveVideo()
{
    m_c.m_portTargets->quitLiveVideo();
}

void AppPlugInHostAdapter::terminate()
{
    m_c.terminate();
}

void AppPlugInHostAdapter::addToolToMenu(const QString& title)
{
    // Without a Tools menu the title is dropped; it is not kept for later.
    if (m_c.m_toolMenu)
        m_c.m_toolMenu->addToolToMenu(title);
}

bool AppPlugInHostAdapter::addToCommsToolList(const QString& name, const QImage& image)
{
    m_c.m_portTargets->addToCommsToolList(name, image);
    // The answer is true in each case, as the call before it gives no result to pass on.
    return true;
}

QString AppPlugInHostAdapter::getUnitsString(int selector)
{
    return UnitsLabels::getUnitsString(selector);
}

std::optional<QString> AppPlugInHostAdapter::directionAsCompass(double degrees, int units)
{
    return SkyloomDataManager::getDirectionAsCompass(degrees, units);
}

double AppPlugInHostAdapter::hourChangeConverted(int selector)
{
    // The qualified call runs the base class's own version, not this override again, and so
    // supplies the default when there is no store.
    return m_store ? m_store->getHourDelta(selector) : AppPlugInHostContext::hourChangeConverted(selector);
}

std::optional<double> AppPlugInHostAdapter::windDirectionHourAgo()
{
    const double then = m_store ? m_store->getWindDirection1HourAgoConverted() : SkyloomDataManager::kNoValue;
    // The store marks a missing direction with a special number; it becomes an empty optional
    // here, so that no caller takes it for a bearing.
    return then == SkyloomDataManager::kNoValue ? std::nullopt : std::optional<double>(then);
}

double AppPlugInHostAdapter::sampleValueMinutesAgo(SampleField field, int member, qint64 minutes)
{
    if (!m_store)
        return AppPlugInHostContext::sampleValueMinutesAgo(field, member, minutes);
    return sampleFieldValue(m_store->getSampleInPastMinutes(minutes), field, member);
}

double AppPlugInHostAdapter::cloudBaseAtIndex(qint64 index)
{
    return m_store ? m_store->getCloudBaseAtIndex(index) : AppPlugInHostContext::cloudBaseAtIndex(index);
}

double AppPlugInHostAdapter::heatIndexAtIndexInC(qint64 index)
{
    return m_store ? m_store->getHeatIndexAtIndexInC(index) : AppPlugInHostContext::heatIndexAtIndexInC(index);
}

std::optional<PlugInWeatherContext::StatsAnswer> AppPlugInHostAdapter::handleQuery(int queryType, qint64 selector,
                                                                                   qint64 olderIndex,
                                                                                   qint64 newerIndex)
{
    // No statistics gives an empty answer, which a plug-in can tell from a real result.
    if (!m_c.m_stats)
        return std::nullopt;
    return StatsService::answerPlugInQuery(m_c.m_stats->getStatsManager(), queryType, selector, olderIndex,
                                           newerIndex);
}

std::optional<qint64> AppPlugInHostAdapter::monthlyStartIndex()
{
    if (!m_c.m_stats)
        return std::nullopt;
    return qint64(m_c.m_stats->getStatsManager().getMonthlyStartIndex());
}

bool AppPlugInHostAdapter::populateQueryTimes(const QString& period, qint64* olderIndex, qint64* newerIndex)
{
    // This reads the controller's pointer at the time of the call, not the one kept in m_store.
    SkyloomDataManager* store = m_c.SLDataManager1.get();
    ExportPeriods::Range r;
    if (!store || !ExportPeriods::populateQueryTimes(period, *store, &r))
        return false;
    // Either pointer may be null when the caller wants one end only. On failure neither is
    // written.
    if (olderIndex)
        *olderIndex = r.older;
    if (newerIndex)
        *newerIndex = r.newer;
    return true;
}

QString AppPlugInHostAdapter::getQueryResult(const QString& query)
{
    return m_queries->getQueryResult(query);
}

bool AppPlugInHostAdapter::hasFirstSampleBeenTaken()
{
    return m_c.hasFirstSampleBeenTaken();
}
