// The custom alerts as the controller wires them: the rules and their live
// data over the channel interface and the store, the rule engine with the
// notification, the item opener and the mail service, and the alerts thread.
#include "app/SkyloomController.h"
#include "app/ControllerServicesAdapter.h"
#include "app/MinuteWorkAdapter.h"
#include "app/QuitStepsAdapter.h"
#include "app/RedrawTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"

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

// Joins the alert objects to the controller through small adapters, each turning an alert class's
// requests into calls on the controller, the store, the station or the mail service. One
// AlertsState, held by the controller, owns the adapters and the objects that use them.
// installAlerts has to run first, because the later steps dereference that state; makeAlertObjects
// and launchRules may then follow in either order, and the later one links engine and rules.
// Samples reach the checks through AlertsHostAdapter on the alerts thread, while spoken text goes
// through a weak pointer to the same state.
struct AlertsState;

namespace {

// A quantity the sample lacks, to the built-in checks: never a reading.
constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

// Opens a document through the controller's opener.
bool openThrough(SkyloomController& c, const QString& path)
{
    return c.services().openDocument(path);
}

// The rules' live data from the channel interface, the station and the store.
class LiveSourceAdapter final : public ChannelLiveSource
{
public:
    explicit LiveSourceAdapter(SkyloomController& c) : m_c(c) {}
    const ChannelInterface* channels() const override
    {
        // The manager is looked up on each call and not kept, so the rules get a null interface
        // while there is none and the real one once it exists.
        AppPlugInManager* plugIns = m_c.getAppPlugInManager();
        return plugIns ? &plugIns->channels() : nullptr;
    }
    QString conditionsText() override { return m_c.get_current_str(0); }
    WeatherSample stationSample() override
    {
        StationPlugInManager* host = m_c.getStationPlugInManager();
        return host ? host->immediateSample() : WeatherSample{};
    }
    double convert(double value, int selector) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        // Without a store the value comes back unconverted, so a caller can't tell from the result
        // whether a conversion took place.
        return store ? store->convert(value, selector) : value;
    }
    double hourDelta(int selector) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        // A missing store gives the store's own no-value marker, so callers need only one test for
        // an unavailable change.
        return store ? store->getHourDelta(selector) : SkyloomDataManager::kNoValue;
    }
    std::optional<double> hourAgo(int channelType) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        // The store files readings under its own keys, so the channel type has to be translated
        // first. keyOfChannel is static, which is why it can run before the null test on store.
        const int key = SkyloomDataManager::keyOfChannel(channelType);
        return store ? store->readingAtPeriodStart(key, ChangePeriod::OneHour) : std::nullopt;
    }
    std::optional<double> dailyRain() override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        return store ? store->getDailyRainConverted() : std::nullopt;
    }
    std::optional<double> dailyRain1HourAgo() override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        return store ? store->getDailyRain1HourAgoConverted() : std::nullopt;
    }

private:
    SkyloomController& m_c;
};

// The rule engine's notification, opener and mails.
class CustomAlertHostAdapter final : public CustomAlertHost
{
public:
    explicit CustomAlertHostAdapter(SkyloomController& c) : m_c(c) {}
    void displayNotification(const QString& title, const QString& text) override
    {
        m_c.displayNotification(title, text);
    }
    bool openDocument(const QString& path) override { return openThrough(m_c, path); }
    void mailCustomAlerts(int location, const QString& text, const QString& name) override
    {
        MailManager::sharedInstance().mailCustomAlerts(location, text, name, false);
    }
    void mailCustomAlertsClear(int location, const QString& text, const QString& name) override
    {
        MailManager::sharedInstance().mailCustomAlertsClear(location, text, name, false);
    }

private:
    SkyloomController& m_c;
};

