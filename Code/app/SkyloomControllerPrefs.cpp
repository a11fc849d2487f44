// The controller's preferences window: made during the second start-up
// stage, shown from the menu, and the reach of the FTP passwords.
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"
#include "app/MinuteWorkAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/PrefsHostAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "platform/Settings.h"
#include "prefs/MyPrefsController.h"

#include <QSignalBlocker>
#include <QSlider>

void StartUpStepsAdapter::launchPrefs()
{
    m_c.launchPrefs();
}

void MinuteWorkAdapter::setupMiscOptions2()
{
    if (m_c.m_prefs)
        m_c.m_prefs->setupMiscOptions2();
}

// At the end of start-up both passwords are read once and discarded.
void StartUpStepsAdapter::getFTPPasswordStrings()
{
    MyPrefsController::getFTPPasswordString();
    MyPrefsController::CustomWebGetFTPPasswordString();
}

void PortTargetsAdapter::updateCustomWebStatus(int status)
{
    if (m_c.m_prefs)
        m_c.m_prefs->updateWithCustomWebStatus(status);
}

void PortTargetsAdapter::addToCommsToolList(const QString& name, const QImage& image)
{
    m_c.launchPrefs();
    m_c.m_prefs->addToCommsToolList(name, image);
}

void PortTargetsAdapter::updatePrefsWithWundergroundState(qint64 state, quint64 packets_sent,
                                                          quint64 packets_not_acked, quint64 sent, double time_sent,
                                                          double av_time)
{
    if (m_c.m_prefs)
        m_c.m_prefs->updatePrefsWithWundergroundState(state, qint64(packets_sent), qint64(packets_not_acked),
                                                      qint64(sent), time_sent, av_time);
}

void PortTargetsAdapter::updatePrefsWithCWOPState(qint64 state, quint64 packets_sent, quint64 acks)
{
    if (m_c.m_prefs)
        m_c.m_prefs->updatePrefsWithCWOPState(state, qint64(packets_sent), qint64(acks));
}

void PortTargetsAdapter::updatePrefsWithCustomCGIState(qint64 state, quint64 packets_sent, quint64 packets_not_acked,
                                                       quint64 sent, double time_sent, double av_time,
                                                       const QString& url_string)
{
    if (m_c.m_prefs)
        m_c.m_prefs->updatePrefsWithCustomCGIState(state, qint64(packets_sent), qint64(packets_not_acked),
                                                   qint64(sent), time_sent, av_time, url_string);
}

void SkyloomController::launchPrefs()
{
    if (m_prefs)
        return;
    m_prefsHost = std::make_unique<PrefsHostAdapter>(*this);
    m_prefs = std::make_unique<MyPrefsController>(*m_prefsHost);
    frameKeeper().keep(m_prefs.get(), Settings::PrefsWindowFrame);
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
