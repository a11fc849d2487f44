// The controller's side of the remote-control server and the legacy
// data-sharing server: starting and stopping them, the request log, and the
// values they read.
#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>

#include <future>
#include <limits>
#include <memory>

#include "app/ControllerRemote.h"

#include "alerts/SkyloomRulesController.h"
#include "app/CurrentConditionsHost.h"
#include "app/CustomTextWindowsHost.h"
#include "app/MinuteWorkAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/ScriptingHostAdapter.h"
#include "app/SkyloomController.h"
#include "customgraphs/CustomGraphManager.h"
#include "history/WebGraphPictures.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "plugins/AppPlugInManager.h"
#include "remote/BonjourSharingController.h"
#include "platform/Clock.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/WebTagEngine.h"
#include "remote/CustomWebTagProcessor.h"
#include "remote/DataProcessor.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/ScriptingKeys.h"
#include "app/StatsService.h"
#include "publishing/CustomWebPagesThread.h"
#include "stats/StatsManager.h"
#include "weather/SampleValues.h"
#include "weather/Units.h"
#include "remote/RCPRequestLog.h"
#include "remote/RemoteControlServer.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SyntheticChannelManager.h"
#include "textwindows/CustomTextWindowManager.h"

namespace {

// Runs `work` on the main thread and waits at most `ms` for its answer.
template <typename T>
std::optional<T> fromMainThread(QObject* context, std::function<T()> work, int ms)
{
    if (QThread::currentThread() == context->thread())
        return work();
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> future = answer->get_future();
    QMetaObject::invokeMethod(
        context, [answer, work = std::move(work)] { answer->set_value(work()); }, Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

ControllerRemote::ControllerRemote(SkyloomController& controller) : m_controller(controller) {}

ControllerRemote::~ControllerRemote() = default;

void ControllerRemote::logRCPRequest()
{
    m_controller.logRCPRequest();
}

// The station host's channel table is written before the servers start and
// its readers answer on any thread: the channel questions are answered on the
// server's thread, never waiting for the main thread.
std::optional<QList<RemoteChannel>> ControllerRemote::channelList()
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return std::nullopt;
    SyntheticChannelManager* synthetic = m_controller.getSyntheticChannelsManager();
    QList<RemoteChannel> channels;
    const qint64 n = host->getNumberOfChannels();
    for (qint64 i = 0; i < n; ++i) {
        RemoteChannel channel;
        channel.name = host->getChannelName(i);
        channel.type = int(host->getChannelType(i));
        channel.valid = host->getCurrentChannelStatus(i);
        channel.selector = StationPlugInManager::convertChannelTypeToSel(ChannelType(channel.type));
        if (channel.type >= 503 && channel.type <= 507 && synthetic)
            channel.selector = synthetic->getChannelUnitsType(ChannelType(channel.type));
        channels.append(channel);
    }
    return channels;
}

std::optional<qint64> ControllerRemote::findChannelOfType(int channelType)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return std::nullopt;
    return host->findChannelOfType(ChannelType(channelType));
}

std::optional<QList<RemoteNamedItem>> ControllerRemote::customGraphList()
{
    SkyloomController& c = m_controller;
    return fromMainThread<std::optional<QList<RemoteNamedItem>>>(
               &c,
               [&c]() -> std::optional<QList<RemoteNamedItem>> {
                   CustomGraphManager* manager = c.getCustomGraphManager();
                   if (!manager)
                       return std::nullopt;
                   QList<RemoteNamedItem> graphs;
                   for (int i = 0; i < manager->getNumberOfGraphs(); ++i)
                       graphs.append({manager->getGraphName(i), manager->getGraphID(i)});
                   return graphs;
               },
               kMainThreadWaitMs)
        .value_or(std::nullopt);
}

std::optional<QList<RemoteNamedItem>> ControllerRemote::customTextWindowsList()
{
    // The manager answers on the main thread, within its time limit.
    CustomTextWindowsHost* host = m_controller.customTextWindows();
    if (!host)
        return std::nullopt;
    CustomTextWindowManager* manager = host->manager();
    QList<RemoteNamedItem> windows;
    const int n = manager->getNumberOfCTWs();
    for (int i = 0; i < n; ++i)
        windows.append({manager->getCTWName(i), manager->getCTWID(i)});
    return windows;
}

std::optional<QList<RemoteAlertRule>> ControllerRemote::alertsList()
{
    // The rules hand out copies taken under their own lock, on any thread.
    SkyloomRulesController* rules = m_controller.getRulesController();
    if (!rules)
        return std::nullopt;
    QList<RemoteAlertRule> list;
    for (const AlertRule& rule : rules->getRulesArray())
        list.append({rule.ruleName, rule.alertIsTriggered1});
    return list;
}

StationComms ControllerRemote::stationComms()
{
    HWWeatherRecord record = emptyHWWeatherRecord();
    // The host keeps its record under its own lock; it lives as long as the
    // servers do.
    if (StationPlugInManager* host = m_controller.getStationPlugInManager())
        host->getImmediateWeather(&record);
    return {record.good_comms, record.bad_comms, record.implausible_data, record.got_comms};
}

qint64 ControllerRemote::uptime()
{
    return m_controller.getUptime();
}

std::optional<LegacyExtras> ControllerRemote::legacyExtras()
{
    SkyloomController& c = m_controller;
    return fromMainThread<LegacyExtras>(
        &c,
        [&c] {
            LegacyExtras extras;
            if (SkyloomDataManager* store = c.get_SLdatamanager(0)) {
                store->getWindRunData(extras.windrun, store->getStartIndexOfToday(), 0, true);
                extras.pressureChange3Hours = c.myPressureDelta3Unconverted();
                extras.dailyWindRunKm = store->reverseConvert(store->getDailyWindRun(), 13);
            }
            if (AppPlugInManager* plugIns = c.getAppPlugInManager())
                extras.conditions = plugIns->getCurrentConditionsString();
            return extras;
        },
        kMainThreadWaitMs);
}

std::optional<RemoteChannelReading> ControllerRemote::channelReading(qint64 index)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return std::nullopt;
    RemoteChannelReading reading;
    if (index < 0 || index >= host->getNumberOfChannels())
        return reading;
    reading.type = int(host->getChannelType(index));
    // Only a type the sample has no place for is read from the channel.
    if (!sampleHoldsChannel(reading.type) && host->getCurrentChannelStatus(index))
        reading.value = host->getCurrentChannelData(index);
    return reading;
}