// The built-in alerts' mail service, opener and sampling state.
class BuiltInServicesAdapter final : public BuiltInAlertServices
{
public:
    explicit BuiltInServicesAdapter(SkyloomController& c) : m_c(c) {}
    bool mail(BuiltInMail kind, const QString& address, int where, bool logFailure) override
    {
        MailManager& m = MailManager::sharedInstance();
        // Only the two ice mails pass logFailure on; the rain and clear sky mails have no such
        // parameter, so the flag has no effect for them. A kind outside the four cases falls
        // through to the false below, which reads as a mail not sent.
        switch (kind) {
        case BuiltInMail::IceWarning: return m.ice_email_warning(address, where, logFailure);
        case BuiltInMail::IceAlert: return m.ice_email_alert(address, where, logFailure);
        case BuiltInMail::Rain: return m.rain_email_alert(address, where);
        case BuiltInMail::ClearSky: return m.clear_sky_email_alert(address, where);
        }
        return false;
    }
    bool sendEmail(const QString& subject, const QString& content, const QString& address) override
    {
        return MailManager::sharedInstance().sendEmail(subject, content, address);
    }
    void openItem(const QString& path) override { openThrough(m_c, path); }
    bool hasFirstSampleBeenTaken() override { return m_c.hasFirstSampleBeenTaken(); }

private:
    SkyloomController& m_c;
};

// The rules model's channels, engine, notice, data folder and editor window.
class RulesHostAdapter final : public RulesHost
{
public:
    // Only the reference to the state is stored here. The state is still being constructed at this
    // point, as this adapter is one of its own members, so nothing in it may be used yet.
    RulesHostAdapter(SkyloomController& c, AlertsState& state) : m_c(c), m_state(state) {}
    const AlertChannels* channels() const override;
    void setNumberOfRules(int count) override
    {
        // The count takes the way round through the controller's redraw targets, whose
        // alertsSetNumberOfRules hands it to the rule engine.
        m_c.redrawTargets().alertsSetNumberOfRules(count);
    }
    void showCustomAlertUpgrade() override
    {
        // Queued, so the call returns at once and the notice is shown later from the event loop of
        // the controller's thread, whichever thread asked. With the controller as context object,
        // Qt drops the call if the controller is destroyed first. The lambda captures the
        // controller and not this adapter.
        QMetaObject::invokeMethod(&m_c, [c = &m_c] { c->showCustomAlertUpgrade(); }, Qt::QueuedConnection);
    }
    void checkDataDirectory() override
    {
        // The store checks its own folder when there is one. Without it the folder is created
        // directly, and mkpath also makes missing parent folders and succeeds if the folder
        // already exists.
        if (SkyloomDataManager* store = m_c.get_SLdatamanager(0))
            store->check_Skyloom_data_directory();
        else
            QDir().mkpath(Paths::dataFolder());
    }
    void newRule() override;
    void editSelectedRule(int position) override;
    void ruleDeletedCheckWindow(int position) override;

private:
    // The rule editor and tester, made when the editor is first opened.
    RuleEditor& editor();

    SkyloomController& m_c;
    AlertsState& m_state;
};

// The rule editor's lock-out and rules list.
class RuleEditorHostAdapter final : public RuleEditorHost
{
public:
    explicit RuleEditorHostAdapter(SkyloomController& c) : m_c(c) {}
    void lockOutCustomAlertsProcessingTemporarily() override { m_c.lockOutCustomAlertsProcessingTemporarily(); }
    void kickBrowser() override
    {
        if (MyPrefsController* prefs = m_c.prefsController())
            prefs->kickBrowser();
    }

private:
    SkyloomController& m_c;
};

// The rule tester's way back to the editor.
class RuleTesterHostAdapter final : public RuleTesterHost
{
public:
    explicit RuleTesterHostAdapter(AlertsState& state) : m_state(state) {}
    void requestUpdateCurrentRuleSettingsForTest() override;

private:
    AlertsState& m_state;
};

} // namespace

// Members are destroyed in reverse order of declaration, so a new object that keeps a reference to
// another member belongs below that member.
struct AlertsState
{
    explicit AlertsState(SkyloomController& c)
        : liveSource(c), alertHost(c), services(c), rulesHost(c, *this), editorHost(c), testerHost(*this)
    {
    }

    // What the objects below ask of the controller; declared first, so they
    // outlive them.
    LiveSourceAdapter liveSource;
    CustomAlertHostAdapter alertHost;
    BuiltInServicesAdapter services;
    RulesHostAdapter rulesHost;
    RuleEditorHostAdapter editorHost;
    RuleTesterHostAdapter testerHost;

