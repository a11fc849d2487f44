// The custom alerts as the controller wires them: the rules and their live
// data over the channel interface and the store, the rule engine with the
// notification, the item opener and the mail service, and the alerts thread.
#include "app/SkyloomController.h"

#include <QDir>
#include <QMetaObject>

#include <atomic>
#include <mutex>

#include "alerts/AlertsThread.h"
#include "alerts/ChannelLiveData.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "app/SkyloomControllerPrivate.h"
#include "mail/MailManager.h"
#include "platform/DesktopNotifier.h"
#include "platform/ItemOpener.h"
#include "platform/Paths.h"
#include "plugins/AppPlugInManager.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"

struct AlertsState
{
    std::unique_ptr<ChannelLiveData> live;
    std::unique_ptr<customAlert> engine;
    std::unique_ptr<SkyloomRulesController> rules;
    // The same, for the remote servers' threads.
    std::atomic<SkyloomRulesController*> published{nullptr};
    std::once_flag notifierMade;
    std::unique_ptr<DesktopNotifier> notifier;
};

SkyloomRulesController* SkyloomController::getRulesController() const
{
    return m_alerts ? m_alerts->published.load() : nullptr;
}

customAlert* SkyloomController::getCustomAlerts(int location) const
{
    return location == 0 && m_alerts ? m_alerts->engine.get() : nullptr;
}

void SkyloomController::installAlertsHooks()
{
    m_alerts = std::make_shared<AlertsState>();
    SkyloomHooks& h = m_hooks;
    AlertsState* state = m_alerts.get();

    ChannelLiveData::Hooks live;
    live.channels = [this]() -> const ChannelInterface* { return m_appPlugIns ? &m_appPlugIns->channels() : nullptr; };
    live.conditionsText = [this] { return get_current_str(0); };
    live.stationRecord = [this](HWWeatherRecord* record) {
        if (m_stationHost)
            m_stationHost->getImmediateHWWeather(record);
    };
    live.convert = [this](double value, int selector) {
        return SLDataManager1 ? SLDataManager1->convert(value, selector) : value;
    };
    live.hourDelta = [this](int selector) {
        return SLDataManager1 ? SLDataManager1->getHourDelta(selector) : SkyloomDataManager::kNoValue;
    };
    live.hourAgoUsable = [this] { return SLDataManager1 && SLDataManager1->isDataValid1HourAgo(); };
    live.dailyRain = [this] { return SLDataManager1 ? SLDataManager1->getDailyRainConverted() : SkyloomDataManager::kNoValue; };
    live.dailyRain1HourAgo = [this] {
        return SLDataManager1 ? SLDataManager1->getDailyRain1HourAgoConverted() : SkyloomDataManager::kNoValue;
    };
    state->live = std::make_unique<ChannelLiveData>(std::move(live));

    h.makeAlertObjects = [this, state, previous = h.makeAlertObjects] {
        if (previous)
            previous();
        if (state->engine)
            return;
        customAlert::Hooks e;
        e.displayNotification = [this](const QString& title, const QString& text) { displayNotification(title, text); };
        e.openDocument = [this](const QString& path) {
            return m_hooks.openDocument ? m_hooks.openDocument(path) : ItemOpener::open(path);
        };
        e.mailCustomAlerts = [](int location, const QString& text, const QString& name) {
            MailManager::sharedInstance().mailCustomAlerts(location, text, name, false);
        };
        e.mailCustomAlertsClear = [](int location, const QString& text, const QString& name) {
            MailManager::sharedInstance().mailCustomAlertsClear(location, text, name, false);
        };
        state->engine = std::make_unique<customAlert>(0);
        state->engine->setHooks(std::move(e));
        state->engine->setLiveData(state->live.get());
        if (state->rules)
            state->engine->setRulesController(state->rules.get());
    };
    h.launchRules = [this, state, previous = h.launchRules] {
        if (previous)
            previous();
        if (state->rules)
            return;
        SkyloomRulesController::Hooks r;
        r.channels = [state]() -> const AlertChannels* { return state->live.get(); };
        r.setNumberOfRules = [this](int count) {
            if (m_hooks.alertsSetNumberOfRules)
                m_hooks.alertsSetNumberOfRules(count);
        };
        r.showCustomAlertUpgrade = [this] {
            QMetaObject::invokeMethod(this, [this] { showCustomAlertUpgrade(); }, Qt::QueuedConnection);
        };
        r.checkDataDirectory = [this] {
            if (SLDataManager1)
                SLDataManager1->check_Skyloom_data_directory();
            else
                QDir().mkpath(Paths::dataFolder());
        };
        state->rules = std::make_unique<SkyloomRulesController>(std::move(r));
        if (state->engine)
            state->engine->setRulesController(state->rules.get());
        state->rules->initWithController();
        state->published.store(state->rules.get());
    };
    if (!h.getRulesArrayCount)
        h.getRulesArrayCount = [state] { return state->rules ? state->rules->getRulesArrayCount() : 0; };
    if (!h.alertsSetNumberOfRules)
        h.alertsSetNumberOfRules = [state](int count) {
            if (state->engine)
                state->engine->setNumberOfRules(count);
        };
    if (!h.shutDownRules)
        h.shutDownRules = [state] {
            if (state->rules)
                state->rules->shutDown();
        };
    if (!h.lockOutForSomeTime)
        h.lockOutForSomeTime = [this] {
            if (auto* alerts = qobject_cast<AlertsThread*>(worker(WorkerRole::Alerts)))
                alerts->lockOutForSomeTime();
        };
    if (!h.displayNotification)
        h.displayNotification = [state](const QString& title, const QString& text) {
            std::call_once(state->notifierMade, [state] { state->notifier = std::make_unique<DesktopNotifier>(); });
            state->notifier->notify(title, text);
        };
    if (!h.openDocument)
        h.openDocument = [](const QString& path) { return ItemOpener::open(path); };

    if (!hasWorkerFactory(WorkerRole::Alerts))
        registerWorker(WorkerRole::Alerts, [state](SkyloomController& c) -> std::unique_ptr<Worker> {
            AlertsThread::Hooks a;
            a.haveStation = [&c] { return c.get_have_hw_wx(); };
            a.shuttingDown = [&c] { return c.shuttingDown(); };
            a.locationInUse = [&c] { return c.isLocationInUse(0); };
            a.getImmediateHWWeather = [&c](HWWeatherRecord* record) {
                if (StationPlugInManager* host = c.getStationPlugInManager())
                    host->getImmediateHWWeather(record);
            };
            a.conditionsText = [&c] { return c.get_current_str(0); };
            a.checkRules = [state](const QString& conditions) {
                if (state->engine)
                    state->engine->checkRules(conditions);
            };
            return std::make_unique<AlertsThread>(std::move(a));
        });
}