WeatherSample ControllerRemote::newestSample()
{
    // The host hands out copies of its newest sample on any thread, with
    // today's rain as every other output gives it.
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    return host ? host->immediateSampleWithRainToday() : WeatherSample{};
}

std::optional<bool> ControllerRemote::channelExists(int channelType)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return std::nullopt;
    return host->channelExists(ChannelType(channelType));
}

// Read on the server's thread: the store keeps its own lock, held only
// briefly by a series, so a long series delays only its own client.
std::optional<std::vector<double>> ControllerRemote::channelSeries(int channelType, const std::vector<qint64>& indexes)
{
    StationPlugInManager* host = m_controller.getStationPlugInManager();
    if (!host)
        return std::nullopt;
    return host->getChannelSeries(ChannelType(channelType), indexes);
}

std::optional<QByteArray> ControllerRemote::basicGraph(int selector)
{
    // Drawn on this thread; the main thread only hands the store over.
    const QByteArray jpeg = m_controller.webGraphViewDraw(selector, 0, kMainThreadWaitMs);
    return jpeg.isEmpty() ? std::nullopt : std::optional<QByteArray>(jpeg);
}

bool ControllerRemote::basicGraphExists(int selector)
{
    return WebGraphPictures::isBuiltInGraph(selector);
}

RemotePicture ControllerRemote::customGraphPicture(qint64 uid, int width, int height)
{
    // The manager is made on the main thread after the servers start: it is
    // fetched there; its pictures are drawn on any thread, here. A main
    // thread that does not answer in time is busy: the graph may well exist.
    SkyloomController& c = m_controller;
    const std::optional<CustomGraphManager*> manager = fromMainThread<CustomGraphManager*>(
        &c, [&c] { return c.getCustomGraphManager(); }, kMainThreadWaitMs);
    if (!manager)
        return {std::nullopt, true};
    if (!*manager)
        return {};
    const QByteArray picture =
        width == 0 && height == 0 ? (*manager)->getAsData(uid) : (*manager)->getAsData(uid, width, height);
    return {picture.isEmpty() ? std::nullopt : std::optional<QByteArray>(picture), false};
}

RemotePicture ControllerRemote::customTextWindowPicture(qint64 uid, int width, int height)
{
    // The manager draws the window on the main thread, within its own time
    // limit, and encodes the picture here. A main thread that does not answer
    // in time is busy: the window may well exist.
    CustomTextWindowsHost* host = m_controller.customTextWindows();
    CustomTextWindowManager* manager = host ? host->manager() : nullptr;
    if (!manager)
        return {};
    bool busy = false;
    const QByteArray picture = width == 0 && height == 0 ? manager->getAsData(uid, &busy)
                                                         : manager->getAsDataWidthHeight(uid, width, height, &busy);
    return {picture.isEmpty() ? std::nullopt : std::optional<QByteArray>(picture), busy};
}

int ControllerRemote::webCamStatus()
{
    return m_controller.getWebCamStatus();
}

