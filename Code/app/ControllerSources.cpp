#include "app/ControllerSources.h"

#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "customgraphs/CustomGraphSource.h"
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeSources.h"
#include "history/BasicGraph.h"
#include "platform/Defaults.h"
#include "plugins/AppPlugInManager.h"
#include "station/ChannelInterface.h"
#include "stats/StatsManager.h"
#include "store/SkyloomDataManager.h"
#include "store/WindRunData.h"
#include "synthetic/SyntheticChannelManager.h"
#include "weather/UnitsLabels.h"

#include <QPointer>

CustomGaugeSources gaugeSourcesFromController(SkyloomController* controller)
{
    CustomGaugeSources s;
    QPointer<SkyloomController> c(controller);
    auto store = [c]() -> SkyloomDataManager* { return c ? c->get_SLdatamanager(0) : nullptr; };
    auto host = [c]() -> AppPlugInManager* { return c ? c->getAppPlugInManager() : nullptr; };

    s.channelValue = [host](int channel) {
        AppPlugInManager* h = host();
        return h && channel >= 0 ? h->channels().getChannelValue(channel) : 0.0;
    };
    s.channelType = [host](int channel) {
        AppPlugInManager* h = host();
        return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
    };
    s.convertToUserUnits = [host](double value, int type) {
        AppPlugInManager* h = host();
        return h ? h->channels().convertToUserUnits(ChannelType(type), value) : value;
    };
    // The controller's display range: the store's current extremes of the
    // quantity (none when location 1 is not in use), rounded.
    s.displayRange = [store](int selector, double* min, double* max) {
        double lo = 100000.0;
        double hi = -10000.0;
        SkyloomDataManager* d = store();
        if (d && Defaults::sharedInstance().boolForKey(QStringLiteral("Location1InUse"))) {
            lo = d->get_min_item_converted(selector);
            hi = d->get_max_item_converted(selector);
        }
        *min = UnitsLabels::lowerBound(lo, hi, selector);
        *max = UnitsLabels::upperBound(lo, hi, selector);
    };
    s.sensibleMinMax = [](double max, double min, double where[2], int selector) {
        UnitsLabels::get_sensible_min_max(max, min, where, selector);
    };
    s.unitsType = [store](int selector) {
        SkyloomDataManager* d = store();
        return d ? d->get_units(selector) : 0;
    };
    s.syntheticUnitsType = [c](int type) {
        SyntheticChannelManager* m = c ? c->getSyntheticChannelsManager() : nullptr;
        return m ? m->getChannelUnitsType(ChannelType(type)) : 1;
    };
    s.convert = [store](double value, int selector) {
        SkyloomDataManager* d = store();
        return d ? d->convert(value, selector) : value;
    };
    s.dailyRainUnconverted = [store] {
        SkyloomDataManager* d = store();
        return d ? d->getDailyRainUnconverted() : 0.0;
    };
    s.dailyRainConverted = [store] {
        SkyloomDataManager* d = store();
        return d ? d->getDailyRainConverted() : 0.0;
    };
    s.dailyWindRun = [store] {
        SkyloomDataManager* d = store();
        return d ? d->getDailyWindRun() : 0.0;
    };
    s.todayStatistic = [c](int item, int which, double* value) {
        return c && c->hooks().todayStatistic && c->hooks().todayStatistic(item, which, value);
    };
    s.todayCloudBase = [c](double* min, double* max) {
        if (!c || !c->get_SLdatamanager(0))
            return false;
        const MinMaxRecord today = c->getMinMaxTodayNotConverted();
        *min = today.min_cloudbase;
        *max = today.max_cloudbase;
        return true;
    };
    s.todayWindRun = [store](WindRunData& data) {
        data = WindRunData{};
        if (SkyloomDataManager* d = store())
            d->getWindRunData(data, d->getStartIndexOfToday(), 0, false);
    };
    return s;
}

CustomGaugeChannels gaugeChannelsFromController(SkyloomController* controller)
{
    QPointer<SkyloomController> c(controller);
    auto host = [c]() -> AppPlugInManager* { return c ? c->getAppPlugInManager() : nullptr; };
    CustomGaugeChannels s;
    s.numberOfChannels = [host]() -> qint64 {
        AppPlugInManager* h = host();
        return h ? h->channels().getNumberOfChannels() : 0;
    };
    s.firstChannelOfType = [host](int type) -> qint64 {
        AppPlugInManager* h = host();
        return h ? h->channels().getFirstChannelOfType(ChannelType(type)) : -1;
    };
    s.channelName = [host](qint64 channel) {
        AppPlugInManager* h = host();
        return h ? h->channels().getChannelLocalisedName(channel) : QString();
    };
    s.channelType = [host](qint64 channel) {
        AppPlugInManager* h = host();
        return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
    };
    s.isOfType = [host](int a, int b) {
        AppPlugInManager* h = host();
        return h && h->channels().channelType(ChannelType(a), ChannelType(b));
    };
    return s;
}

std::unique_ptr<CustomGraphStoreSource> customGraphSourceFromController(SkyloomController* controller)
{
    QPointer<SkyloomController> c(controller);
    return std::make_unique<CustomGraphStoreSource>(
        [c]() -> SkyloomDataManager* { return c ? c->get_SLdatamanager(0) : nullptr; },
        [c]() -> StatsManager* {
            return c && c->statsService() ? &c->statsService()->getStatsManager() : nullptr;
        });
}

void initHistoryGraph(BasicGraph& graph, SkyloomController* controller, int64_t dataType, int64_t webGraph)
{
    auto storeFor = [controller](int location) -> SkyloomDataManager* {
        return controller ? controller->get_SLdatamanager(location) : nullptr;
    };
    graph.initWithStore(storeFor, controller ? controller->getStationPlugInManager() : nullptr, dataType, webGraph);
}
