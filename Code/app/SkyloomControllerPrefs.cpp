// The controller's preferences window: made during the second start-up
// stage, shown from the menu, and the reach of the FTP passwords.
#include "app/SkyloomController.h"

#include "alerts/SkyloomRulesController.h"
#include "alerts/SpeechManager.h"

#include "app/CurrentConditionsHost.h"
#include "app/SkyloomToolManager.h"
#include "app/TimeBaseManager.h"
#include "mail/MailManager.h"
#include "platform/AlertBox.h"
#include "plugins/AppPlugInManager.h"
#include "prefs/MyPrefsController.h"
#include "imagery/SkyloomImagery.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/SimpleWebPagesThread.h"
#include "publishing/webDirectoryDialog.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamWindow.h"
#include "store/SkyloomDataManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSignalBlocker>
#include <QSlider>

void SkyloomController::installPrefsHooks()
{
    SkyloomHooks& h = m_hooks;
    h.launchPrefs = [this] { launchPrefs(); };
    h.showPrefs = [this] { showPrefs(); };
    // At the end of start-up both passwords are read once and discarded.
    h.getFTPPasswordStrings = [] {
        MyPrefsController::getFTPPasswordString();
        MyPrefsController::CustomWebGetFTPPasswordString();
    };
    h.updateCustomWebStatus = [this](int status) {
        if (m_prefs)
            m_prefs->updateWithCustomWebStatus(status);
    };
    h.addToCommsToolList = [this](const QString& name, const QImage& image) {
        launchPrefs();
        m_prefs->addToCommsToolList(name, image);
    };
}

