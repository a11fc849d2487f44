// The controller's side of the remote-control server and the legacy
// data-sharing server: starting and stopping them, the request log, and the
// values they read.
#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>

#include <future>
#include <memory>

#include "app/ControllerRemote.h"

#include "alerts/SkyloomRulesController.h"
#include "app/CustomTextWindowsHost.h"
#include "app/SkyloomController.h"
#include "customgraphs/CustomGraphManager.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "plugins/AppPlugInManager.h"
#include "remote/BonjourSharingController.h"
#include "remote/DiscoveryProcessor.h"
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

void ControllerRemote::logRCPRequest()
{
    m_controller.logRCPRequest();
}

std::optional<QList<RemoteChannel>> ControllerRemote::channelList()
{
    SkyloomController& c = m_controller;
    return fromMainThread<std::optional<QList<RemoteChannel>>>(
               &c,
               [&c]() -> std::optional<QList<RemoteChannel>> {
                   StationPlugInManager* host = c.getStationPlugInManager();
                   if (!host)
                       return std::nullopt;
                   QList<RemoteChannel> channels;
                   const qint64 n = host->getNumberOfChannels();
                   for (qint64 i = 0; i < n; ++i) {
                       RemoteChannel channel;
                       channel.name = host->getChannelName(i);
                       channel.type = int(host->getChannelType(i));
                       channel.valid = host->getCurrentChannelStatus(i);
                       channel.selector = StationPlugInManager::convertChannelTypeToSel(ChannelType(channel.type));
                       if (channel.type >= 503 && channel.type <= 507 && c.getSyntheticChannelsManager())
                           channel.selector =
                               c.getSyntheticChannelsManager()->getChannelUnitsType(ChannelType(channel.type));
                       channels.append(channel);
                   }
                   return channels;
               },
               kMainThreadWaitMs)
        .value_or(std::nullopt);
}

std::optional<qint64> ControllerRemote::findChannelOfType(int channelType)
{
    SkyloomController& c = m_controller;
    return fromMainThread<std::optional<qint64>>(
               &c,
               [&c, channelType]() -> std::optional<qint64> {
                   StationPlugInManager* host = c.getStationPlugInManager();
                   if (!host)
                       return std::nullopt;
                   return host->findChannelOfType(ChannelType(channelType));
               },
               kMainThreadWaitMs)
        .value_or(std::nullopt);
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

HWWeatherRecord ControllerRemote::immediateWeather()
{
    HWWeatherRecord record = emptyHWWeatherRecord();
    // The host keeps its record under its own lock; it lives as long as the
    // servers do.
    if (StationPlugInManager* host = m_controller.getStationPlugInManager())
        host->getImmediateWeather(&record);
    return record;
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
                extras.pressure3HoursAgo = store->getPressure3HoursAgo();
                extras.dailyWindRunKm = store->reverseConvert(store->getDailyWindRun(), 13);
            }
            if (AppPlugInManager* plugIns = c.getAppPlugInManager())
                extras.conditions = plugIns->getCurrentConditionsString();
            return extras;
        },
        kMainThreadWaitMs);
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

void SkyloomController::installRemoteServers()
{
    m_remote = std::make_unique<ControllerRemote>(*this);
    m_hooks.startRemoteControlServer = [this] {
        if (m_rcpServer)
            return;
        RemoteProcessors processors;
        processors.discovery = &DiscoveryProcessor::sharedInstance();
        m_rcpServer = std::make_unique<RemoteControlServer>(
            [] { return BonjourSharingController::sharedInstance().getSLController(); },
            Paths::resource(QStringLiteral("Web")), processors);
        QString error;
        if (!m_rcpServer->start(QHostAddress::Any, RemoteControlServer::kPort, &error))
            SL_DIAG(QStringLiteral("Error starting RCP Server: %1").arg(error));
    };
    m_hooks.startDataSharing = [this] {
        BonjourSharingController& sharing = BonjourSharingController::sharedInstance();
        sharing.setController(m_remote.get());
        sharing.Init();
    };
    m_hooks.stopDataSharing = [] { BonjourSharingController::sharedInstance().weAreQuitting(); };
    m_hooks.updateCurrentMinMax = [](const MinMaxRecord& today) {
        BonjourSharingController::sharedInstance().updateCurrentMinMax(today);
    };
    m_hooks.updateCurrentWeather = [previous = m_hooks.updateCurrentWeather](const HWWeatherRecord& record) {
        BonjourSharingController::sharedInstance().updateCurrentWeather(record);
        if (previous)
            previous(record);
    };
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
