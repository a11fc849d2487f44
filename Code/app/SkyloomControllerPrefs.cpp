// The controller's preferences window: made during the second start-up
// stage, shown from the menu, and the reach of the FTP passwords.
#include "app/SkyloomController.h"

#include "plugins/AppPlugInManager.h"
#include "prefs/MyPrefsController.h"
#include "store/SkyloomDataManager.h"

#include <QDesktopServices>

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
    m_prefs = std::make_unique<MyPrefsController>(std::move(host));
}

void SkyloomController::showPrefs()
{
    launchPrefs();
    m_prefs->showWindow();
}