    // Made in installAlerts, ahead of the engine, which keeps only a raw pointer to it. Standing
    // above the engine, it is also destroyed after it.
    std::unique_ptr<ChannelLiveData> live;
    // Doubles as the mark that makeAlertObjects has run: that method returns early once this is
    // set.
    std::unique_ptr<customAlert> engine;
    std::unique_ptr<SkyloomRulesController> rules;
    // The same, for the remote servers' threads.
    std::atomic<SkyloomRulesController*> published{nullptr};
    // The built-in alerts of location 0 (alerts thread only).
    std::unique_ptr<iceAlert> ice;
    std::unique_ptr<rainAlert> rain;
    std::unique_ptr<clearSkyAlert> clearSky;
    std::unique_ptr<rainBucketAlert> rainBucket;
    // Guards the creation of the notifier below, so displayNotification can be called from several
    // threads and still make just one.
    std::once_flag notifierMade;
    std::unique_ptr<DesktopNotifier> notifier;
    // The rule editor and tester, made when the editor is first opened.
    std::unique_ptr<RuleEditor> editor;
    std::unique_ptr<TestRuleController> tester;
    // The spoken weather and log entries; made at the first text (main thread).
    std::shared_ptr<SpeechOutput> speech;
};

namespace {

// Defined down here because reading a member needs the complete AlertsState, which is only
// declared where the class stands. The same holds for the other methods defined below the struct.
const AlertChannels* RulesHostAdapter::channels() const { return m_state.live.get(); }

// Makes editor and tester as a pair on first use and returns the same editor afterwards. Both take
// the rules controller by reference, so launchRules must have set it before the first call.
RuleEditor& RulesHostAdapter::editor()
{
    AlertsState& state = m_state;
    if (!state.editor) {
        state.editor = std::make_unique<RuleEditor>(*state.rules, state.editorHost);
        state.tester = std::make_unique<TestRuleController>(*state.rules, state.testerHost);
        state.editor->setTester(state.tester.get());
    }
    return *state.editor;
}

void RulesHostAdapter::newRule() { editor().newRule(); }

void RulesHostAdapter::editSelectedRule(int position) { editor().editSelectedRule(position); }

void RulesHostAdapter::ruleDeletedCheckWindow(int position)
{
    // Tests the member and doesn't call editor(), so deleting a rule never creates an editor. If
    // none was opened, there is no window that could show the deleted rule.
    if (m_state.editor)
        m_state.editor->ruleDeletedCheckWindow(position);
}

void RuleTesterHostAdapter::requestUpdateCurrentRuleSettingsForTest()
{
    // No null test is needed: the tester is the one object given this host, and editor() creates
    // it only after the editor exists.
    m_state.editor->requestUpdateCurrentRuleSettingsForTest();
}

// Speaks through the state's speech output while the state lives.
void sayThrough(const std::weak_ptr<AlertsState>& weak, const QString& text)
{
    // The locked pointer is held to the end of the function, so the state and its speech output
    // can't be destroyed in the middle of say. Once the state is gone the text is dropped
    // silently.
    const std::shared_ptr<AlertsState> s = weak.lock();
    if (!s)
        return;
    if (!s->speech)
        s->speech = std::make_shared<SpeechOutput>();
    s->speech->say(text);
}

// The spoken weather's values from the store, and its speech output.
class SpeechHostAdapter final : public SpeechHost
{
public:
    // The state is held weakly because this adapter is handed to the speech manager, outside the
    // state. A strong pointer there would keep the whole state alive for as long as the manager
    // keeps the adapter.
    SpeechHostAdapter(SkyloomController& c, std::weak_ptr<AlertsState> state) : m_c(c), m_state(std::move(state)) {}
    // The newest sample's, in the user's units.
    std::optional<double> current(Quantity q) override
    {
        StationPlugInManager* host = m_c.getStationPlugInManager();
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        if (!host || !store)
            return std::nullopt;
        const WeatherSample s = host->immediateSample();
        // Starts empty and stays empty if the sample lacks the quantity or q matches none of the
        // cases, so both end as no value and never as a zero.
        WeatherSample::Value v;
        switch (q) {
        case SpeechManager::Temperature: v = s.temperature_C; break;
        case SpeechManager::Dewpoint: v = s.dewpoint_C; break;
        case SpeechManager::Pressure: v = s.pressure_mB; break;
        case SpeechManager::Windspeed: v = s.averageWindspeed_kmh; break;
        }
        // The sample's fields are in fixed metric units, as their names say, and the quantity's
        // number serves as the selector for the conversion.
        return v ? std::optional<double>(store->convert(*v, int(q))) : std::nullopt;
    }
    // The stored minute before the newest one; none when that minute holds
    // no reading of the quantity (the spoken quantities' DataSelectors are
    // also their channel types).
    std::optional<double> oneMinuteAgo(Quantity q) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        const std::optional<double> v = store ? store->getStoredChannelValue(int(q), 1) : std::nullopt;
        // A value in v implies a store, since v stays empty without one, so the pointer is safe to
        // dereference here.
        return v ? std::optional<double>(store->convert(*v, int(q))) : std::nullopt;
    }
    std::optional<double> hourChange(Quantity q) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        const double change = store ? store->getHourDelta(int(q)) : SkyloomDataManager::kNoValue;
        // The store marks a missing change with a special number. It is turned into an empty
        // optional here so that it can't be spoken as a real change; a missing store takes the
        // same path.
        return change == SkyloomDataManager::kNoValue ? std::nullopt : std::optional<double>(change);
    }
    QString conditionsText() override { return m_c.get_current_str(0); }
    double now() override
    {
        // Milliseconds become seconds with the fraction kept, since the divisor is a double: 1500
        // ms gives 1.5, where an integer division would give 1.
        return TimeBaseManager::sharedInstance().getCurrentTimeAsDate().toMSecsSinceEpoch() / 1000.0;
    }
    void speechSettingsChanged() override
    {
        // Only an existing speech output is asked to probe again. If none has been made, the first
        // spoken text creates one, so there is nothing to refresh.
        if (const std::shared_ptr<AlertsState> s = m_state.lock(); s && s->speech)
            s->speech->probeAgain();
    }
    void say(const QString& text) override { sayThrough(m_state, text); }

