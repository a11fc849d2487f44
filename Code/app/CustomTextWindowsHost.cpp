#include "app/CustomTextWindowsHost.h"

#include "AppPlugIn.h"
#include "app/SkyloomController.h"
#include "platform/AlertBox.h"
#include "platform/Strings.h"
#include "plugins/AppPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowWindow.h"
#include "textwindows/CustomTextWindowsMenu.h"

#include <QFileDialog>

CustomTextWindowsHost::CustomTextWindowsHost(SkyloomController& controller) : m_controller(controller)
{
    filePanel = [](bool save, const QString& extension, const QString& proposed) {
        const QString filter = QStringLiteral("*.%1").arg(extension);
        return save ? QFileDialog::getSaveFileName(nullptr, QString(), proposed, filter)
                    : QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
    };
    SkyloomController* c = &controller;
    // Every value comes from the plug-in host's services for the program's
    // own windows, asked at the moment of use (the host is made later).
    auto api = [c]() -> AppPlugInManagerAPI* {
        AppPlugInManager* host = c->getAppPlugInManager();
        return host ? host->programServices() : nullptr;
    };
    m_sources.channelCount = [api] { return api() ? int(api()->getNumberOfChannels()) : 0; };
    m_sources.channelType = [api](int i) { return api() ? int(api()->getChannelType(i)) : 0; };
    m_sources.channelName = [api](int i) { return api() ? api()->getChannelLocalisedName(i) : QString(); };
    m_sources.firstChannelOfType = [api](int type) {
        return api() ? int(api()->getFirstChannelOfType(ChannelType(type))) : -1;
    };
    m_sources.channelValueText = [api](int i, bool units) {
        return api() ? api()->getChannelConvertedValueAsLocalisedString(i, units) : QString();
    };
    m_sources.currentTime = [api] { return api() ? api()->getCurrentTimeAsLocalisedString() : QString(); };
    m_sources.currentDate = [api] { return api() ? api()->getCurrentDateAsLocalisedString() : QString(); };
    m_sources.barometricTrend = [api] { return api() ? api()->getBarometricTrendAsLocalisedString() : QString(); };
    m_sources.currentConditions = [api] { return api() ? api()->getCurrentConditionsString() : QString(); };
    m_sources.processStatStringQuery = [api](const QString& tag) {
        return api() ? api()->processStatStringQuery(tag) : QString();
    };

    CustomTextWindowManagerContext context;
    context.haveStation = [c] { return c->get_have_hw_wx(); };
    context.logEntry = [c](const QString& text) { c->do_log_entry(text); };
    context.alert = [c](const QString& title, const QString& message, const QStringList& buttons) {
        if (c->hooks().alert)
            return c->hooks().alert(title, message, buttons);
        return AlertBox::run(AlertBox::Style::Critical, title, message, buttons, 0);
    };
    context.checkDataDirectory = [c] {
        if (SkyloomDataManager* store = c->get_SLdatamanager())
            store->check_Skyloom_data_directory();
    };
    context.drainRunLoop = [] { SkyloomController::drainRunLoop(); };
    context.saveSetPanel = [this](const QString& proposed) { return filePanel(true, QStringLiteral("ctws"), proposed); };
    context.openSetPanel = [this] { return filePanel(false, QStringLiteral("ctws"), QString()); };
    context.openWindowPanel = [this] { return filePanel(false, QStringLiteral("ctw"), QString()); };
    m_manager = std::make_unique<CustomTextWindowManager>(std::move(context),
                                                          CustomTextWindowWindow::factory(&m_sources));

    SkyloomHooks& hooks = controller.hooks();
    if (!hooks.initMyCustomTextWindowsManager)
        hooks.initMyCustomTextWindowsManager = [this] { initMyCustomTextWindowsManager(); };
    hooks.shutDownCustomTextWindows = [this, previous = hooks.shutDownCustomTextWindows] {
        if (previous)
            previous();
        m_manager->shutDown();
    };
}

CustomTextWindowsHost::~CustomTextWindowsHost()
{
    m_menu.reset();
    m_manager.reset();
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
    menu();
    m_manager->initWithController();
}
