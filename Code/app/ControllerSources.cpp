#include "app/ControllerSources.h"

#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "customgraphs/CustomGraphSource.h"
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeSources.h"
#include "history/BasicGraph.h"
#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "plugins/AppPlugInManager.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsManager.h"
#include "store/SkyloomDataManager.h"
#include "store/WindRunData.h"
#include "synthetic/SyntheticChannelManager.h"
#include "weather/SampleValues.h"
#include "weather/UnitsLabels.h"

#include <QPointer>

#include <limits>

int controllerAlert(SkyloomController& controller, const QString& title, const QString& message,
                    const QStringList& buttons)
{
    // An answer from the service wins, also when it is 0, the first button. Only an empty optional
    // opens the modal box here.
    if (const std::optional<int> answer = controller.services().alert(title, message, buttons))
        return *answer;
    return AlertBox::run(AlertBox::Style::Critical, title, message, buttons, 0);
}

void checkControllerDataDirectory(SkyloomController& controller)
{
    if (SkyloomDataManager* store = controller.get_SLdatamanager())
        store->check_Skyloom_data_directory();
}

namespace {

// The store of location 1 and the plug-in host, none once the controller is gone.
SkyloomDataManager* storeOf(SkyloomController* controller)
{
    // Locations count from 0 in this call, so index 0 is location 1.
    return controller ? controller->get_SLdatamanager(0) : nullptr;
}

AppPlugInManager* hostOf(SkyloomController* controller)
{
    return controller ? controller->getAppPlugInManager() : nullptr;
}

} // namespace

SkyloomDataManager* CustomGaugeSourcesAdapter::store() const
{
    return storeOf(m_controller);
}

AppPlugInManager* CustomGaugeSourcesAdapter::host() const
{
    return hostOf(m_controller);
}

std::optional<double> CustomGaugeSourcesAdapter::channelValue(int channel) const
{
    AppPlugInManager* h = host();
    // A negative channel means none is chosen; it is turned away before the host is asked for its
    // type.
    if (!h || channel < 0)
        return std::nullopt;
    const ChannelInterface& channels = h->channels();
    const int type = int(channels.getChannelType(channel));
    // The present is the newest sample; only what it has no place for is
    // read from the channel.
    if (sampleHoldsChannel(type)) {
        // The controller is not null here, because the host was reached through it.
        const StationPlugInManager* station = m_controller->getStationPlugInManager();
        return station ? sampleChannelValue(station->immediateSample(), type) : std::nullopt;
    }
    // Checked only for channels outside the sample: one whose status is false gives no value, not
    // its last one.
    if (!channels.getChannelStatus(channel))
        return std::nullopt;
    return channels.getChannelValue(channel);
}

int CustomGaugeSourcesAdapter::channelType(int channel) const
{
    AppPlugInManager* h = host();
    // -1 stands both for a missing host and for a negative channel, so callers must not take it
    // for a type.
    return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
}

double CustomGaugeSourcesAdapter::convertToUserUnits(double value, int type) const
{
    AppPlugInManager* h = host();
    // Without a host the value comes back in the units it came in.
    return h ? h->channels().convertToUserUnits(ChannelType(type), value) : value;
}

// The controller's display range: the store's current extremes of the
// quantity (none when location 1 is not in use), rounded.
void CustomGaugeSourcesAdapter::displayRange(int selector, double* min, double* max) const
{
    // The starting pair is upside down, 100000 as the low and -10000 as the high end. When
    // location 1 is not in use it goes into the rounding as it is, so both outputs are written in
    // every case.
    double lo = 100000.0;
    double hi = -10000.0;
    SkyloomDataManager* d = store();
    if (d && m_controller->location1InUse()) {
        lo = d->get_min_item_converted(selector);
        hi = d->get_max_item_converted(selector);
    }
    *min = UnitsLabels::lowerBound(lo, hi, selector);
    *max = UnitsLabels::upperBound(lo, hi, selector);
}

void CustomGaugeSourcesAdapter::sensibleMinMax(double max, double min, double where[2], int selector) const
{
    // Both here and in the call the maximum comes before the minimum.
    UnitsLabels::get_sensible_min_max(max, min, where, selector);
}

int CustomGaugeSourcesAdapter::unitsType(int selector) const
{
    SkyloomDataManager* d = store();
    return d ? d->get_units(selector) : 0;
}

