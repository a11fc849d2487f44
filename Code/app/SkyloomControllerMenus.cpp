// The controller's window launchers and menu actions: the menu bar of the
// control panel window, the show actions of every window the program has, the
// about box and the documents, the maker's web pages, the debugging items,
// and the live icon in the tray and on every window.
#include "app/SkyloomController.h"
#include "publishing/webDirectoryDialog.h"
#include "app/MinuteWorkAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <map>

#include "app/FrameKeeper.h"
#include "app/LogWindow.h"
#include "app/MainMenuBar.h"
#include "app/SettingsRegistry.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/CurrentConditionsHost.h"
#include "gauges/CustomGaugeManager.h"
#include "app/CustomGaugesHost.h"
#include "app/CustomTextWindowsHost.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowsMenu.h"
#include "gauges/CustomGaugesMenu.h"
#include "history/Aux_UI.h"
#include "history/SkyloomControlPanel.h"
#include "prefs/MyPrefsController.h"
#include "platform/AlertBox.h"
#include "platform/Diagnostics.h"
#include "platform/ItemOpener.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/AppPlugInToolMenu.h"
#include "station/CalibrationWindow.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsListWindows.h"
#include "app/StatsService.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SynthChannelWindow.h"

using ControllerText::keyText;

namespace {

// The maker's pages: three on its web site, its wiki and its user forum.
const char* const kWebPages[] = {
    "https://www.ostrel.com/skyloom/",
    "https://www.ostrel.com/skyloom/downloads/",
    "https://www.ostrel.com/skyloom/stations/",
    "https://wiki.ostrel.com/skyloom/",
    "https://forum.ostrel.com/skyloom/",
};
// Matched to kWebPages by position: entry 3 is the menu text for address 3. A page added to one
// table must be added to the other and to the loop that builds the Help menu.
const char* const kWebPageTitles[] = {"Skyloom Home Page", "Skyloom Downloads", "Supported Weather Stations",
                                      "Skyloom Wiki", "Skyloom User Forum"};
// The spaces of the subject are written as %20, since the text is handed on as a finished address.
const char* const kSupportMail = "mailto:support@ostrel.com?subject=Skyloom%20problem%20report";

// The fifteen built-in graph windows, in layout order.
const char* const kGraphTitles[] = {
    "Temperature Graph",      "Dew Point Graph",          "Wind Chill Graph",    "Heat Index Graph",
    "Cloud Base Graph",       "Pressure Graph",           "Wind Speed Graph",    "Wind Direction Graph",
    "Rain Rate Graph",        "Rain Total Graph",         "Outside Humidity Graph", "Inside Temperature Graph",
    "Inside Humidity Graph",  "Solar Radiation Graph",    "UV Index Graph",
};

// The documents among the application's resources.
const char* const kUserManual = "docs/SkyloomUserManual.html";
const char* const kTechManual = "docs/SkyloomTechnicalManual.html";
// This document and the licence are shown in the program's own windows by showDocument(), while
// the two manuals go to the desktop's program for them.
const char* const kReleaseNotes = "docs/release_note.html";
const char* const kLicence = "docs/SL_license.html";
const char* const kCredits = "docs/credits.html";

// Shown in the about box when the credits document cannot be read or is empty.
const char* const kBuiltInCredits =
    "Skyloom is written and looked after by its authors at Ostrel, with thanks to everyone who sends in "
    "station readings, reports and ideas.";

QString readText(const QString& path)
{
    // An empty answer can mean a missing, unreadable, oversized or truly empty file. The callers
    // treat these cases alike and show a replacement text.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Our own documents are small; anything larger is not one of them.
    constexpr qint64 kLargest = 4 * 1024 * 1024;
    // The size is tested before anything is read, so an oversized file never gets into memory. A
    // file of exactly 4194304 bytes still passes.
    if (f.size() > kLargest)
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

// What the launchers and menus keep: the menu bar, the tray icon, the
// windows made on first use. It is also what the icon renderer reads of the
// controller and where its pictures go.
struct SkyloomController::MenuState : public QObject, public DockIconSource
{
    // The controller is the QObject parent and so owns this object; m_menus is a plain pointer to
    // it.
    explicit MenuState(SkyloomController& controller) : QObject(&controller), c(controller) {}

    // DockIconSource
    bool shuttingDown() const override { return c.shuttingDown(); }
    bool areWeBooted() const override { return c.areWeBooted(); }
    bool isLocationInUse(int location) const override { return c.isLocationInUse(location); }
    std::optional<double> currentValueConverted(int selector) const override
    {
        return c.SLDataManager1 ? c.SLDataManager1->getCurrentValueConverted(selector) : std::nullopt;
    }
    double hourDelta(int selector) const override
    {
        return c.SLDataManager1 ? c.SLDataManager1->getHourDelta(selector) : 10000000.0;
    }
    int units(int selector) const override { return c.SLDataManager1 ? c.SLDataManager1->get_units(selector) : 0; }
    // While the station host says the data are stale the icon shows them
    // as not valid, whatever the last stored minute was.
    bool currentFromStation() const override
    {
        if (c.m_sampleSource && c.m_sampleSource->isDataStale())
            return false;
        return c.SLDataManager1 && c.SLDataManager1->currentEntryFromStation();
    }
    QDateTime lastSampleDate() const override
    {
        return c.SLDataManager1 ? c.SLDataManager1->get_date_of_last_sample() : QDateTime();
    }
    QString currentConditions(int location) const override { return c.get_current_str(location); }
    void setIcon(const QImage& picture) override { c.showIconPicture(picture); }
    void setTray(const QIcon& icon, const QString& toolTip) override { c.showTrayIcon(icon, toolTip); }

    ~MenuState() override
    {
        // The tray menu, the document windows and the calibration window are made without a
        // parent, so they are deleted here. A guarded pointer whose window has already gone is
        // null, and deleting null does nothing.
        delete trayMenu.data();
        // The renderer must not call into a controller that is gone.
        Aux_UI::register_controller(nullptr);
        for (auto& [name, window] : documents)
            delete window.data();
        delete calibrationWindow.data();
    }

    // The log window's close button records that the window is closed.
    // While the control panel (and so the menu bar) is hidden, the keys of
    // the bar's items still work from every other window of the program.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only noted: it goes on to the base class, which does not stop it, and the
        // window closes. It can arrive twice, through the application's filter and the log
        // window's own, which merely stores the same value again.
        if (event->type() == QEvent::Close && watched == c.logWindow())
            Settings::logWinOpen.set(false);
        // While the bar is visible its own application-wide shortcuts do the work, so the filter
        // steps in only when the bar is hidden. Answering true takes the key away from the widget;
        // answering false lets the widget have it.
        if (event->type() == QEvent::KeyPress && bar && !bar->isVisible() && watched->isWidgetType())
            return runShortcut(static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

    bool runShortcut(const QKeyEvent* key)
    {
        // A held key must not start an item over and over, and while a menu or a modal dialog is
        // open the keys belong to it. Without this test the quit key would work behind a question
        // that is waiting for its answer.
        if (key->isAutoRepeat() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return false;
        // Holds the key together with its modifiers, so U alone does not match an item set to
        // Ctrl+U.
        const QKeySequence pressed(key->keyCombination());
        for (QAction* a : bar->items()) {
            if (a->shortcut().isEmpty() || a->shortcut() != pressed)
                continue;
            // The bar refreshes its items when its menus open; a hidden bar
            // is asked here.
            bar->refresh();
            // The key of a disabled item is not swallowed but goes on to the widget that has the
            // focus.
            if (!a->isEnabled())
                return false;
            // Run once the key event is done with, as a menu item would.
            QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

    SkyloomController& c;
    // The bar is a child of the control panel and goes with it. The guarded pointer then turns
    // null, and buildMainMenuBar() can make another for a new panel.
    QPointer<MainMenuBar> bar;
    // Owned by this object as a QObject child; stays null on a desktop without a system tray.
    QSystemTrayIcon* tray = nullptr;
    QPointer<QMenu> trayMenu;
    // Set once ensureTray() has asked for a system tray, whether or not there was one.
    bool trayChecked = false;
    bool windowIconSet = false;
    // Tells whether the application-wide filter is in place, apart from whether a bar exists,
    // because the filter stays when a bar goes.
    bool keysWatched = false;
    bool logWatched = false;
    QPointer<CalibrationWindow> calibrationWindow;
    // Keyed by the window's name, such as "About" or "Licence". An entry whose window has been
    // deleted holds null and is filled again at the next opening.
    std::map<QString, QPointer<QWidget>> documents;
};

// The application-wide filter still sees events (a window closing) while
// the controller is being taken apart: it goes first.
void SkyloomController::stopWatchingMenuKeys()
{
    if (!m_menus)
        return;
    // The application object can already be gone when the program ends, and its filters with it.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(m_menus);
    if (m_logWindow)
        m_logWindow->removeEventFilter(m_menus);
    // The flags are cleared with the filters, so that setUpDock() and buildMainMenuBar() would
    // install them again if called later.
    m_menus->keysWatched = false;
    m_menus->logWatched = false;
}

// ---------------------------------------------------------------------------
// The menus' state, the Dock icon and the manual

void SkyloomController::installMenus()
{
    // Has to run before setUpDock(), buildMainMenuBar() and the tray methods that use m_menus
    // without a test.
    m_menus = new MenuState(*this);
}

void SkyloomController::setUpDock()
{
    // Registered first, so that the renderer has a source to read before it is asked for a
    // picture. The empty image passed next is not drawn: that call is there for the window icon
    // and the tray.
    Aux_UI::register_controller(m_menus);
    showIconPicture(QImage());
    // The log window gets a filter of its own, so its closing is recorded even before the menu bar
    // has been built and the application-wide filter installed.
    if (m_logWindow && !m_menus->logWatched) {
        m_logWindow->installEventFilter(m_menus);
        m_menus->logWatched = true;
    }
}

void TimeBaseTargetsAdapter::update_dock_icon()
{
    // The renderer reads its values from the registered MenuState and hands the finished pictures
    // back through setIcon() and setTray().
    Aux_UI::sharedInstance().set_dock_icon();
}

void MinuteWorkAdapter::displayManual()
{
    m_c.displayManual();
}

// ---------------------------------------------------------------------------
// The menu bar

MainMenuBar* SkyloomController::mainMenuBar() const
{
    // Null before installMenus(), before the bar is built, and again once the panel has taken its
    // bar with it.
    return m_menus ? m_menus->bar.data() : nullptr;
}

void SkyloomController::buildMainMenuBar()
{
    // The bar needs the panel as its parent, and an existing bar is kept, so a repeated call
    // changes nothing.
    if (!VControlPanel || m_menus->bar)
        return;
    auto* bar = new MainMenuBar(VControlPanel);
    m_menus->bar = bar;
    // An item of a window another part makes is enabled while that part
    // offers it; both are asked of the current menu windows each time.
    using Item = MenuWindows::Item;
    // Each use takes a MenuWindows method and gives back an action that looks up m_menuWindows
    // when the item is chosen, not when the bar is built.
    auto open = [this](void (MenuWindows::*show)()) { return [this, show] { (m_menuWindows.get()->*show)(); }; };
    auto offered = [this](Item item) { return [this, item] { return m_menuWindows->offers(item); }; };
    auto always = [] { return true; };
    // Items whose windows are not part of the program yet.
    auto notYet = std::function<void()>();

    QMenu* app = bar->addMenuByKey("Skyloom");
    // Items are given their menu, an identifying name, the shown text, the action and, where an
    // item is not available at all times, a function that tells whether it is enabled.
    bar->addItem(app, QStringLiteral("showAboutBox"), QStringLiteral("About Skyloom"), [this] { showAboutBox(); });
    bar->addItem(app, QStringLiteral("showPrefs"), QStringLiteral("Preferences..."), open(&MenuWindows::showPrefs),
                 offered(Item::Prefs));
    app->addSeparator();
    QAction* quit =
        bar->addItem(app, QStringLiteral("SkyloomQuit"), QStringLiteral("Quit Skyloom"), [this] { SkyloomQuit(); });
    // Ctrl+Q, also where the platform's key scheme names no quit key.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* file = bar->addMenuByKey("File");
    bar->addItem(file, QStringLiteral("showPrintDialog"), QStringLiteral("Print..."), open(&MenuWindows::showPrintDialog),
                 offered(Item::PrintDialog))
        ->setShortcut(QKeySequence::Print);
    file->addSeparator();
    bar->addItem(file, QStringLiteral("showDataExport"), QStringLiteral("Export Data..."), open(&MenuWindows::showDataExport),
                 offered(Item::DataExport));
    bar->addItem(file, QStringLiteral("backUp"), QStringLiteral("Backup and Restore..."), open(&MenuWindows::backUp),
                 offered(Item::BackUp));
    file->addSeparator();
    // Turns a manager method into a menu action. The host is tested again at the click, because it
    // may not exist yet when the bar is built.
    auto textWindows = [this](void (CustomTextWindowManager::*action)()) {
        return [this, action] {
            if (m_customTextWindows)
                (m_customTextWindows->manager()->*action)();
        };
    };
    auto textWindowsActive = [this] { return m_customTextWindows && m_customTextWindows->manager()->isActive(); };
    bar->addItem(file, QStringLiteral("createCustomTextWindow"), QStringLiteral("New Custom Text Window"),
                 textWindows(&CustomTextWindowManager::createCustomTextWindow), textWindowsActive);
    bar->addItem(file, QStringLiteral("loadCustomTextWindowSet"), QStringLiteral("Load Custom Text Window Set..."),
                 textWindows(&CustomTextWindowManager::loadSet), textWindowsActive);
    bar->addItem(file, QStringLiteral("loadCustomTextWindow"), QStringLiteral("Load Custom Text Window..."),
                 textWindows(&CustomTextWindowManager::load), textWindowsActive);
    bar->addItem(file, QStringLiteral("saveCustomTextWindowSet"), QStringLiteral("Save Custom Text Window Set..."),
                 textWindows(&CustomTextWindowManager::saveSet), textWindowsActive);

    QMenu* station = bar->addMenuByKey("Station");
    bar->addItem(station, QStringLiteral("menuUpdateNow"), QStringLiteral("Update Now"), [this] { menuUpdateNow(); },
                 [this] { return areWeBooted() && SLDataManager1 != nullptr; })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    station->addSeparator();
    // Enabled under the same condition that calibration() tests, since its window is given
    // pointers into both objects.
    bar->addItem(station, QStringLiteral("calibration"), QStringLiteral("Calibration..."), [this] { calibration(); },
                 [this] { return m_stationHost && m_appPlugIns; });
    bar->addItem(station, QStringLiteral("showHardwareSettings"), QStringLiteral("Station Settings..."),
                 [this] { showHardwareSettings(); }, [this] { return m_stationHost && have_hw_wx == 1; });
    bar->addItem(station, QStringLiteral("showSyntheticChannelsManager"), QStringLiteral("Synthetic Channels..."),
                 [this] { showSyntheticChannelsManager(); }, always);
    station->addSeparator();
    bar->addItem(station, QStringLiteral("showDailyRainEditor"), QStringLiteral("Daily Rain Editor..."),
                 [this] { showDailyRainEditor(); }, always);
    bar->addItem(station, QStringLiteral("showDailySnowEditor"), QStringLiteral("Daily Snow Editor..."),
                 [this] { showDailySnowEditor(); }, always);
    bar->addItem(station, QStringLiteral("showDayTypesEditor"), QStringLiteral("Day Types Editor..."),
                 [this] { showDayTypesEditor(); }, always);
    bar->addItem(station, QStringLiteral("showWeatherFacts"), QStringLiteral("Weather Facts..."),
                 [this] { showWeatherFactsEditor(); }, always);
    bar->addItem(station, QStringLiteral("showDataViewer"), QStringLiteral("Data Viewer..."), open(&MenuWindows::showDataViewer),
                 offered(Item::DataViewer));
    bar->addItem(station, QStringLiteral("journal"), QStringLiteral("Journal..."), [this] { journal(); }, always);
    // Offered only while the controller for extra web files exists.
    bar->addItem(station, QStringLiteral("showAuxCustomWebList"), QStringLiteral("Extra Web Files..."),
                 [this] { showAuxCustomWebList(); }, [this] { return getAuxCustomWebController() != nullptr; });
    bar->addItem(station, QStringLiteral("showWebDirectory"), QStringLiteral("Web Directory..."),
                 [this] { getWebDirectoryDialog()->showForm(nullptr); }, always);

    QMenu* graphs = bar->addMenuByKey("Graphs");
    // Graphs count from 1 and titles from 0, so item 6 takes kGraphTitles[5], "Pressure Graph".
    // Each action keeps its own copy of g; a reference would be left pointing at a finished loop.
    for (int g = 1; g <= 15; ++g) {
        bar->addItem(graphs, QStringLiteral("showGraphWindow%1").arg(g), QString::fromLatin1(kGraphTitles[g - 1]),
                     [this, g] { m_menuWindows->showGraphWindow(g); }, offered(Item::GraphWindow));
    }
    graphs->addSeparator();
    // The submenu is given as a function and not as a pointer, so it need not exist yet while the
    // bar is being built.
    bar->addSubmenuItem(graphs, QStringLiteral("customGraphsMenu"), QStringLiteral("Custom Graphs"),
                        [this] { return m_menuWindows->customGraphsMenu(); });

    QMenu* gauges = bar->addMenuByKey("Gauges");
    // These two actions belong to the current conditions part and are shared, not copied, so their
    // state is the same wherever they are shown. They get into the menu only if that part exists
    // when the bar is built.
    if (m_currentConditions) {
        bar->addShared(gauges, m_currentConditions->showAction(), QStringLiteral("showCC"));
        bar->addShared(gauges, m_currentConditions->solarAction(), QStringLiteral("changeShowSolar"));
    }
    bar->addItem(gauges, QStringLiteral("showFloater"), QStringLiteral("Floater"), open(&MenuWindows::chooseFloater),
                 offered(Item::Floater));
    bar->addSubmenuItem(gauges, QStringLiteral("customGaugesMenu"), QStringLiteral("Custom Gauges"),
                        [this]() -> QMenu* { return m_customGauges ? m_customGauges->menu() : nullptr; });

    QMenu* window = bar->addMenuByKey("Window");
    bar->addItem(window, QStringLiteral("showVController"), QStringLiteral("Control Panel"),
                 [this] { showVControlPanel(); });
    bar->addItem(window, QStringLiteral("showLog"), QStringLiteral("Log"), [this] { showLog(); },
                 [this] { return m_logWindow != nullptr; });
    bar->addItem(window, QStringLiteral("showStatsWindow"), QStringLiteral("Statistics"),
                 open(&MenuWindows::showStatsWindow), offered(Item::StatsWindow));
    bar->addItem(window, QStringLiteral("showNOAAWindow"), QStringLiteral("NOAA Reports"),
                 open(&MenuWindows::showNOAAWindow), offered(Item::NOAAWindow));
    bar->addItem(window, QStringLiteral("showLiveVideo"), QStringLiteral("Webcam"), [this] { showLiveVideo(); });
    bar->addItem(window, QStringLiteral("showStatus"), QStringLiteral("Status"), [this] { showStatus(); });
    bar->addItem(window, QStringLiteral("showImageViewer"), QStringLiteral("Imagery Viewer"),
                 [this] { showImageViewer(); });
    bar->addSubmenuItem(window, QStringLiteral("customTextWindowsMenu"), QStringLiteral("Custom Text Windows"),
                        [this]() -> QMenu* { return m_customTextWindows ? m_customTextWindows->menu() : nullptr; });
    window->addSeparator();
    QMenu* layouts = bar->addMenuByKey("Window Layouts", window);
    for (int n = 1; n <= 5; ++n)
        bar->addItem(layouts, QStringLiteral("applyWindowLayout%1").arg(n), QStringLiteral("Layout %1").arg(n),
                     [this, n] { m_menuWindows->applyWindowLayout(n); }, offered(Item::ApplyWindowLayout));
    // Number 0 stands for the factory layout. The saving loop below starts at 1, so no item can
    // overwrite it.
    bar->addItem(layouts, QStringLiteral("applyWindowLayout0"), QStringLiteral("Factory Layout"),
                 [this] { m_menuWindows->applyWindowLayout(0); }, offered(Item::ApplyWindowLayout));
    layouts->addSeparator();
    for (int n = 1; n <= 5; ++n)
        bar->addItem(layouts, QStringLiteral("saveWindowLayout%1").arg(n), QStringLiteral("Save as Layout %1").arg(n),
                     [this, n] { m_menuWindows->saveWindowLayout(n); }, offered(Item::SaveWindowLayout));

    // The application plug-ins' tools, once the plug-in host has made its menu.
    bar->addSubmenuItem(nullptr, QStringLiteral("toolMenu"), QStringLiteral("Tools"),
                        [this]() -> QMenu* { return m_toolMenu ? m_toolMenu->toolMenu() : nullptr; });

    QMenu* help = bar->addMenuByKey("Help");
    bar->addItem(help, QStringLiteral("displayManual"), QStringLiteral("Skyloom Manual"), [this] { displayManual(); })
        ->setShortcut(QKeySequence::HelpContents);
    bar->addItem(help, QStringLiteral("displayTechManual"), QStringLiteral("Technical Manual"),
                 [this] { displayTechManual(); });
    bar->addItem(help, QStringLiteral("displayReleaseNotes"), QStringLiteral("Release Notes"),
                 [this] { displayReleaseNotes(); });
    bar->addItem(help, QStringLiteral("displayLicense"), QStringLiteral("Licence"), [this] { displayLicense(); });
    help->addSeparator();
    // The numbers 0 to 4 are positions in both page tables, and openWebPage() takes the same
    // number.
    for (int page = 0; page < 5; ++page)
        bar->addItem(help, QStringLiteral("openWebPage%1").arg(page), QString::fromLatin1(kWebPageTitles[page]),
                     [this, page] { openWebPage(page); });
    help->addSeparator();
    bar->addItem(help, QStringLiteral("debugDoReport"), QStringLiteral("Send a Problem Report..."),
                 [this] { debugDoReport(); });
    QMenu* debug = bar->addMenuByKey("Debugging", help);
    bar->addItem(debug, QStringLiteral("debugGenArchive"), QStringLiteral("Generate Test Archive..."),
                 [this] { debugGenArchive(); }, [this] { return SLDataManager1 != nullptr; });

    // The keys of the bar's items work in every window of the program.
    for (QAction* a : bar->items()) {
        // This runs after the last item has been added, as an item added later would keep Qt's
        // default of working in its own window only. Items without a key are passed over.
        if (!a->shortcut().isEmpty())
            a->setShortcutContext(Qt::ApplicationShortcut);
    }
    VControlPanel->setMainMenuBar(bar);
    // A bar made for a second panel finds the filter still in place, and eventFilter() looks up
    // the current bar by itself.
    if (!m_menus->keysWatched) {
        qApp->installEventFilter(m_menus);
        m_menus->keysWatched = true;
    }
}

// ---------------------------------------------------------------------------
// Show actions

void SkyloomController::showLog()
{
    LogWindow* w = m_logWindow.get();
    if (!w)
        return;
    // Faded in over twenty steps.
    w->setWindowOpacity(0);
    // Shown while fully transparent, so the window does not flash up at full strength before the
    // fade.
    w->show();
    w->raise();
    w->activateWindow();
    for (int step = 0; step < 20; ++step) {
        // The steps run from 0 to 0.95 in twentieths, and the line after the loop sets the full 1.
        // The waits alone come to 20 times 15 ms, or 0.3 seconds.
        w->setWindowOpacity(step * 0.05);
        QThread::msleep(15);
        // The loop holds the calling thread, so waiting events are let through at each step for
        // the change to be painted. Other handlers can therefore run before showLog() returns.
        drainRunLoop();
    }
    w->setWindowOpacity(1);
    drainRunLoop();
    Settings::logWinOpen.set(true);
}

void SkyloomController::menuUpdateNow()
{
    update_weather();
}

void SkyloomController::calibration()
{
    if (!m_stationHost || !m_appPlugIns)
        return;
    // Made on first use and kept for later calls. The window is lent the station host and the
    // plug-ins' channels and does not own them.
    if (!m_menus->calibrationWindow) {
        m_menus->calibrationWindow = new CalibrationWindow;
        m_menus->calibrationWindow->setMyController(m_stationHost.get(), &m_appPlugIns->channels());
    }
    // Called at each opening, not just when the window is made.
    m_menus->calibrationWindow->selectedFromMenu();
    m_menus->calibrationWindow->activateWindow();
}

void SkyloomController::showHardwareSettings()
{
    if (m_stationHost)
        m_stationHost->showHardwarePrefs();
}

void SkyloomController::showSyntheticChannelsManager()
{
    launchSynthChannelEditController();
    // Tested after the launch, so a launch that leaves no window ends quietly here.
    if (m_synthWindow)
        m_synthWindow->showWindow();
}

namespace {
void bringForward(QWidget* window)
{
    // Null is allowed, so the callers can pass on a window they were given without testing it
    // themselves.
    if (!window)
        return;
    // Shown first, because raising and activating have an effect only on a window that is visible.
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void SkyloomController::showDailyRainEditor()
{
    // The menu item is enabled at all times, so a click can come before the statistics exist; it
    // then does nothing.
    if (m_stats)
        bringForward(m_stats->rainEditController());
}

void SkyloomController::showDailySnowEditor()
{
    if (m_stats)
        bringForward(m_stats->snowEditController());
}

void SkyloomController::showDayTypesEditor()
{
    if (m_stats)
        bringForward(m_stats->dayTypeController());
}

void SkyloomController::createCustomGauge()
{
    if (m_customGauges)
        m_customGauges->manager()->createCustomGauge();
}

void SkyloomController::reloadCustomGaugeWindow()
{
    if (m_customGauges)
        m_customGauges->manager()->reloadWindow();
}

void SkyloomController::showCustomAlertUpgrade()
{
    // It may come while the start-up runs: a notice, which holds nothing up.
    // One at a time.
    if (m_alertUpgradeNotice)
        return;
    m_alertUpgradeNotice =
        notice(keyText("Custom Alerts Upgraded"),
               keyText("Your custom alerts have been updated to the Skyloom 2 format. Please check your custom "
                       "alerts at the earliest opportunity."),
               true);
}

// ---------------------------------------------------------------------------
// The about box and the documents

QWidget* SkyloomController::documentWindow(const QString& name) const
{
    if (!m_menus)
        return nullptr;
    // Looked up with find(), since the index operator would add an empty entry for every name
    // asked about.
    const auto it = m_menus->documents.find(name);
    // Null covers both a document never opened and one whose window has since been deleted; in
    // either case the caller makes a new window.
    return it == m_menus->documents.end() ? nullptr : it->second.data();
}

void SkyloomController::showAboutBox()
{
    const QString name = QStringLiteral("About");
    QWidget* box = documentWindow(name);
    // The box is filled once and then reused, credits included, unlike the windows of
    // showDocument(), which read their file at each opening.
    if (!box) {
        auto* dialog = new QDialog(nullptr, Qt::Dialog);
        dialog->setObjectName(QStringLiteral("AboutBox"));
        dialog->setWindowTitle(keyText("About Skyloom"));
        auto* icon = new QLabel(dialog);
        const QImage picture = Aux_UI::applicationPicture(256);
        QPixmap pixmap = QPixmap::fromImage(picture);
        // At a ratio of 2 a picture 256 pixels wide takes up 128 units of the layout and stays
        // sharp on dense screens.
        pixmap.setDevicePixelRatio(2.0);
        icon->setPixmap(pixmap);
        auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(keyText("Skyloom").toHtmlEscaped()), dialog);
        QFont big = title->font();
        big.setPointSize(big.pointSize() + 6);
        title->setFont(big);
        auto* version = new QLabel(
            Strings::format(QStringLiteral("Version %.2f  Build %i"), kVersion, SettingsRegistry::kBuildNumber), dialog);
        version->setObjectName(QStringLiteral("ApplicationVersion"));
        auto* credits = new QTextBrowser(dialog);
        credits->setObjectName(QStringLiteral("Credits"));
        // A link in the credits is not handed to the desktop's web browser.
        credits->setOpenExternalLinks(false);
        const QString html = readText(Paths::resource(QString::fromLatin1(kCredits)));
        if (!html.isEmpty()) {
            credits->setHtml(html);
        } else {
            QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            f.setPointSize(10);
            credits->setFont(f);
            // Set as plain text, so a translation that contains a character such as < is shown as
            // written and not read as markup.
            credits->setPlainText(keyText(kBuiltInCredits));
        }
        auto* top = new QHBoxLayout;
        top->addWidget(icon);
        auto* words = new QVBoxLayout;
        words->addStretch(1);
        words->addWidget(title);
        words->addWidget(version);
        words->addStretch(1);
        top->addLayout(words, 1);
        auto* layout = new QVBoxLayout(dialog);
        layout->addLayout(top);
        // The stretch factor gives the credits the extra height when the dialog is made larger.
        layout->addWidget(credits, 1);
        dialog->resize(420, 360);
        // Entered here so that the next call finds the box and ~MenuState() deletes it, as it has
        // no parent.
        m_menus->documents[name] = dialog;
        box = dialog;
    }
    bringForward(box);
}

void SkyloomController::showDocument(const QString& name, const QString& titleKey, const QString& file)
{
    // The name is the key in the table of documents. It must not be one used for another kind of
    // window, because what is found is cast to QTextBrowser unchecked; "About", for example, holds
    // a QDialog.
    QWidget* window = documentWindow(name);
    if (!window) {
        auto* browser = new QTextBrowser;
        browser->setObjectName(name);
        browser->setWindowTitle(Strings::get(titleKey));
        browser->setOpenExternalLinks(false);
        browser->resize(560, 520);
        m_menus->documents[name] = browser;
        window = browser;
    }
    // Read afresh each time: a missing document says so in the window.
    auto* browser = static_cast<QTextBrowser*>(window);
    const QString html = readText(Paths::resource(file));
    if (html.isEmpty())
        browser->setPlainText(Strings::format(QStringLiteral("The document \"%@\" is not present in this installation."),
                                              Strings::get(titleKey)));
    else
        browser->setHtml(html);
    bringForward(window);
}

// Opens a document with the desktop's program for it; false when it is
// missing. A desktop with nothing to open it with says so in a message.
bool SkyloomController::openWithDesktop(const QString& path)
{
    // A folder of that name also counts as missing, since only a file passes this test.
    if (!QFileInfo(path).isFile())
        return false;
    return m_services->openDocument(path);
}

void SkyloomController::sayCouldNotOpen(const QString& item, const QString& why)
{
    if (!ControllerText::onMainThread()) {
        // Windows may be handled on the main thread only, so the call is queued there with its own
        // copies of the two texts. The controller is the context object, and if it is destroyed
        // first the queued call is dropped.
        QMetaObject::invokeMethod(this, [this, item, why] { sayCouldNotOpen(item, why); }, Qt::QueuedConnection);
        return;
    }
    // Tested after the change of thread, so a message that was queued before the shutdown began is
    // not put up during it.
    if (shutting_down)
        return;
    // While the first start's questions are asked (the manual answered by
    // this failure among them), the message takes its turn after them
    // instead of covering the one on screen.
    if ((m_firstRunPrompt || !m_waitingPrompts.empty()) && !m_couldNotOpenTurn) {
        showPrompt([this, item, why] {
            // The flag lets the nested call pass the test above; without it the message would
            // queue itself again instead of being shown. The rollback restores the old value when
            // the function ends, by whatever way.
            const QScopedValueRollback<bool> turn(m_couldNotOpenTurn, true);
            sayCouldNotOpen(item, why);
            // The queue is handed the box just made, as the nested call has no return value.
            return m_couldNotOpenAlert.data();
        });
        return;
    }
    // One message at a time: a second failure replaces the first.
    if (m_couldNotOpenAlert)
        m_couldNotOpenAlert->close();
    // It stands over the window it would otherwise land behind: the
    // preferences when they are open (the first start's Setup opens them as
    // the manual fails), else the window in use.
    QWidget* over = m_prefs && m_prefs->isVisible() ? m_prefs.get() : QApplication::activeWindow();
    m_couldNotOpenAlert = AlertBox::show(
        AlertBox::Style::Critical, keyText("Could not open"),
        Strings::format(QStringLiteral("This desktop could not open %@ (%@). A web browser or a program for this "
                                       "kind of file may be missing."),
                        item, why),
        {QStringLiteral("OK")}, {}, -1, over);
    // Brought forward after it is shown, so it does not stay behind the window that was in use.
    m_couldNotOpenAlert->raise();
    m_couldNotOpenAlert->activateWindow();
}

QMessageBox* SkyloomController::couldNotOpenAlert() const
{
    // Null when no such message is open.
    return m_couldNotOpenAlert.data();
}

void SkyloomController::displayManual()
{
    if (openWithDesktop(Paths::resource(QString::fromLatin1(kUserManual))))
        return;
    // Reached only when the file is missing. A desktop with no program for it reports through its
    // own message, so the user does not get two.
    alert(keyText("Skyloom Manual"), keyText("Error: The Skyloom User Manual is not present."),
          {QStringLiteral("OK")}, false);
}

void SkyloomController::displayTechManual()
{
    if (openWithDesktop(Paths::resource(QString::fromLatin1(kTechManual))))
        return;
    alert(keyText("Skyloom Technical Manual"), keyText("Error: The Skyloom Technical Manual is not present."),
          {QStringLiteral("OK")}, false);
}

void SkyloomController::displayReleaseNotes()
{
    showDocument(QStringLiteral("ReleaseNotes"), QStringLiteral("Release Notes"), QString::fromLatin1(kReleaseNotes));
}

void SkyloomController::displayLicense()
{
    showDocument(QStringLiteral("Licence"), QStringLiteral("Licence"), QString::fromLatin1(kLicence));
}

// ---------------------------------------------------------------------------
// Web pages and debugging

void SkyloomController::openWebPage(int page)
{
    // The size is cast to int so that a negative page is compared as a signed number. With five
    // addresses, pages 0 to 4 pass and 5 is refused.
    if (page < 0 || page >= int(std::size(kWebPages)))
        return;
    openAddress(QString::fromLatin1(kWebPages[page]));
}

void SkyloomController::debugDoReport()
{
    openAddress(QString::fromLatin1(kSupportMail));
}

void SkyloomController::openAddress(const QString& url)
{
    m_services->openURL(url);
}

void SkyloomController::debugGenArchive()
{
    QElapsedTimer took;
    took.start();
    do_log_entry(QStringLiteral("Generating test archive."));
    const QStringList yesNo = {QStringLiteral("Yes"), QStringLiteral("No")};
    // Both questions must return 0, the position of "Yes" in the list. The second is asked only
    // after a Yes to the first, and any other answer ends the method before the data or the
    // locations are touched.
    const bool sure =
        alert(QStringLiteral("Sure you want to generate a test data set?"),
              QStringLiteral("This will generate data from beginning of 1999 to end of 2004 for each location. This "
                             "will create about 200 Megabytes of data and could take a while to run.")
                  + QString(41, u' ') + QStringLiteral("\n\nYour locations will be changed to debug locations and you "
                                                       "will need to restart Skyloom at the end of this operation."),
              yesNo, true, 1)
            == 0
        && alert(QStringLiteral("Are you really sure?"),
                 QStringLiteral("This will change your current locations to debug locations. Your data will remain "
                                "intact but you will need to reset the locations.")
                     + QString(40, u' ') + QStringLiteral("If you do click 'Yes' then the action will be performed. "),
                 yesNo, true, 1)
               == 0;
    if (!sure) {
        do_log_entry(QStringLiteral("User cancelled test archive creation."));
        return;
    }
    do_log_entry(QStringLiteral("Proceeeding with test archive generation."));
    if (SLDataManager1)
        SLDataManager1->generateDebugArchive();
    do_log_entry(QStringLiteral("Test archive for location 1 generated."));
    // The program keeps one store: locations 2 and 3 have nothing to generate.
    do_log_entry(QStringLiteral("Test archive for location 2 generated."));
    do_log_entry(QStringLiteral("Test archive for location 3 generated."));
    do_log_entry(QString::asprintf("Skyloom has finished generating the test data. Took %.2f seconds",
                                   double(took.elapsed()) / 1000.0));
    alert(QStringLiteral("Debug data created"), QStringLiteral("Click OK to quit Skyloom. "), {QStringLiteral("OK")},
          false);
    // Comes after the last message has been answered, as the first question announced that a
    // restart is needed once the locations have changed.
    SkyloomQuit();
}

// ---------------------------------------------------------------------------
// Window frames

FrameKeeper& SkyloomController::frameKeeper()
{
    // Made on the first call and kept. Callers get a reference, so they need no test and can ask
    // at any point of the start-up.
    if (!m_frameKeeper)
        m_frameKeeper = new FrameKeeper(this);
    return *m_frameKeeper;
}

// ---------------------------------------------------------------------------
// The tray icon's menu

QMenu* SkyloomController::trayMenu()
{
    if (!m_menus)
        return nullptr;
    if (!m_menus->trayMenu) {
        // A tray icon does not take ownership of its context menu, so the menu has no owner in
        // Qt's tree; ~MenuState() deletes it.
        auto* menu = new QMenu;
        menu->setObjectName(QStringLiteral("TrayMenu"));
        QAction* panel = menu->addAction(keyText("Control Panel"), [this] { showVControlPanel(); });
        panel->setObjectName(QStringLiteral("trayShowControlPanel"));
        QAction* windows = menu->addAction(keyText("Window"));
        windows->setObjectName(QStringLiteral("trayWindowMenu"));
        menu->addSeparator();
        QAction* quit = menu->addAction(keyText("Quit Skyloom"), [this] { SkyloomQuit(); });
        quit->setObjectName(QStringLiteral("trayQuit"));
        // The windows' menu is the menu bar's own, whose items follow what
        // is open; until the bar is made the item stays off.
        QObject::connect(menu, &QMenu::aboutToShow, m_menus, [this, windows] {
            // Looked up each time the tray menu opens, because the bar may have been made or
            // replaced since. The search goes by object name, so it depends on the bar's menu
            // being named "Window".
            QMenu* barWindows = m_menus->bar ? m_menus->bar->findChild<QMenu*>(QStringLiteral("Window")) : nullptr;
            // A null menu takes the submenu off again, so the item does not keep one whose bar has
            // gone.
            windows->setMenu(barWindows);
            windows->setEnabled(barWindows != nullptr);
        });
        m_menus->trayMenu = menu;
    }
    return m_menus->trayMenu;
}

// ---------------------------------------------------------------------------
// The live icon

QSystemTrayIcon* SkyloomController::trayIcon() const
{
    // Null before installMenus(), before the tray has been looked for, and on a desktop that has
    // none.
    return m_menus ? m_menus->tray : nullptr;
}

void SkyloomController::showIconPicture(const QImage&)
{
    // The live figure is the tray's (showTrayIcon); the windows' title bars
    // carry the program's own icon, drawn at the sizes they use.
    if (!m_menus->windowIconSet && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Done once per run, and only under a full QApplication, since a program without windows
        // has no window icon to set.
        QApplication::setWindowIcon(Aux_UI::applicationIcon());
        m_menus->windowIconSet = true;
    }
    // Called on every picture, though only the first call does any work, so the tray exists even
    // if no live icon has been drawn yet.
    ensureTray();
}

void SkyloomController::showTrayIcon(const QIcon& icon, const QString& toolTip)
{
    ensureTray();
    if (!m_menus->tray)
        return;
    // A null icon would leave an empty place in the tray, so the program's own picture stands in
    // for it.
    m_menus->tray->setIcon(icon.isNull() ? QIcon(QPixmap::fromImage(Aux_UI::applicationPicture())) : icon);
    m_menus->tray->setToolTip(toolTip);
}

void SkyloomController::ensureTray()
{
    if (!m_menus->trayChecked) {
        // Set before the answer is known, so a desktop without a tray is asked once and the note
        // below is logged once.
        m_menus->trayChecked = true;
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            // A child of MenuState, so it is deleted with it and needs no delete of its own.
            m_menus->tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(Aux_UI::applicationPicture())), m_menus);
            m_menus->tray->setToolTip(keyText("Skyloom"));
            m_menus->tray->setContextMenu(trayMenu());
            QObject::connect(m_menus->tray, &QSystemTrayIcon::activated, m_menus,
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 // Trigger is a plain click. The click that opens the context menu
                                 // has another reason and is left to the menu. A double click may
                                 // report both reasons, which only brings the same panel forward
                                 // twice.
                                 if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                                     showVControlPanel();
                             });
            // A tray icon stays hidden until it is shown, so this comes last, once the picture,
            // the menu and the click handler are in place.
            m_menus->tray->show();
        } else {
            SL_DIAG(QStringLiteral("This desktop has no system tray: the live icon is shown on the windows only."));
        }
    }
}