private:
    SkyloomController& m_c;
    std::weak_ptr<AlertsState> m_state;
};

// The alerts thread's passes: the controller's state, the built-in checks
// and the rule engine. Called on the alerts thread.
class AlertsHostAdapter final : public AlertsHost
{
public:
    // The adapter belongs to the alerts thread's worker but refers to the state, so the state has
    // to outlive that worker.
    AlertsHostAdapter(SkyloomController& c, AlertsState& state) : m_c(c), m_state(state) {}
    bool haveStation() override { return m_c.get_have_hw_wx(); }
    bool shuttingDown() override { return m_c.shuttingDown(); }
    bool locationInUse() override { return m_c.isLocationInUse(0); }
    WeatherSample immediateSample() override
    {
        StationPlugInManager* host = m_c.getStationPlugInManager();
        return host ? host->immediateSample() : WeatherSample{};
    }
    QString conditionsText() override { return m_c.get_current_str(0); }
    void builtInChecks(const WeatherSample& sample, const QString& conditions) override
    {
        // One test stands for all three checks, because makeAlertObjects creates them together.
        // That method must have finished before a pass gets here; until then passes do nothing.
        if (!m_state.ice)
            return;
        m_state.ice->check_temperature(sample.temperature_C.value_or(kNoReading));
        m_state.clearSky->check_clear_sky(conditions);
        m_state.rain->check_rain(sample.rainRate_mmh.value_or(kNoReading));
    }
    void checkRules(const QString& conditions) override
    {
        if (m_state.engine)
            m_state.engine->checkRules(conditions);
    }
    void rainBucket(const WeatherSample& sample) override
    {
        // The two quantities are replaced separately, so a station that reports a daily total but
        // no rate still passes its total on, with NaN for the rate.
        if (m_state.rainBucket)
            m_state.rainBucket->run(sample.dailyRain_mm.value_or(kNoReading), sample.rainRate_mmh.value_or(kNoReading));
    }

private:
    SkyloomController& m_c;
    AlertsState& m_state;
};

// The spoken weather after each sample and the spoken log entries.
void installSpeech(SkyloomController& c, const std::shared_ptr<AlertsState>& shared)
{
    // The shared pointer is narrowed to a weak one in the adapter's constructor, so registering
    // doesn't extend the state's life.
    SpeechManager::register_controller(std::make_shared<SpeechHostAdapter>(c, shared));
    LogManager::sharedInstance().setSpeaker(
        [weak = std::weak_ptr<AlertsState>(shared)](const QString& text) { sayThrough(weak, text); });
}

} // namespace

SkyloomRulesController* SkyloomController::getRulesController() const
{
    // Null until launchRules has finished initialising the rules. The atomic load lets other
    // threads ask without a lock, and the caller gets a borrowed pointer.
    return m_alerts ? m_alerts->published.load() : nullptr;
}