bool ControllerRemote::nightTimeForVideo()
{
    SkyloomController& c = m_controller;
    return fromMainThread<bool>(&c, [&c] { return c.nightTimeForVideo(); }, kMainThreadWaitMs).value_or(false);
}

std::optional<QString> ControllerRemote::webTagValue(const QString& tag)
{
    // One engine for the server's requests, made on first use; it reads the
    // same sources as the web pages.
    QMutexLocker locker(&m_tagLock);
    if (!m_tagEngine) {
        m_tagHost = m_controller.makeWebPagesHost();
        m_tagEngine = std::make_unique<WebTagEngine>(*m_tagHost);
    }
    const QString value = m_tagEngine->expand(tag, false, Clock::current().now());
    if (value.isEmpty() || value == tag)
        return std::nullopt;
    return value;
}

std::optional<QString> ControllerRemote::statQueryResult(const QString& query)
{
    AppPlugInManager* plugIns = m_controller.getAppPlugInManager();
    if (!plugIns)
        return std::nullopt;
    return plugIns->weatherData().processStatStringQuery(QStringLiteral("STAT$") + query + QStringLiteral("$"));
}

int SkyloomController::getWebCamStatus() const
{
    // Until the webcam room answers, there is no camera: disabled.
    return m_answers->getWebCamStatus();
}

void SkyloomController::logRCPRequest()
{
    m_rcpLog->logRCPRequest();
}

void SkyloomController::updateRCPLogArrayCount()
{
    m_rcpLog->updateRCPLogArrayCount();
}

qsizetype SkyloomController::getNumberOFRCPAccesses() const
{
    return m_rcpLog->getNumberOFRCPAccesses();
}

std::optional<double> scriptingChange(SkyloomDataManager* store, int type, std::optional<double> now,
                                      ChangePeriod period, int selector)
{
    const int key = SkyloomDataManager::storedKeyOfChannel(type);
    if (!store || key < 0)
        return std::nullopt;
    return store->changeOverPeriod(key, now, period, selector);
}

void SkyloomController::installRemoteServers()
{
    m_remote = std::make_unique<ControllerRemote>(*this);
    // The scripting keys, on the name the single-instance code owns.
    m_scriptingHost = std::make_shared<ScriptingHostAdapter>(*this);
    m_scripting = std::make_unique<ScriptingKeys>(*m_scriptingHost);
    m_scripting->registerOn(QDBusConnection::sessionBus());
}

// The servers and the data sharing exist once installRemoteServers() ran.
void StartUpStepsAdapter::startRemoteControlServer()
{
    if (!m_c.m_remote || m_c.m_rcpServer)
        return;
    RemoteProcessors processors;
    processors.discovery = &DiscoveryProcessor::sharedInstance();
    processors.webtag = &CustomWebTagProcessor::sharedInstance();
    processors.data = &DataProcessor::sharedInstance();
    processors.image = &ImageProcessor::sharedInstance();
    m_c.m_rcpServer = std::make_unique<RemoteControlServer>(BonjourSharingController::sharedInstance(),
                                                            Paths::resource(QStringLiteral("Web")), processors);
    QString error;
    if (!m_c.m_rcpServer->start(QHostAddress::Any, RemoteControlServer::kPort, &error))
        SL_DIAG(QStringLiteral("Error starting RCP Server: %1").arg(error));
}

void StartUpStepsAdapter::startDataSharing()
{
    if (!m_c.m_remote)
        return;
    BonjourSharingController& sharing = BonjourSharingController::sharedInstance();
    sharing.setController(m_c.m_remote.get());
    sharing.Init();
}

void MinuteWorkAdapter::updateCurrentMinMax(const MinMaxRecord& today)
{
    if (m_c.m_remote)
        BonjourSharingController::sharedInstance().updateCurrentMinMax(today);
}

// The data-sharing server first, then both current-conditions panels.
void MinuteWorkAdapter::updateCurrentWeather(const WeatherSample& sample, const StationLinkCounters& link)
{
    // A live sample has a time only while the driver's data are fresh.
    if (m_c.m_remote)
        BonjourSharingController::sharedInstance().updateCurrentWeather(
            sample, {link.good, link.bad, link.implausible, sample.time > 0});
    if (CurrentConditionsHost* cc = m_c.currentConditions())
        cc->updateData(sample, link);
}

void SkyloomController::stopRemoteServers()
{
    // Requests in progress read the controller: the servers end first.
    m_rcpServer.reset();
    BonjourSharingController& sharing = BonjourSharingController::sharedInstance();
    if (sharing.getSLController() == m_remote.get()) {
        sharing.stop();
        sharing.setController(nullptr);
    }
}
