/*
 * Passes what the history views ask on to the controller and to the store, statistics service and
 * station host reached through it. The adapters keep nothing but the controller reference and
 * fetch those objects anew in each call, so one that is absent at first is picked up once it
 * exists. Several methods answer an absent object with 0, false or an invalid date. Indexes count
 * minutes back from the newest one, which is 0. Only dailyStats() does work of its own: it joins
 * the statistics' record with the store's wind run.
 */
#include "app/HistoryAdapters.h"

#include "app/ControllerSources.h"
#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "history/BasicGraph.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsManager.h"
#include "store/SkyloomDataManager.h"

#include <cmath>
#include <limits>

SkyloomDataManager* KeyViewSourceAdapter::store() const
{
    return c.get_SLdatamanager();
}

int64_t KeyViewSourceAdapter::scrollIndex() const
{
    return c.getGraphScollIndex();
}

bool KeyViewSourceAdapter::dailyStats(int64_t index, DailyStatsRecord* stats) const
{
    // The day as it stood at the index's minute: its hours up to that minute.
    StatsService* service = c.statsService();
    if (!service)
        return false;
    const StatsManager& manager = service->getStatsManager();
    // Both calls fill the same record, the second narrowing the day to the hours up to the index;
    // it is skipped when the first fails.
    if (!manager.getDailyStatsAtIndexConverted(index, stats) || !manager.getDailyStatsUpToIndexConverted(index, stats))
        return false;
    // The day's wind run is the store's, as the dials show it: today's from
    // its first minute to the newest one, a past minute's from its day's
    // 00:00 to that minute. None leaves the statistics' figure.
    SkyloomDataManager* store = c.get_SLdatamanager();
    if (!store)
        return true;
    // NaN stands for "no run read" until a branch below sets a figure; the isfinite() test then
    // keeps it out of the record.
    double run = std::numeric_limits<double>::quiet_NaN();
    if (c.getGraphScollIndex() == 0) {
        run = store->getDailyWindRun();
    } else {
        // Only the clock fields are cleared, so the date stays that of the index and
        // indexOfParts() gives the same day's first minute.
        LocalTime::Parts midnight = store->partsOfIndex(index);
        midnight.hour = midnight.minute = midnight.second = 0;
        const int64_t start = store->indexOfParts(midnight);
        // Older minutes have larger indexes, so start is the larger number, and the + 1 counts
        // both end minutes. For index 30 at 10:15, midnight is 615 minutes earlier: start is 645
        // and the period (645 - 30 + 1) / 60, about 10.27 hours.
        if (const std::optional<double> r = store->getWindRunOverPeriodIfRead(double(start - index + 1) / 60.0, index))
            run = *r;
    }
    if (std::isfinite(run))
        stats->items[StatsItem::kWindRun].max = float(run);
    return true;
}

double KeyViewSourceAdapter::precipitationDaily() const
{
    return c.PrecipitationDaily();
}

double KeyViewSourceAdapter::precipitationDelta1() const
{
    return c.PrecipitationDelta1();
}

QString KeyViewSourceAdapter::currentConditions(int location) const
{
    return c.get_current_str(location);
}

QString KeyViewSourceAdapter::shortForecast() const
{
    return c.getCurrentShortForecast();
}

bool KeyViewSourceAdapter::channelExists(int channelType) const
{
    return c.channelExists(channelType);
}

int64_t KeyViewSourceAdapter::hardwareCode() const
{
    StationPlugInManager* host = c.getStationPlugInManager();
    return host ? int64_t(host->getWDHardwareCode()) : int64_t(0);
}

int64_t GraphControlHostAdapter::oldestIndex() const
{
    return c.getOldestindex();
}

std::optional<int64_t> GraphControlHostAdapter::firstHeldIndex() const
{
    SkyloomDataManager* store = c.get_SLdatamanager();
    // The store is asked only once the oldest index is above 0; before that the answer is the
    // value 0, not an empty optional.
    return c.getOldestindex() > 0 && store ? store->firstHeldIndex() : int64_t(0);
}

QDateTime GraphControlHostAdapter::lastSampleDate() const
{
    SkyloomDataManager* store = c.get_SLdatamanager();
    return store ? store->get_date_of_last_sample() : QDateTime();
}

QDateTime GraphControlHostAdapter::dateOfIndex(int64_t index) const
{
    SkyloomDataManager* store = c.get_SLdatamanager();
    // Without a valid last sample date the index is not looked up, and the caller gets an invalid
    // QDateTime to test for.
    return store && store->get_date_of_last_sample().isValid() ? store->getDateFromIndex(index) : QDateTime();
}

std::optional<int64_t> GraphControlHostAdapter::indexFromDate(const QDateTime& date) const
{
    SkyloomDataManager* store = c.get_SLdatamanager();
    return store ? store->getIndexFromDate(date) : int64_t(0);
}

void GraphControlHostAdapter::changeBackButtonsStatus(bool enabled)
{
    c.changeBackButtonsStatus(enabled);
}

void GraphControlHostAdapter::changeFwdButtonsStatus(bool enabled)
{
    c.changeFwdButtonsStatus(enabled);
}

void GraphControlHostAdapter::updateDateOfLastSample()
{
    c.updateDateOfLastSample();
}

void GraphViewsAdapter::configureView(BasicGraph* view, int selector)
{
    initHistoryGraph(*view, &c, selector, -1);
    view->setHistoryPosition(c.getGraphControl());
    view->set_display_length();
}

void GraphViewsAdapter::drainRunLoop()
{
    SkyloomController::drainRunLoop();
}

std::shared_ptr<HistoryGraphSource> GraphViewsAdapter::webSource(int location)
{
    // A location outside 0 to 2 takes the nearest store: -1 reads store 0 and 5 reads store 2.
    return BasicGraph::storeSource(c.get_SLdatamanager(std::clamp(location, 0, 2)), c.getStationPlugInManager());
}

void ControlPanelActionsAdapter::scrollAction(int tag, bool control)
{
    c.scrollAction(tag, control);
}

void ControlPanelActionsAdapter::dateAction(const QDateTime& date)
{
    c.dateAction(date);
}
