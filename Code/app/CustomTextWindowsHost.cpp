/*
 * Supplies the custom text windows with their values and their manager with its host services.
 * Each value request goes through the sources adapter to the plug-in host's program services,
 * looked up again every time, with a neutral answer while there are none. The host object makes
 * the manager at construction and the menu on first use, and sends all file choices through one
 * replaceable function, filePanel.
 */
#include "app/CustomTextWindowsHost.h"
#include "app/StartUpStepsAdapter.h"

#include "AppPlugIn.h"
#include "app/ControllerSources.h"
#include "app/SkyloomController.h"
#include "platform/Strings.h"
#include "plugins/AppPlugInManager.h"
#include "textwindows/CustomTextWindowWindow.h"
#include "textwindows/CustomTextWindowsMenu.h"

#include <QFileDialog>

// Null in two cases: the controller has no plug-in manager yet, or the manager offers no services.
// Each reader below therefore tests the result before using it, and nothing is cached, so values
// appear as soon as the services do.
AppPlugInManagerAPI* CustomTextWindowSourcesAdapter::api() const
{
    AppPlugInManager* host = m_controller.getAppPlugInManager();
    return host ? host->programServices() : nullptr;
}

int CustomTextWindowSourcesAdapter::channelCount() const
{
    return api() ? int(api()->getNumberOfChannels()) : 0;
}

int CustomTextWindowSourcesAdapter::channelType(int channel) const
{
    return api() ? int(api()->getChannelType(channel)) : 0;
}

QString CustomTextWindowSourcesAdapter::channelName(int channel) const
{
    return api() ? api()->getChannelLocalisedName(channel) : QString();
}

int CustomTextWindowSourcesAdapter::firstChannelOfType(int type) const
{
    // Gives -1 without services, where the count and type readers give 0, so a caller must check
    // the answer before using it as a channel number. The cast turns the interface's plain int
    // into the plug-in API's enum.
    return api() ? int(api()->getFirstChannelOfType(ChannelType(type))) : -1;
}

QString CustomTextWindowSourcesAdapter::channelValueText(int channel, bool withUnits) const
{
    return api() ? api()->getChannelConvertedValueAsLocalisedString(channel, withUnits) : QString();
}

QString CustomTextWindowSourcesAdapter::currentTime() const
{
    return api() ? api()->getCurrentTimeAsLocalisedString() : QString();
}

QString CustomTextWindowSourcesAdapter::currentDate() const
{
    return api() ? api()->getCurrentDateAsLocalisedString() : QString();
}

QString CustomTextWindowSourcesAdapter::barometricTrend() const
{
    return api() ? api()->getBarometricTrendAsLocalisedString() : QString();
}

QString CustomTextWindowSourcesAdapter::currentConditions() const
{
    return api() ? api()->getCurrentConditionsString() : QString();
}

QString CustomTextWindowSourcesAdapter::processStatStringQuery(const QString& tag) const
{
    return api() ? api()->processStatStringQuery(tag) : QString();
}

CustomTextWindowsHost::CustomTextWindowsHost(SkyloomController& controller)
    : m_controller(controller), m_sources(controller)
{
    // Set before the manager is made, so the panel overrides have something to call from the
    // start; calling an empty std::function would throw.
    filePanel = [](bool save, const QString& extension, const QString& proposed) {
        // The extension comes without its dot: "ctw" gives the filter "*.ctw".
        const QString filter = QStringLiteral("*.%1").arg(extension);
        // The proposed name is used only for saving; opening ignores it. Both dialogs return an
        // empty string when cancelled.
        return save ? QFileDialog::getSaveFileName(nullptr, QString(), proposed, filter)
                    : QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
    };
    // The factory keeps to this object's own sources, so m_sources must live as long as the
    // windows do.
    m_manager = std::make_unique<CustomTextWindowManager>(*this, CustomTextWindowWindow::factory(&m_sources));
}

void StartUpStepsAdapter::initMyCustomTextWindowsManager()
{
    if (CustomTextWindowsHost* host = m_c.customTextWindows())
        host->initMyCustomTextWindowsManager();
}

CustomTextWindowsHost::~CustomTextWindowsHost()
{
    // The menu holds a reference to the manager and so must go first. Both go while this object is
    // still whole, so the manager can call its host as it closes.
    m_menu.reset();
    m_manager.reset();
}

bool CustomTextWindowsHost::haveStation()
{
    return m_controller.get_have_hw_wx();
}

void CustomTextWindowsHost::logEntry(const QString& text)
{
    m_controller.do_log_entry(text);
}

int CustomTextWindowsHost::alert(const QString& title, const QString& message, const QStringList& buttons)
{
    return controllerAlert(m_controller, title, message, buttons);
}

bool CustomTextWindowsHost::checkDataDirectory()
{
    checkControllerDataDirectory(m_controller);
    return true;
}

void CustomTextWindowsHost::drainRunLoop()
{
    SkyloomController::drainRunLoop();
}

QString CustomTextWindowsHost::saveSetPanel(const QString& proposedName)
{
    // Sets use the extension "ctws" for both saving and opening, while a single window uses "ctw";
    // the two must stay distinct for the filters to tell them apart.
    return filePanel(true, QStringLiteral("ctws"), proposedName);
}

QString CustomTextWindowsHost::openSetPanel()
{
    return filePanel(false, QStringLiteral("ctws"), QString());
}

QString CustomTextWindowsHost::openWindowPanel()
{
    return filePanel(false, QStringLiteral("ctw"), QString());
}

CustomTextWindowsMenu* CustomTextWindowsHost::menu()
{
    if (!m_menu)
        m_menu = std::make_unique<CustomTextWindowsMenu>(*m_manager);
    return m_menu.get();
}

void CustomTextWindowsHost::initMyCustomTextWindowsManager()
{
    m_controller.do_log_entry(Strings::get(QStringLiteral("Initialising custom text windows...")));
    // Makes the menu ahead of the manager's opening; the returned pointer is not needed.
    menu();
    m_manager->initWithController();
}