customAlert* SkyloomController::getCustomAlerts(int location) const
{
    // Only location 0 has an engine. Location 1, for example, gives null even when the engine
    // exists, and location 0 gives null until makeAlertObjects has run.
    return location == 0 && m_alerts ? m_alerts->engine.get() : nullptr;
}

void SkyloomController::installAlerts()
{
    m_alerts = std::make_shared<AlertsState>(*this);
    AlertsState* state = m_alerts.get();

    state->live = std::make_unique<ChannelLiveData>(state->liveSource);
    installSpeech(*this, m_alerts);

    // A factory already registered for this role is kept. Otherwise the new one captures the raw
    // state pointer, so m_alerts must still hold this state when the worker is made.
    if (!hasWorkerFactory(WorkerRole::Alerts))
        registerWorker(WorkerRole::Alerts, [state](SkyloomController& c) -> std::unique_ptr<Worker> {
            return std::make_unique<AlertsThread>(std::make_unique<AlertsHostAdapter>(c, *state));
        });
}

void StartUpStepsAdapter::makeAlertObjects()
{
    AlertsState* state = m_c.m_alerts.get();
    // A repeated call must not replace these objects, since the alerts thread and callers of
    // getCustomAlerts may hold pointers to them.
    if (state->engine)
        return;
    state->ice = std::make_unique<iceAlert>(0, state->services);
    state->rain = std::make_unique<rainAlert>(0, state->services);
    state->clearSky = std::make_unique<clearSkyAlert>(0, state->services);
    state->rainBucket = std::make_unique<rainBucketAlert>(state->services);
    state->engine = std::make_unique<customAlert>(0, state->alertHost);
    state->engine->setLiveData(state->live.get());
    // The rules may have been launched already. If not, launchRules makes this link itself when it
    // finds the engine.
    if (state->rules)
        state->engine->setRulesController(state->rules.get());
}

void StartUpStepsAdapter::launchRules()
{
    AlertsState* state = m_c.m_alerts.get();
    if (state->rules)
        return;
    state->rules = std::make_unique<SkyloomRulesController>(state->rulesHost);
    if (state->engine)
        state->engine->setRulesController(state->rules.get());
    // Initialisation comes before publishing, so a thread that reads the published pointer never
    // sees rules that are still being set up.
    state->rules->initWithController();
    state->published.store(state->rules.get());
    // Binding comes last, when the rules are initialised and getRulesController already returns
    // them. Without a preferences controller the step is left out.
    if (m_c.m_prefs)
        m_c.m_prefs->bindToRulesBrowser();
}

void MinuteWorkAdapter::speak_weather(int location)
{
    SpeechManager::sharedInstance().speak_weather(location);
}

void MinuteWorkAdapter::lockOutForSomeTime()
{
    // qobject_cast gives null both for a missing worker and for one of another class, so the
    // lock-out does nothing if a different worker fills the alerts role.
    if (auto* alerts = qobject_cast<AlertsThread*>(m_c.worker(WorkerRole::Alerts)))
        alerts->lockOutForSomeTime();
}

void QuitStepsAdapter::shutDownRules()
{
    // The rules are shut down but not destroyed, so pointers handed out earlier stay valid until
    // the state itself goes.
    if (m_c.m_alerts && m_c.m_alerts->rules)
        m_c.m_alerts->rules->shutDown();
}

void ControllerServicesAdapter::displayNotification(const QString& title, const QString& text)
{
    AlertsState* state = m_c.m_alerts.get();
    // Made at the first notification. Threads that arrive at the same time wait here until the one
    // creating it is done, so the notify below always finds it; if the constructor throws, the
    // next call tries again.
    std::call_once(state->notifierMade, [state] { state->notifier = std::make_unique<DesktopNotifier>(); });
    state->notifier->notify(title, text);
}

int RedrawTargetsAdapter::getRulesArrayCount()
{
    AlertsState* state = m_c.m_alerts.get();
    // Reports 0 while there is no state or the rules haven't been launched, so the result alone
    // doesn't tell an empty rule list from a missing one.
    return state && state->rules ? state->rules->getRulesArrayCount() : 0;
}

void RedrawTargetsAdapter::alertsSetNumberOfRules(int count)
{
    AlertsState* state = m_c.m_alerts.get();
    // Without an engine the count is dropped and not kept here for later.
    if (state && state->engine)
        state->engine->setNumberOfRules(count);
}