void SkyloomController::launchPrefs()
{
    if (m_prefs)
        return;
    PrefsHost host;
    host.forceKeyRedraw = [this] { forceKeyRedraw(); };
    host.updateStats = [this] { updateStats(); };
    host.force_redraw = [this](bool stats, bool gauges) { force_redraw(stats, gauges); };
    host.forgetStationData = [this] {
        if (SkyloomDataManager* store = get_SLdatamanager(0)) {
            store->eraseLocation();
            store->createLocation();
            store->initLocation();
        }
    };
    host.update_weather = [this] { update_weather(); };
    host.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    host.runPlugIn = [this](const QString& name) {
        if (m_appPlugIns)
            m_appPlugIns->runPlugIn(name);
    };
    host.showFTPDetails = [this](bool customWeb, QWidget* parent) {
        if (m_hooks.showFTPDetails)
            m_hooks.showFTPDetails(customWeb, parent);
    };
    host.showCWOPDetails = [this](QWidget* parent) { showCWOPDetails(parent); };
    host.unitsChanged = [this] {
        unitsChanged();
        for (int location = 0; location < 3; ++location)
            if (SkyloomDataManager* store = get_SLdatamanager(location))
                store->set_units();
        runHook(m_hooks.forceDataEditorRedraw);
    };
    host.force_redraw_of_basic_graphs = [this] { force_redraw_of_basic_graphs(); };
    host.resetMinMaxGauges = [this] {
        if (m_currentConditions)
            m_currentConditions->resetMinMaxGauges();
    };
    host.update_dock_icon = [this] { update_dock_icon(); };
    host.update_dock_update_timer = [] { TimeBaseManager::sharedInstance().update_dock_update_timer(); };
    host.changeShowSolar = [this](bool show) {
        if (m_currentConditions)
            m_currentConditions->changeShowSolar(show);
    };
    host.SetWundregroundRunState = [this](int state) { SetWundregroundRunState(state); };
    host.SetCWOPRunState = [this](int state) { SetCWOPRunState(state); };
    host.SetCustomCGIRunState = [this](int state) { SetCustomCGIRunState(state); };
    host.runKicker = [](bool run) {
        if (run)
            SkyloomToolManager::sharedInstance().launchKicker();
        else
            SkyloomToolManager::sharedInstance().quitKicker();
    };
    host.processCustomWebPagesNow = [this] { processCustomWebPagesNow(); };
    // The simple web site: its run is queued on the simple web pages thread,
    // and so is `done` after it; done itself goes back to the main thread.
    host.getWebPath = [] { return SimpleWebGen::getWebPath(); };
    host.makeWebPagesLocally = [this](std::function<void()> done) {
        simpleWebGenerateNow(false);
        auto* thread = qobject_cast<SimpleWebPagesThread*>(worker(WorkerRole::SimpleWebPages));
        if (!thread) {
            done();
            return;
        }
        thread->post([done = std::move(done)] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
        });
    };
    host.uploadWebPagesNow = [this] { simpleWebGenerateNow(true); };
    host.showAuxCustomWebList = [this] { showAuxCustomWebList(); };
    host.showWebDirectory = [this](QWidget* parent) { getWebDirectoryDialog()->showForm(parent); };
    host.forceReloadFromDiskForLocalFile = [this] {
        if (SkyloomVideoController* video = getVideoController())
            video->forceReloadFromDiskForLocalFile();
    };
    // The webcam's and the imagery's entries do nothing while they are not made.
    host.restartCapture = [this] {
        if (SkyloomVideoController* video = getVideoController()) {
            video->doStop();
            video->run(false);
            video->reconfigure(false);
            if (getWebCamVisible())
                video->doPlay();
        }
    };
    host.reconfigureCapture = [this] {
        if (SkyloomVideoController* video = getVideoController())
            video->reconfigure(false);
    };
    host.releaseCamera = [this] {
        if (SkyloomVideoController* video = getVideoController())
            video->removeCaptureDevice();
        setWebCamStatus(1);
    };
    host.setOverlayAttributes = [this] {
        if (SkyloomVideoController* video = getVideoController())
            video->setOverlayAttributes();
    };
    host.setPreviewVisible = [this](bool visible) {
        if (SkyloomVideoController* video = getVideoController())
            video->setPreviewVisible(visible);
    };
    host.enableCameraSettingsButton = [this](bool enabled) {
        if (WebcamWindow* window = webcamWindow())
            window->enableCameraSettingsButton(enabled);
    };
    host.getWebCamVisible = [this] { return getWebCamVisible(); };
    host.runVideo = [this] { runVideo(); };
    host.showLiveVideo = [this] { showLiveVideo(); };
    host.fetchImageryForLocation = [this](int channel) {
        if (SkyloomImagery* imagery = getImagery())
            imagery->fetchImageryForLocation(channel);
    };
    host.directSetDesktopImage = [this](int channel) {
        if (SkyloomImagery* imagery = getImagery())
            imagery->directSetDesktopImage(channel);
    };
    host.speak_speech_prefs_changes = [](bool current, bool deltas, bool time, bool onTheHour) {
        SpeechManager::sharedInstance().speak_speech_prefs_changes(current, deltas, time, onTheHour);
    };
    // ---- Alerts and e-mail: the test mails and the custom alert rules list.
    host.test_email = [](const QString& address, QWidget* window) {
        return MailManager::sharedInstance().test_email(address, [window](const QString& title, const QString& text) {
            AlertBox::show(AlertBox::Style::Informational, title, text, {QStringLiteral("OK")}, {}, -1, window);
        });
    };
    host.customAlertNames = [this] {
        QStringList names;
        if (SkyloomRulesController* rules = getRulesController())
            for (const AlertRule& rule : rules->getRulesArray())
                names << rule.ruleName;
        return names;
    };
    host.newRule = [this] {
        if (SkyloomRulesController* rules = getRulesController())
            rules->newRule();
    };
    host.editSelectedRule = [this](int row) {
        if (SkyloomRulesController* rules = getRulesController())
            rules->editSelectedRule(row);
    };
    host.removeRule = [this](int row) {
        SkyloomRulesController* rules = getRulesController();
        return rules && rules->removeRule(row);
    };
    host.ruleDeletedCheckWindow = [this](int row) {
        if (SkyloomRulesController* rules = getRulesController())
            rules->ruleDeletedCheckWindow(row);
    };
    host.lockOutCustomAlertsProcessingTemporarily = [this] { lockOutCustomAlertsProcessingTemporarily(); };
    host.saveRulesArray = [this] {
        if (SkyloomRulesController* rules = getRulesController())
            rules->saveRulesArray();
    };
    m_prefs = std::make_unique<MyPrefsController>(std::move(host));
    // The graph span slider: its moves store `Scale` and redraw the graphs;
    // the controller sets it from `Scale` (set_graph_scale).
    if (QSlider* slider = m_prefs->scaleSliderOut())
        QObject::connect(slider, &QSlider::valueChanged, m_prefs.get(),
                         [this](int position) { scaleSliderIn(position); });
    if (!m_hooks.scaleSliderOut)
        m_hooks.scaleSliderOut = [this](int position) {
            if (QSlider* slider = m_prefs ? m_prefs->scaleSliderOut() : nullptr) {
                const QSignalBlocker quiet(slider);
                slider->setValue(position);
            }
        };
    // The rules list is bound when the rules are loaded; a window made after
    // them is bound at once.
    if (getRulesController())
        m_prefs->bindToRulesBrowser();
}

void SkyloomController::showPrefs()
{
    launchPrefs();
    m_prefs->showWindow();
}
