// The custom alerts as the controller wires them: the rules and their live
// data over the channel interface and the store, the rule engine with the
// notification, the item opener and the mail service, and the alerts thread.
#include "app/SkyloomController.h"

#include <QDir>
#include <QMetaObject>

#include <atomic>
#include <limits>
#include <mutex>

#include "alerts/AlertsThread.h"
#include "alerts/ChannelLiveData.h"
#include "alerts/RuleEditor.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/SpeechManager.h"
#include "alerts/TestRuleController.h"
#include "alerts/clearSkyAlert.h"
#include "alerts/customAlert.h"
#include "alerts/iceAlert.h"
#include "alerts/rainAlert.h"
#include "alerts/rainBucketAlert.h"
#include "app/LogManager.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/TimeBaseManager.h"
#include "mail/MailManager.h"
#include "platform/DesktopNotifier.h"
#include "platform/ItemOpener.h"
#include "platform/Paths.h"
#include "platform/SpeechOutput.h"
#include "prefs/MyPrefsController.h"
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
    // The built-in alerts of location 0 (alerts thread only).
    std::unique_ptr<iceAlert> ice;
    std::unique_ptr<rainAlert> rain;
    std::unique_ptr<clearSkyAlert> clearSky;
    std::unique_ptr<rainBucketAlert> rainBucket;
    std::once_flag notifierMade;
    std::unique_ptr<DesktopNotifier> notifier;
    // The rule editor and tester, made when the editor is first opened.
    std::unique_ptr<RuleEditor> editor;
    std::unique_ptr<TestRuleController> tester;
    // The spoken weather and log entries; made at the first text (main thread).
    std::shared_ptr<SpeechOutput> speech;
};

