#include "app/StatsHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsListWindows.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "synthetic/SyntheticChannelManager.h"

std::shared_ptr<const StatsManagerThread> StatsHostAdapter::cache() const
{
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
    return s ? s->getChannelUnitsType(kChannelSynthetic1 + n) : 1;
}

double StatsHostAdapter::rainEdits(double mm, const QDateTime& start, const QDateTime& end) const
{
    return m_rain.updateRainWithEdits(mm, start, end);
}

double StatsHostAdapter::snowEdits(double mm, const QDateTime& start, const QDateTime& end) const
{
    return m_snow.updateSnowWithEdits(mm, start, end);
}

void StatsHostAdapter::userLog(const QString& text) const { m_controller.do_log_entry(text); }

double StatsHostAdapter::stationDailyRainMm() const
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return 0.0;
    // The report's fixed numeric row has no missing form.
    return host->immediateSample().dailyRain_mm.value_or(0.0);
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
