/*
 * Answers the upload workers by forwarding each request to the controller or to a part fetched
 * from it. The station host, the store and the statistics service are looked up again on every
 * call and may be null; the worker then gets an empty sample or reply, false, zero, no value or
 * -1.
 */
#include "app/UploadHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "stats/StatsManager.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

WeatherSample UploadHostAdapter::getImmediateSample()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host ? host->immediateSample() : WeatherSample{};
}

bool UploadHostAdapter::getHistoricalSample(WeatherSample* sample, const QDateTime& date)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    const std::optional<WeatherSample> stored = host ? host->historicalSample(date) : std::nullopt;
    // The caller's sample is written only when a stored one was found; on false it keeps its old
    // contents.
    if (stored)
        *sample = *stored;
    return stored.has_value();
}

bool UploadHostAdapter::hasFirstSampleBeenTaken()
{
    return m_controller.hasFirstSampleBeenTaken();
}

bool UploadHostAdapter::isSamplingInProgress()
{
    return m_controller.isSamplingInProgress();
}

bool UploadHostAdapter::getCommsFlag()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    // A missing station host counts as no communication here, whereas
    // WebPagesHostAdapter::commsFresh() answers true in that case.
    return host && host->getCommsFlag();
}

void UploadHostAdapter::checkDataDirectory()
{
    if (SkyloomDataManager* store = m_controller.get_SLdatamanager(0))
        store->check_Skyloom_data_directory();
}

void UploadHostAdapter::report(const UploadReport& r)
{
    m_controller.uploadReported(r);
}

bool UploadHostAdapter::isHistoricalDLInProgress()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host && host->isHistoricalDLInProgress();
}

qint64 UploadHostAdapter::getWDHardwareCode()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host ? qint64(host->getWDHardwareCode()) : qint64(0);
}

std::optional<double> UploadHostAdapter::get24HrRainInches()
{
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    if (!store)
        return std::nullopt;
    // With unit type 0 a total of 50.8 is divided by 25.4 and returned as 2.0 inches; with another
    // type it is passed on unchanged.
    const std::optional<double> rain = store->get24HrRain();
    if (!rain)
        return std::nullopt;
    // The total comes in the user's rain unit.
    return Units::current().precipitation_units_type == 0 ? *rain / 25.4 : *rain;
}

double UploadHostAdapter::pressureDelta3Unconverted()
{
    return m_controller.myPressureDelta3Unconverted();
}

int64_t UploadHostAdapter::startIndexOfToday()
{
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    // Without a store the answer is -1, not 0.
    return store ? store->getStartIndexOfToday() : -1;
}

StatsQueryReply UploadHostAdapter::handleQuery(const StatsQuery& query)
{
    StatsService* stats = m_controller.statsService();
    return stats ? stats->getStatsManager().handleQuery(query) : StatsQueryReply{};
}
