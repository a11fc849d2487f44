/*
 * Gives the statistics code and the user's edit lists their view of the rest of the program
 * through two adapters. StatsHostAdapter supplies the figures a calculation needs: the cache, the
 * corrections from the rain and snow lists, and facts about the station. StatsListsHostAdapter
 * serves the lists themselves and passes their changes on to the statistics service. The managers
 * are fetched anew on each call and may be null, so each method that uses one has its own
 * fallback.
 */
#include "app/StatsHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "plugins/AppPlugInManager.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsListWindows.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SyntheticChannelManager.h"

std::shared_ptr<const StatsManagerThread> StatsHostAdapter::cache() const
{
    // The shared pointer keeps this cache alive for as long as the caller holds it, even if the
    // service moves on to another.
    return m_service.getStatsManagerThread();
}

double StatsHostAdapter::synthValidFrom(int n) const
{
    const SyntheticChannelManager* s = m_controller.getSyntheticChannelsManager();
    return s ? s->getChannelValidFromDate(n) : 0.0;
}

std::optional<int> StatsHostAdapter::synthUnitsType(int n) const
{
    const SyntheticChannelManager* s = m_controller.getSyntheticChannelsManager();
    // Here n counts from zero and is added to the first synthetic channel type, so n = 2 asks for
    // kChannelSynthetic1 + 2, while synthValidFrom passes n as it is. Without a manager the answer
    // is 1, not an empty optional.
    return s ? s->getChannelUnitsType(kChannelSynthetic1 + n) : 1;
}

double StatsHostAdapter::rainEdits(double mm, const QDateTime& start, const QDateTime& end) const
{
    // The list is held by reference, so an edit made by the user counts from the next call on.
    return m_rain.updateRainWithEdits(mm, start, end);
}

double StatsHostAdapter::snowEdits(double mm, const QDateTime& start, const QDateTime& end) const
{
    return m_snow.updateSnowWithEdits(mm, start, end);
}

void StatsHostAdapter::userLog(const QString& text) const { m_controller.do_log_entry(text); }

std::optional<double> StatsHostAdapter::stationDailyRainMm() const
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    // Empty means there is no station host, so that a dry day's 0 mm stays distinct from it.
    if (!host)
        return std::nullopt;
    return host->immediateSample().dailyRain_mm;
}

bool StatsHostAdapter::solarShown() const
{
    // Solar radiation is shown when the station has the channel, unless it is
    // the station kind that reports one without a sensor.
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host && host->channelExists(ChannelType(kSolarChannelType)) &&
           host->getWDHardwareCode() != kStationWithoutSolarCode;
}

bool StatsHostAdapter::channelExists(int channelType) const
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host && host->channelExists(ChannelType(channelType));
}

qint64 StatsHostAdapter::stationTypeCode() const
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host ? host->getWDHardwareCode() : 0;
}

// ------------------------------------------------------------------ the lists

void StatsListsHostAdapter::userLog(const QString& text) { m_controller.do_log_entry(text); }

void StatsListsHostAdapter::listsChanged() { m_service.updateRainEdits(); }

int StatsListsHostAdapter::channelType(qint64 channel) const
{
    const AppPlugInManager* plugIns = m_controller.getAppPlugInManager();
    // Checked before the lookup: with 10 channels, 0 to 9 pass, while -1 and 10 give -1.
    if (!plugIns || channel < 0 || channel >= plugIns->channels().getNumberOfChannels())
        return -1;
    return plugIns->channels().getChannelType(channel);
}

std::optional<double> StatsListsHostAdapter::dayRain(const QDateTime& day) const
{
    // The local copy keeps one cache for both calls below, so the index is used on the same cache
    // that worked it out.
    const auto cache = m_service.getStatsManagerThread();
    return cache ? cache->dayTotalIfRead(StatsManagerThread::Total::Rain, cache->indexOfDate(day)) : std::nullopt;
}

QDateTime StatsListsHostAdapter::oldestDate() const
{
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    if (!store)
        return QDateTime();
    const auto cache = m_service.getStatsManagerThread();
    // The store supplies the oldest index; the cache turns it into a date when there is one,
    // otherwise the store does.
    return cache ? cache->dateOfIndex(store->getOldestIndex()) : store->getDateFromIndex(store->getOldestIndex());
}

const ChannelInterface* StatsListsHostAdapter::channels() const
{
    const AppPlugInManager* plugIns = m_controller.getAppPlugInManager();
    // Points into the plug-in manager's own object, so the caller must not delete it or keep it
    // longer than the manager lives.
    return plugIns ? &plugIns->channels() : nullptr;
}
