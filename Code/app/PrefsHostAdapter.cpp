/*
 * Answers the preferences window by forwarding each request to the controller, to an object
 * reached through it, or to a shared manager such as those for speech, mail and tools. Nothing is
 * cached between calls: the store, camera, imagery and rules objects are looked up anew each time,
 * and a request whose object is absent is skipped or gets an empty or false answer. A few requests
 * do more than forward, namely erasing station data, changing units, making web pages and
 * restarting capture, and there the order of the calls matters.
 */
#include "app/PrefsHostAdapter.h"

#include "alerts/SkyloomRulesController.h"
#include "alerts/SpeechManager.h"
#include "app/CurrentConditionsHost.h"
#include "app/SkyloomController.h"
#include "app/SkyloomToolManager.h"
#include "app/TimeBaseManager.h"
#include "imagery/SkyloomImagery.h"
#include "mail/MailManager.h"
#include "platform/AlertBox.h"
#include "plugins/AppPlugInManager.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/SimpleWebPagesThread.h"
#include "publishing/webDirectoryDialog.h"
#include "store/SkyloomDataManager.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>

void PrefsHostAdapter::forceKeyRedraw()
{
    c.forceKeyRedraw();
}

void PrefsHostAdapter::updateStats()
{
    c.updateStats();
}

void PrefsHostAdapter::force_redraw(bool stats, bool gauges)
{
    c.force_redraw(stats, gauges);
}

void PrefsHostAdapter::forgetStationData()
{
    // Only location 0 is wiped; stores of other locations keep their data. The order is fixed: the
    // old data goes first, then the location is created again, and only then initialised.
    if (SkyloomDataManager* store = c.get_SLdatamanager(0)) {
        store->eraseLocation();
        store->createLocation();
        store->initLocation();
    }
}

void PrefsHostAdapter::update_weather()
{
    c.update_weather();
}

void PrefsHostAdapter::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void PrefsHostAdapter::showFTPDetails(bool customWeb, QWidget* parent)
{
    c.m_startUpSteps->showFTPDetails(customWeb, parent);
}

void PrefsHostAdapter::showCWOPDetails(QWidget* parent)
{
    c.showCWOPDetails(parent);
}

void PrefsHostAdapter::runPlugIn(const QString& name)
{
    // Without a plug-in host the request is dropped, and the caller is not told.
    if (c.m_appPlugIns)
        c.m_appPlugIns->runPlugIn(name);
}

// ---- Display

void PrefsHostAdapter::unitsChanged()
{
    c.unitsChanged();
    // Locations 0, 1 and 2 are each tried, and one without a store is passed over. With stores for
    // 0 and 2 only, set_units runs twice.
    for (int location = 0; location < 3; ++location)
        if (SkyloomDataManager* store = c.get_SLdatamanager(location))
            store->set_units();
    // Comes last, so that the redraw is asked for after the controller and the stores have been
    // told of the new units.
    c.m_minuteWork->forceDataEditorRedraw();
}

void PrefsHostAdapter::force_redraw_of_basic_graphs()
{
    c.force_redraw_of_basic_graphs();
}

void PrefsHostAdapter::resetMinMaxGauges()
{
    // Goes straight to the current conditions object, and does nothing until that exists.
    if (c.m_currentConditions)
        c.m_currentConditions->resetMinMaxGauges();
}

void PrefsHostAdapter::update_dock_icon()
{
    c.update_dock_icon();
}

void PrefsHostAdapter::update_dock_update_timer()
{
    TimeBaseManager::sharedInstance().update_dock_update_timer();
}

void PrefsHostAdapter::changeShowSolar(bool show)
{
    if (c.m_currentConditions)
        c.m_currentConditions->changeShowSolar(show);
}

// ---- Web publishing and uploads

void PrefsHostAdapter::SetWundregroundRunState(int state)
{
    c.SetWundregroundRunState(state);
}

void PrefsHostAdapter::SetCWOPRunState(int state)
{
    c.SetCWOPRunState(state);
}

void PrefsHostAdapter::SetCustomCGIRunState(int state)
{
    c.SetCustomCGIRunState(state);
}

void PrefsHostAdapter::runKicker(bool run)
{
    if (run)
        SkyloomToolManager::sharedInstance().launchKicker();
    else
        SkyloomToolManager::sharedInstance().quitKicker();
}

std::optional<QString> PrefsHostAdapter::getWebPath()
{
    // A static call that needs no controller; an empty optional is passed on as it is, so the
    // caller has to test for it.
    return SimpleWebGen::getWebPath();
}

// The run is queued on the simple web pages thread, and so is `done` after
// it; done itself goes back to the main thread.
void PrefsHostAdapter::makeWebPagesLocally(std::function<void()> done)
{
    // False asks for the pages without the upload; uploadWebPagesNow passes true to the same
    // method.
    c.simpleWebGenerateNow(false);
    auto* thread = qobject_cast<SimpleWebPagesThread*>(c.worker(WorkerRole::SimpleWebPages));
    // The cast gives null both when there is no worker and when it is of another type. Then done
    // runs at once, inside this call, so a caller must be ready for it before makeWebPagesLocally
    // returns.
    if (!thread) {
        done();
        return;
    }
    // Posted after the generation request, so that done follows the run instead of overtaking it.
    // The lambda owns the callback, since this method has returned by the time the worker gets to
    // it.
    thread->post([done = std::move(done)] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
    });
}