namespace {

// A quantity the sample lacks, to the built-in checks: never a reading.
constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

// Speaks through the state's speech output while the state lives.
std::function<void(const QString&)> speakerOf(const std::shared_ptr<AlertsState>& state)
{
    return [weak = std::weak_ptr<AlertsState>(state)](const QString& text) {
        const std::shared_ptr<AlertsState> s = weak.lock();
        if (!s)
            return;
        if (!s->speech)
            s->speech = std::make_shared<SpeechOutput>();
        s->speech->say(text);
    };
}

// The spoken weather after each sample and the spoken log entries.
void installSpeech(SkyloomController& c, const std::shared_ptr<AlertsState>& shared)
{
    // The store's readings of the four spoken quantities.
    using Reading = double (SkyloomDataManager::*)();
    struct Readings
    {
        Reading temperature, dewpoint, pressure, windspeed;
    };
    auto from = [&c](Readings r) {
        return [&c, r](SpeechManager::Quantity q) -> double {
            SkyloomDataManager* store = c.get_SLdatamanager(0);
            if (!store)
                return 0;
            switch (q) {
            case SpeechManager::Temperature: return (store->*r.temperature)();
            case SpeechManager::Dewpoint: return (store->*r.dewpoint)();
            case SpeechManager::Pressure: return (store->*r.pressure)();
            case SpeechManager::Windspeed: return (store->*r.windspeed)();
            }
            return 0;
        };
    };
    SpeechManager::Source source;
    source.current = from({&SkyloomDataManager::get_current_temperature_converted,
                           &SkyloomDataManager::get_current_dewpoint_converted,
                           &SkyloomDataManager::get_current_pressure_converted,
                           &SkyloomDataManager::get_current_windspeed_converted});
    source.oneMinuteAgo = [&c](SpeechManager::Quantity q) -> double {
        SkyloomDataManager* store = c.get_SLdatamanager(0);
        if (!store)
            return 0;
        switch (q) {
        case SpeechManager::Temperature: return store->getTemperatureAtIndexConverted(1);
        case SpeechManager::Dewpoint: return store->getDewpointAtIndexConverted(1);
        case SpeechManager::Pressure: return store->getPressureAtIndexConverted(1);
        case SpeechManager::Windspeed: return store->getWindspeedAtIndexConverted(1);
        }
        return 0;
    };
    source.oneHourAgo = from({&SkyloomDataManager::getTemperature1HourAgoConverted,
                              &SkyloomDataManager::getDewpoint1HourAgoConverted,
                              &SkyloomDataManager::getPressure1HourAgoConverted,
                              &SkyloomDataManager::getWindspeed1HourAgoConverted});
    source.conditionsText = [&c] { return c.get_current_str(0); };
    source.now = [] { return TimeBaseManager::sharedInstance().getCurrentTimeAsDate().toMSecsSinceEpoch() / 1000.0; };
    source.speechSettingsChanged = [weak = std::weak_ptr<AlertsState>(shared)] {
        if (const std::shared_ptr<AlertsState> s = weak.lock(); s && s->speech)
            s->speech->probeAgain();
    };
    SpeechManager::register_controller(std::move(source), speakerOf(shared));
    LogManager::sharedInstance().setSpeaker(speakerOf(shared));
    if (!c.hooks().speak_weather)
        c.hooks().speak_weather = [](int location) { SpeechManager::sharedInstance().speak_weather(location); };
}

} // namespace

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
    live.stationSample = [this] { return m_stationHost ? m_stationHost->immediateSample() : WeatherSample{}; };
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
        BuiltInAlertServices b;
        b.mail = [](BuiltInMail kind, const QString& address, int where, bool logFailure) {
            MailManager& m = MailManager::sharedInstance();
            switch (kind) {
            case BuiltInMail::IceWarning: return m.ice_email_warning(address, where, logFailure);
            case BuiltInMail::IceAlert: return m.ice_email_alert(address, where, logFailure);
            case BuiltInMail::Rain: return m.rain_email_alert(address, where);
            case BuiltInMail::ClearSky: return m.clear_sky_email_alert(address, where);
            }
            return false;
        };
        b.sendEmail = [](const QString& subject, const QString& content, const QString& address) {
            return MailManager::sharedInstance().sendEmail(subject, content, address);
        };
        b.openItem = [this](const QString& path) {
            if (m_hooks.openDocument)
                m_hooks.openDocument(path);
            else
                ItemOpener::open(path);
        };
        b.hasFirstSampleBeenTaken = [this] { return hasFirstSampleBeenTaken(); };
        state->ice = std::make_unique<iceAlert>(0, b);
        state->rain = std::make_unique<rainAlert>(0, b);
        state->clearSky = std::make_unique<clearSkyAlert>(0, b);
        state->rainBucket = std::make_unique<rainBucketAlert>(b);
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
        auto editor = [this, state]() -> RuleEditor& {
            if (!state->editor) {
                RuleEditor::Hooks e;
                e.lockOutCustomAlertsProcessingTemporarily = [this] { lockOutCustomAlertsProcessingTemporarily(); };
                e.kickBrowser = [this] {
                    if (m_prefs)
                        m_prefs->kickBrowser();
                };
                state->editor = std::make_unique<RuleEditor>(*state->rules, std::move(e));
                TestRuleController::Hooks t;
                t.requestUpdateCurrentRuleSettingsForTest = [state] {
                    state->editor->requestUpdateCurrentRuleSettingsForTest();
                };
                state->tester = std::make_unique<TestRuleController>(*state->rules, std::move(t));
                state->editor->setTester(state->tester.get());
            }
            return *state->editor;
        };
        SkyloomRulesController::EditorHooks editorHooks;
        editorHooks.newRule = [editor] { editor().newRule(); };
        editorHooks.editSelectedRule = [editor](int position) { editor().editSelectedRule(position); };
        editorHooks.ruleDeletedCheckWindow = [state](int position) {
            if (state->editor)
                state->editor->ruleDeletedCheckWindow(position);
        };
        state->rules->setEditor(std::move(editorHooks));
        if (m_prefs)
            m_prefs->bindToRulesBrowser();
    };
    installSpeech(*this, m_alerts);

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
        h.openDocument = [this](const QString& path) {
            return ItemOpener::open(path, [self = QPointer<SkyloomController>(this), path](const QString& why) {
                if (self)
                    self->sayCouldNotOpen(path, why);
            });
        };

    if (!hasWorkerFactory(WorkerRole::Alerts))
        registerWorker(WorkerRole::Alerts, [state](SkyloomController& c) -> std::unique_ptr<Worker> {
            AlertsThread::Hooks a;
            a.haveStation = [&c] { return c.get_have_hw_wx(); };
            a.shuttingDown = [&c] { return c.shuttingDown(); };
            a.locationInUse = [&c] { return c.isLocationInUse(0); };
            a.immediateSample = [&c] {
                StationPlugInManager* host = c.getStationPlugInManager();
                return host ? host->immediateSample() : WeatherSample{};
            };
            a.conditionsText = [&c] { return c.get_current_str(0); };
            a.builtInChecks = [state, &c](const WeatherSample& sample, const QString& conditions) {
                if (!state->ice)
                    return;
                SkyloomDataManager* store = c.get_SLdatamanager(0);
                if (store)
                    state->ice->check_temperature(store->get_current_temperature());
                state->clearSky->check_clear_sky(conditions);
                state->rain->check_rain(sample.rainRate_mmh.value_or(kNoReading));
            };
            a.rainBucket = [state](const WeatherSample& sample) {
                if (state->rainBucket)
                    state->rainBucket->run(sample.dailyRain_mm.value_or(kNoReading),
                                           sample.rainRate_mmh.value_or(kNoReading));
            };
            a.checkRules = [state](const QString& conditions) {
                if (state->engine)
                    state->engine->checkRules(conditions);
            };
            return std::make_unique<AlertsThread>(std::move(a));
        });
}