std::optional<int> CustomGaugeSourcesAdapter::syntheticUnitsType(int type) const
{
    SyntheticChannelManager* m = m_controller ? m_controller->getSyntheticChannelsManager() : nullptr;
    // Without a manager the answer is 1, not an empty optional; an empty one can come only from
    // the manager itself.
    return m ? m->getChannelUnitsType(ChannelType(type)) : 1;
}

double CustomGaugeSourcesAdapter::convert(double value, int selector) const
{
    SkyloomDataManager* d = store();
    return d ? d->convert(value, selector) : value;
}

std::optional<double> CustomGaugeSourcesAdapter::dailyRainConverted() const
{
    SkyloomDataManager* d = store();
    return d ? d->getDailyRainConverted() : std::nullopt;
}

double CustomGaugeSourcesAdapter::dailyWindRun() const
{
    SkyloomDataManager* d = store();
    // NaN keeps a missing store apart from a day with a wind run of 0. It fails every comparison,
    // so callers have to test for it.
    return d ? d->getDailyWindRun() : std::numeric_limits<double>::quiet_NaN();
}

bool CustomGaugeSourcesAdapter::todayStatistic(int item, int which, double* value) const
{
    return m_controller && m_controller->answers().todayStatistic(item, which, value);
}

bool CustomGaugeSourcesAdapter::todayCloudBase(double* min, double* max) const
{
    // On false the two outputs are left untouched, so the caller must not read them. The store is
    // checked first because the record itself cannot say that there was none.
    if (!m_controller || !m_controller->get_SLdatamanager(0))
        return false;
    // These values are not converted to the user's units; that is left to the caller.
    const MinMaxRecord today = m_controller->getMinMaxTodayNotConverted();
    *min = today.min_cloudbase;
    *max = today.max_cloudbase;
    return true;
}

void CustomGaugeSourcesAdapter::todayWindRun(WindRunData& data) const
{
    // Cleared first, so that without a store the caller gets an empty record and not what it held
    // before.
    data = WindRunData{};
    if (SkyloomDataManager* d = store())
        d->getWindRunData(data, d->getStartIndexOfToday(), 0, false);
}

AppPlugInManager* CustomGaugeChannelsAdapter::host() const
{
    return hostOf(m_controller);
}

qint64 CustomGaugeChannelsAdapter::numberOfChannels() const
{
    AppPlugInManager* h = host();
    return h ? h->channels().getNumberOfChannels() : 0;
}

qint64 CustomGaugeChannelsAdapter::firstChannelOfType(int type) const
{
    AppPlugInManager* h = host();
    // -1 means no host; channel numbers start at 0.
    return h ? h->channels().getFirstChannelOfType(ChannelType(type)) : -1;
}

QString CustomGaugeChannelsAdapter::channelName(qint64 channel) const
{
    AppPlugInManager* h = host();
    return h ? h->channels().getChannelLocalisedName(channel) : QString();
}

int CustomGaugeChannelsAdapter::channelType(qint64 channel) const
{
    AppPlugInManager* h = host();
    return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
}

bool CustomGaugeChannelsAdapter::isOfType(int a, int b) const
{
    AppPlugInManager* h = host();
    return h && h->channels().channelType(ChannelType(a), ChannelType(b));
}

SkyloomDataManager* CustomGraphStoresAdapter::store() const
{
    return storeOf(m_controller);
}

StatsManager* CustomGraphStoresAdapter::stats() const
{
    // Points into the statistics service, which keeps ownership: the caller must not delete it or
    // hold it longer than the service lives.
    return m_controller && m_controller->statsService() ? &m_controller->statsService()->getStatsManager() : nullptr;
}

void initHistoryGraph(BasicGraph& graph, SkyloomController* controller, int64_t dataType, int64_t webGraph)
{
    // The lambda captures a plain pointer, not a guarded one, so the controller has to live as
    // long as the graph may call it. A null controller is fine and gives no store for any
    // location.
    auto storeFor = [controller](int location) -> SkyloomDataManager* {
        return controller ? controller->get_SLdatamanager(location) : nullptr;
    };
    graph.initWithStore(storeFor, controller ? controller->getStationPlugInManager() : nullptr, dataType, webGraph);
}