void PrefsHostAdapter::uploadWebPagesNow()
{
    c.simpleWebGenerateNow(true);
}

void PrefsHostAdapter::showAuxCustomWebList()
{
    c.showAuxCustomWebList();
}

void PrefsHostAdapter::showWebDirectory(QWidget* parent)
{
    c.getWebDirectoryDialog()->showForm(parent);
}

void PrefsHostAdapter::processCustomWebPagesNow()
{
    c.processCustomWebPagesNow();
}

// ---- Webcam and imagery: each does nothing while its object is not made.

void PrefsHostAdapter::restartCapture()
{
    if (SkyloomVideoController* video = c.getVideoController()) {
        // Capture is stopped and switched off before it is reconfigured, so the new settings are
        // not applied to a running capture. Playing resumes only if the webcam is visible;
        // otherwise the camera stays stopped.
        video->doStop();
        video->run(false);
        video->reconfigure(false);
        if (c.getWebCamVisible())
            video->doPlay();
    }
}

void PrefsHostAdapter::reconfigureCapture()
{
    // Unlike restartCapture, this applies the settings without stopping or starting anything
    // itself.
    if (SkyloomVideoController* video = c.getVideoController())
        video->reconfigure(false);
}

void PrefsHostAdapter::releaseCamera()
{
    if (SkyloomVideoController* video = c.getVideoController())
        video->removeCaptureDevice();
    // Outside the null check on purpose of order: the status is set after the device is removed,
    // and also when there was no video controller at all.
    c.setWebCamStatus(1);
}

void PrefsHostAdapter::setOverlayAttributes()
{
    if (SkyloomVideoController* video = c.getVideoController())
        video->setOverlayAttributes();
}

void PrefsHostAdapter::forceReloadFromDiskForLocalFile()
{
    if (SkyloomVideoController* video = c.getVideoController())
        video->forceReloadFromDiskForLocalFile();
}

void PrefsHostAdapter::fetchImageryForLocation(int channel)
{
    if (SkyloomImagery* imagery = c.getImagery())
        imagery->fetchImageryForLocation(channel);
}

void PrefsHostAdapter::directSetDesktopImage(int channel)
{
    if (SkyloomImagery* imagery = c.getImagery())
        imagery->directSetDesktopImage(channel);
}

void PrefsHostAdapter::runVideo()
{
    c.runVideo();
}

void PrefsHostAdapter::showLiveVideo()
{
    c.showLiveVideo();
}

bool PrefsHostAdapter::getWebCamVisible()
{
    return c.getWebCamVisible();
}

void PrefsHostAdapter::setPreviewVisible(bool visible)
{
    if (SkyloomVideoController* video = c.getVideoController())
        video->setPreviewVisible(visible);
}

void PrefsHostAdapter::enableCameraSettingsButton(bool enabled)
{
    // The button belongs to the webcam window, not to the video controller, so it is the window
    // that is checked here.
    if (WebcamWindow* window = c.webcamWindow())
        window->enableCameraSettingsButton(enabled);
}

// ---- Speech

void PrefsHostAdapter::speak_speech_prefs_changes(bool current, bool deltas, bool time, bool onTheHour)
{
    SpeechManager::sharedInstance().speak_speech_prefs_changes(current, deltas, time, onTheHour);
}

// ---- Alerts and e-mail: the test mails and the custom alert rules list.

bool PrefsHostAdapter::test_email(const QString& address, QWidget* window)
{
    // The returned bool is the mail manager's immediate answer. Titles and texts it reports come
    // through the callback, which shows them in an alert box belonging to the given window.
    return MailManager::sharedInstance().test_email(address, [window](const QString& title, const QString& text) {
        AlertBox::show(AlertBox::Style::Informational, title, text, {QStringLiteral("OK")}, {}, -1, window);
    });
}

QStringList PrefsHostAdapter::customAlertNames()
{
    // Names keep the order of the rules array, so entry 2 of the list is the third rule. Without a
    // rules controller the list is empty, which looks the same as having no rules.
    QStringList names;
    if (SkyloomRulesController* rules = c.getRulesController())
        for (const AlertRule& rule : rules->getRulesArray())
            names << rule.ruleName;
    return names;
}

void PrefsHostAdapter::newRule()
{
    if (SkyloomRulesController* rules = c.getRulesController())
        rules->newRule();
}

void PrefsHostAdapter::editSelectedRule(int row)
{
    if (SkyloomRulesController* rules = c.getRulesController())
        rules->editSelectedRule(row);
}

bool PrefsHostAdapter::removeRule(int row)
{
    SkyloomRulesController* rules = c.getRulesController();
    // False without a rules controller; the short circuit keeps the null pointer from being used.
    return rules && rules->removeRule(row);
}

void PrefsHostAdapter::ruleDeletedCheckWindow(int row)
{
    if (SkyloomRulesController* rules = c.getRulesController())
        rules->ruleDeletedCheckWindow(row);
}

void PrefsHostAdapter::lockOutCustomAlertsProcessingTemporarily()
{
    c.lockOutCustomAlertsProcessingTemporarily();
}

void PrefsHostAdapter::saveRulesArray()
{
    if (SkyloomRulesController* rules = c.getRulesController())
        rules->saveRulesArray();
}
