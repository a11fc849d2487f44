/*
 * Answers the scripting keys by asking the controller for the part concerned at each call and
 * passing the question on. Nothing is cached here, so a part that comes or goes during the run is
 * noticed at the next call. Where a part is absent the answer is a neutral one: NaN, an empty
 * text, zero, false or a fixed "none" number, depending on the method.
 */
#include "app/ScriptingHostAdapter.h"

#include "app/ControllerRemote.h"
#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "platform/Clock.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/PlugInWeatherData.h"
#include "publishing/CustomWebPagesThread.h"
#include "stats/StatsManager.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::optional<WeatherSample> ScriptingHostAdapter::newestSample()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    // Without a driver host the caller gets a default-made sample, not an empty optional.
    return host ? host->immediateSampleWithRainToday() : WeatherSample{};
}

// The channel types the sample has no place for: a channel without a valid
// reading has no value (NaN); a link counter without its channel is 0.
double ScriptingHostAdapter::currentMetric(int type)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return kMissing;
    const qint64 channel = host->findChannelOfType(ChannelType(type));
    // Types from kChannelGoodComms upwards are the link counters: their status is not asked, and
    // an absent channel counts as 0. Below that, an absent channel or a bad status gives NaN,
    // which cannot be mistaken for a reading of 0.
    if (channel < 0 || (type < kChannelGoodComms && !host->getCurrentChannelStatus(channel)))
        return type >= kChannelGoodComms ? 0.0 : kMissing;
    return host->getCurrentChannelData(channel);
}

std::optional<double> ScriptingHostAdapter::change(int type, std::optional<double> now, ChangePeriod period,
                                                   int selector)
{
    return scriptingChange(m_controller.get_SLdatamanager(0), type, now, period, selector);
}

QString ScriptingHostAdapter::channelName(int type)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    const qint64 i = host ? host->findChannelOfType(ChannelType(type)) : -1;
    return i < 0 ? QString() : host->getChannelName(i);
}

bool ScriptingHostAdapter::channelValid(int type)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    const qint64 i = host ? host->findChannelOfType(ChannelType(type)) : -1;
    return i >= 0 && host->getCurrentChannelStatus(i);
}

qint64 ScriptingHostAdapter::numberOfChannels()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host ? host->getNumberOfChannels() : qint64(0);
}

bool ScriptingHostAdapter::commsFlag()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host && host->getCommsFlag();
}

qint64 ScriptingHostAdapter::uploadState(int service)
{
    // Service 0 is CWOP and 1 is Wunderground; any other number reads the custom CGI state.
    return service == 0   ? m_controller.myCWOPState.load()
           : service == 1 ? m_controller.myWundergroundState.load()
                          : m_controller.myCustomCGIState.load();
}

bool ScriptingHostAdapter::mailFailed()
{
    return m_controller.email_fail.load();
}

// Either upload worker in trouble counts.
bool ScriptingHostAdapter::ftpFailed()
{
    return m_controller.getFTPFail();
}

bool ScriptingHostAdapter::ftpOverdriven()
{
    return m_controller.ftpOverdriven(0) || m_controller.ftpOverdriven(1);
}

double ScriptingHostAdapter::bootTime()
{
    // Derived at each call: with the clock at 1000 and an uptime of 300 seconds the answer is 700.
    // A change of the system clock therefore moves it.
    return Clock::current().now() - double(m_controller.getUptime());
}

int ScriptingHostAdapter::unitsCode(int selector)
{
    return Units::get_units(selector);
}

QString ScriptingHostAdapter::pluginConditions()
{
    AppPlugInManager* plugIns = m_controller.getAppPlugInManager();
    return plugIns ? plugIns->getCurrentConditionsString() : QString();
}

void ScriptingHostAdapter::setPluginConditions(const QString& text)
{
    // The controller's copy is set even without a plug-in manager. pluginConditions() reads the
    // manager's copy, so in that case the text does not come back from there.
    m_controller.setASCurrentConditions(text);
    if (AppPlugInManager* plugIns = m_controller.getAppPlugInManager())
        plugIns->setCurrentConditionsString(text);
}

QString ScriptingHostAdapter::processStatStringQuery(const QString& text)
{
    AppPlugInManager* plugIns = m_controller.getAppPlugInManager();
    return plugIns ? plugIns->weatherData().processStatStringQuery(text)
                   : QString::fromLatin1(PlugInWeatherData::kSyntaxError);
}

void ScriptingHostAdapter::runCustomWeb()
{
    if (CustomWebPagesThread* pages = m_controller.getCustomWebPagesThread())
        pages->handleExternalRunRequest();
}

double ScriptingHostAdapter::monthlyRainMM()
{
    StatsService* stats = m_controller.statsService();
    SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
    // The month without any reading of the rain counter has no total.
    constexpr double kNone = -1000000.0;
    if (!stats || !store)
        return kNone;
    // Asks the statistics for the range from the month's start index up to index 0.
    StatsQuery q;
    q.query_type = 4;
    q.data_selector = 7;
    q.older_index = stats->getStatsManager().getMonthlyStartIndex();
    q.newer_index = 0;
    const StatsQueryReply r = stats->getStatsManager().handleQuery(q);
    // These three values mean that nothing was found. They are caught before the conversion, which
    // would turn them into ordinary-looking amounts.
    if (r.value == 1000000.0 || r.value == -1000000.0 || r.value == StatsValue::kMissing)
        return kNone;
    // The selector must be the one used in the query above, since it decides which conversion is
    // undone.
    return store->reverseConvert(r.value, 7);
}
