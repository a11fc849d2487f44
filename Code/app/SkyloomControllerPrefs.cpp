// The controller's preferences window: made during the second start-up
// stage, shown from the menu, and the reach of the FTP passwords.
#include "app/SkyloomController.h"

#include "app/PrefsHostAdapter.h"
#include "prefs/MyPrefsController.h"

#include <QSignalBlocker>
#include <QSlider>

void SkyloomController::installPrefsHooks()
{
    SkyloomHooks& h = m_hooks;
    h.launchPrefs = [this] { launchPrefs(); };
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
    m_prefsHost = std::make_unique<PrefsHostAdapter>(*this);
    m_prefs = std::make_unique<MyPrefsController>(*m_prefsHost);
    // The graph span slider: its moves store `Scale` and redraw the graphs;
    // the controller sets it from `Scale` (set_graph_scale).
    if (QSlider* slider = m_prefs->scaleSliderOut())
        QObject::connect(slider, &QSlider::valueChanged, m_prefs.get(),
                         [this](int position) { scaleSliderIn(position); });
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
