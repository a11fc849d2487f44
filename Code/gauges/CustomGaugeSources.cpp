/*
 * Fills a CustomGaugeSources with functions that fetch live values through the controller. Those
 * that need the sample store or the plug-in host look it up on each call instead of keeping the
 * pointer, so they can outlive the controller. When something on the way is gone, they answer with
 * a fallback such as zero, -1, false or the value unconverted.
 */
#include "gauges/CustomGaugeSources.h"

#include "app/SkyloomController.h"
#include "platform/Defaults.h"
#include "plugins/AppPlugInManager.h"
#include "station/ChannelInterface.h"
#include "store/SkyloomDataManager.h"
#include "store/WindRunData.h"
#include "synthetic/SyntheticChannelManager.h"
#include "weather/UnitsLabels.h"

#include <QPointer>

CustomGaugeSources CustomGaugeSources::fromController(SkyloomController* controller)
{
    CustomGaugeSources s;
    // Becomes null when the controller is destroyed. The lambdas capture it by value, as this
    // local is gone by the time they run.
    QPointer<SkyloomController> c(controller);
    auto store = [c]() -> SkyloomDataManager* { return c ? c->get_SLdatamanager(0) : nullptr; };
    auto host = [c]() -> AppPlugInManager* { return c ? c->getAppPlugInManager() : nullptr; };

    // A negative channel is never passed to the host; it gives 0.0, as a missing host does.
    s.channelValue = [host](int channel) {
        AppPlugInManager* h = host();
        return h && channel >= 0 ? h->channels().getChannelValue(channel) : 0.0;
    };
    s.channelType = [host](int channel) {
        AppPlugInManager* h = host();
        return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
    };
    // The host takes the type first and the value second, the reverse of the order here.
    s.convertToUserUnits = [host](double value, int type) {
        AppPlugInManager* h = host();
        return h ? h->channels().convertToUserUnits(ChannelType(type), value) : value;
    };
    // The controller's display range: the store's current extremes of the
    // quantity (none when location 1 is not in use), rounded.
    s.displayRange = [store](int selector, double* min, double* max) {
        // A low end above the high end stands for no range. The pair goes to UnitsLabels like this
        // when there is no store or the location is off.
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
    // The maximum comes before the minimum; both are doubles, so a swap would compile unnoticed.
    s.sensibleMinMax = [](double max, double min, double where[2], int selector) {
        UnitsLabels::get_sensible_min_max(max, min, where, selector);
    };
    s.unitsType = [store](int selector) {
        SkyloomDataManager* d = store();
        return d ? d->get_units(selector) : 0;
    };
    // Falls back to 1, whereas unitsType falls back to 0.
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
    // `*value` stays as it was when the controller or its hook is missing.
    s.todayStatistic = [c](int item, int which, double* value) {
        return c && c->hooks().todayStatistic && c->hooks().todayStatistic(item, which, value);
    };
    // The outputs are written only when the answer is true.
    s.todayCloudBase = [c](double* min, double* max) {
        if (!c || !c->get_SLdatamanager(0))
            return false;
        const MinMaxRecord today = c->getMinMaxTodayNotConverted();
        *min = today.min_cloudbase;
        *max = today.max_cloudbase;
        return true;
    };
    s.todayWindRun = [store](WindRunData& data) {
        // Cleared first, so that without a store the caller gets an empty record and not its old
        // contents.
        data = WindRunData{};
        if (SkyloomDataManager* d = store())
            d->getWindRunData(data, d->getStartIndexOfToday(), 0, false);
    };
    return s;
}
