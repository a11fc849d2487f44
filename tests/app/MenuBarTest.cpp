// The menu bar of the control panel window on a booted controller: every
// item that can run opens its window (or records its open state, or reaches
// the desktop), the items of windows made elsewhere follow their slots, and
// the live icon reaches the windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>


#include "app/MenuWindowsAdapter.h"
#include "app/ControllerRemote.h"
#include "app/LogWindow.h"
#include "app/MainMenuBar.h"
#include "app/CustomTextWindowsHost.h"
#include "app/boot/BootTestSupport.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowsMenu.h"
#include "app/CurrentConditionsHost.h"
#include "platform/Settings.h"
#include "gauges/CurrentConditionsWindow.h"
#include "gauges/currentConditionsView.h"
#include "app/CustomGaugesHost.h"
#include "gauges/CustomGaugesMenu.h"
#include "gauges/floaterView.h"
#include "history/Aux_UI.h"
#include "prefs/Status.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/SkyloomControlPanel.h"
#include "publishing/webDirectoryDialog.h"
#include "imagery/SkyloomImageViewer.h"
#include "plugins/AppPlugInToolMenu.h"
#include "station/CalibrationWindow.h"
#include "stats/NOAAWindow.h"
#include "stats/StatsListWindows.h"
#include "publishing/JournalWindow.h"
#include "stats/StatsWindow.h"
#include "app/StatsService.h"
#include "synthetic/SynthChannelWindow.h"

namespace {

// The controller's menu windows, apart from the ones a test offers itself:
// those are disabled until offered, and opening them records a call.
struct OfferedWindows final : MenuWindowsAdapter
{
    using MenuWindowsAdapter::MenuWindowsAdapter;
    static constexpr Item kStandIns[] = {Item::StatsWindow, Item::PrintDialog,       Item::NOAAWindow,
                                         Item::Prefs,       Item::BackUp,            Item::GraphWindow,
                                         Item::ApplyWindowLayout, Item::SaveWindowLayout};
    QList<Item> offered;
    QStringList calls;
    QMenu* graphsMenu = nullptr;

    static bool standsIn(Item item) { return std::find(std::begin(kStandIns), std::end(kStandIns), item) != std::end(kStandIns); }
    bool offers(Item item) const override { return standsIn(item) ? offered.contains(item) : true; }
    void showStatsWindow() override { calls << QStringLiteral("stats"); }
    void showPrintDialog() override { calls << QStringLiteral("print"); }
    void showNOAAWindow() override { calls << QStringLiteral("noaa"); }
    void showPrefs() override { calls << QStringLiteral("prefs"); }
    void backUp() override { calls << QStringLiteral("backup"); }
    void showGraphWindow(int g) override { calls << QStringLiteral("graph %1").arg(g); }
    void applyWindowLayout(int n) override { calls << QStringLiteral("apply %1").arg(n); }
    void saveWindowLayout(int n) override { calls << QStringLiteral("save %1").arg(n); }
    QMenu* customGraphsMenu() override { return graphsMenu; }
};

struct MenuBarFixture : BootFixture
{
    QStringList opened;     // documents and addresses handed to the desktop
    OfferedWindows* windows = nullptr;  // owned by the controller
    // How documents and addresses are opened: recorded in `opened`, refused,
    // or by the real desktop opener.
    enum class Opener { Record, Refuse, Desktop } openWith = Opener::Record;
    struct MenuServices final : BootServices
    {
        MenuBarFixture& m;
        MenuServices(SkyloomController& c, MenuBarFixture& fixture)
            : BootServices(c, fixture, fixture.opened), m(fixture) {}
        bool openDocument(const QString& path) override
        {
            if (m.openWith == Opener::Desktop)
                return ControllerServicesAdapter::openDocument(path);
            return m.openWith == Opener::Record && BootServices::openDocument(path);
        }
        bool openURL(const QString& url) override
        {
            return m.openWith == Opener::Desktop ? ControllerServicesAdapter::openURL(url) : BootServices::openURL(url);
        }
    };
    void boot(bool keepControllerSlots = false)
    {
        Defaults::sharedInstance().setBool(true, QStringLiteral("SkyloomImportComplete"));
        Defaults::sharedInstance().setInteger(9, QStringLiteral("docsVersion"));
        installDrivers();
        setStation(BootTest::kScripted, station(true));
        controller->setServices(std::make_unique<MenuServices>(*controller, *this));
        ASSERT_TRUE(controller->start({}));
        ASSERT_TRUE(controller->areWeBooted());
        ASSERT_TRUE(controller->mainMenuBar());
        if (keepControllerSlots)
            return;
        // The windows that other parts of the program open are left out here
        // (their own test offers them).
        auto standIns = std::make_unique<OfferedWindows>(*controller);
        windows = standIns.get();
        controller->setMenuWindows(std::move(standIns));
        controller->mainMenuBar()->refresh();
    }
    QAction* item(const char* name) const { return controller->mainMenuBar()->item(QString::fromLatin1(name)); }
    static bool visible(const QWidget* w) { return w && w->isVisible(); }
    bool key(const char* name) const { return Defaults::sharedInstance().boolForKey(QString::fromLatin1(name)); }
    template <typename W>
    static bool aTopLevelShows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<W*>(w) && w->isVisible())
                return true;
        return false;
    }
};

} // namespace

TEST_F(MenuBarFixture, EveryItemThatCanRunOpensItsWindow)
{
    boot();
    SkyloomController& c = *controller;
    EXPECT_EQ(c.controlPanel()->layout()->menuBar(), c.mainMenuBar());

    // Each runnable item: how the test closes the window first (or clears the
    // key), and what shows that the item did its work.
    struct Steps
    {
        std::function<void()> before;
        std::function<bool()> done;
    };
    struct Check
    {
        const char* name;
        Steps steps;
    };
    auto set = [](const char* k, bool on) { Defaults::sharedInstance().setBool(on, QString::fromLatin1(k)); };
    // The custom text windows' file panels answer "cancelled".
    QStringList panels;
    c.customTextWindows()->filePanel = [&panels](bool save, const QString& extension, const QString&) {
        panels << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + extension;
        return QString();
    };
    const Check checks[] = {
        {"showAboutBox", {{}, [&] { return visible(c.documentWindow(QStringLiteral("About"))); }}},
        {"SkyloomQuit", {}},  // run below, last
        {"menuUpdateNow", {{}, [&] { return log.contains("Fetching data from weather station..."); }}},
        {"calibration", {{}, [] { return aTopLevelShows<CalibrationWindow>(); }}},
        // The driver's own window: the host asks the driver; nothing to see here.
        {"showHardwareSettings", {{}, [] { return true; }}},
        {"showSyntheticChannelsManager",
         {[&] { c.getSynthChannelWindow()->hide(); }, [&] { return visible(c.getSynthChannelWindow()); }}},
        {"showDailyRainEditor", {{}, [&] { return visible(c.statsService()->rainEditController()); }}},
        {"showDailySnowEditor", {{}, [&] { return visible(c.statsService()->snowEditController()); }}},
        {"showDayTypesEditor", {{}, [&] { return visible(c.statsService()->dayTypeController()); }}},
        {"showWeatherFacts", {{}, [&] { return visible(c.weatherFactsEditor()); }}},
        {"showDataExport", {{}, [&] { return visible(c.dataExportWindow()); }}},
        {"showDataViewer", {{}, [&] { return visible(c.dataViewerWindow()); }}},
        {"journal", {{}, [&] { return visible(c.journalWindow()); }}},
        {"showAuxCustomWebList", {{}, [&] { return visible(c.showAuxCustomWebList()); }}},
        {"showWebDirectory", {{}, [&] { return visible(c.getWebDirectoryDialog()); }}},
        {"showCC",
         {[&] { c.currentConditions()->hideCC(); },
          [&] { return visible(c.currentConditions()->CCWin()) && key("CCWinOpen"); }}},
        {"changeShowSolar",
         {[&] { set("ShowSolar", false); c.currentConditions()->solarAction()->setChecked(false); },
          [&] { return key("ShowSolar"); }}},
        {"showFloater",
         {[&] {
              set("floaterLocation", true);  // the floater is switched on
              c.customGauges()->floater()->hide();
          },
          [&] { return visible(c.customGauges()->floater()); }}},
        {"customGaugesMenu", {{}, [&] { return item("customGaugesMenu")->menu() == c.customGauges()->menu(); }}},
        {"createCustomTextWindow",
         {{}, [&] { return c.customTextWindows()->manager()->definitions().size() == 1; }}},
        {"loadCustomTextWindowSet", {[&] { panels.clear(); }, [&] { return panels == QStringList{"open ctws"}; }}},
        {"loadCustomTextWindow", {[&] { panels.clear(); }, [&] { return panels == QStringList{"open ctw"}; }}},
        {"saveCustomTextWindowSet", {[&] { panels.clear(); }, [&] { return panels == QStringList{"save ctws"}; }}},
        {"customTextWindowsMenu",
         {{}, [&] { return item("customTextWindowsMenu")->menu() == c.customTextWindows()->menu(); }}},
        {"toolMenu", {{}, [&] { return item("toolMenu")->menu() == c.getToolMenu()->toolMenu(); }}},
        {"showVController",
         {[&] { c.controlPanel()->close(); }, [&] { return visible(c.controlPanel()) && key("controllerWinOpen"); }}},
        {"showLog",
         {[&] { c.logWindow()->close(); }, [&] { return visible(c.logWindow()) && key("logWinOpen"); }}},
        {"showImageViewer", {{}, [&] { return visible(c.getImageViewer()) && key("ImageViewerWinOpen"); }}},
        {"showStatus", {{}, [&] { return visible(c.statusWindow()) && key("StatusWinOpen"); }}},
        {"displayManual", {{}, [&] { return opened.size() == 1 && opened[0].endsWith("docs/SkyloomUserManual.html"); }}},
        // Both manuals are handed to the desktop only when the file is there.
        {"displayTechManual",
         {{}, [&] { return opened.size() == 1 && opened[0].endsWith("docs/SkyloomTechnicalManual.html"); }}},
        {"displayReleaseNotes",
         {{},
          [&] {
              auto* w = qobject_cast<QTextBrowser*>(c.documentWindow(QStringLiteral("ReleaseNotes")));
              return visible(w) && w->toPlainText().contains("release notes");
          }}},
        {"displayLicense",
         {{},
          [&] {
              auto* w = qobject_cast<QTextBrowser*>(c.documentWindow(QStringLiteral("Licence")));
              return visible(w) && w->toPlainText().contains("is not present");
          }}},
        // The webcam is off by default: the window is not shown, an alert says why.
        {"showLiveVideo",
         {{},
          [&] {
              return alerts == QStringList{"Can't display video preview window as the web-cam is disabled in "
                                           "Skyloom's preferences."};
          }}},
        {"debugDoReport", {{}, [&] { return opened.size() == 1 && opened[0].startsWith("mailto:"); }}},
        {"debugGenArchive",
         {[&] { alertAnswer = 1; }, [&] { return log.contains("User cancelled test archive creation."); }}},
    };
    QStringList webPages;
    for (QAction* a : c.mainMenuBar()->items()) {
        if (!a->isEnabled())
            continue;
        const QString name = a->objectName();
        opened.clear();
        alerts.clear();
        log.clear();
        if (name.startsWith("openWebPage")) {
            a->trigger();
            ASSERT_EQ(opened.size(), 1) << name.toStdString();
            EXPECT_TRUE(opened[0].startsWith("https://")) << opened[0].toStdString();
            webPages << opened[0];
            continue;
        }
        const Check* check = nullptr;
        for (const Check& k : checks)
            if (name == QLatin1String(k.name))
                check = &k;
        ASSERT_TRUE(check) << "an item nobody checks: " << name.toStdString();
        if (name == QLatin1String("SkyloomQuit"))
            continue;
        if (check->steps.before)
            check->steps.before();
        a->trigger();
        EXPECT_TRUE(check->steps.done()) << name.toStdString();
    }
    webPages.removeDuplicates();
    EXPECT_EQ(webPages.size(), 5);

    // Quit ends the program through the quit sequence.
    c.OK_to_shutdown = true;
    item("SkyloomQuit")->trigger();
    EXPECT_TRUE(c.shuttingDown());
}

TEST_F(MenuBarFixture, FillingASlotEnablesItsItemWhichThenCallsIt)
{
    boot();
    MainMenuBar* bar = controller->mainMenuBar();
    QStringList& calls = windows->calls;
    QMenu customGraphs;
    using Item = MenuWindows::Item;
    struct Slot
    {
        QStringList items;                 // the items the window serves
        Item window;
        QStringList expected;              // the calls of triggering them in turn
    };
    const Slot table[] = {
        {{"showStatsWindow"}, Item::StatsWindow, {"stats"}},
        {{"showPrintDialog"}, Item::PrintDialog, {"print"}},
        {{"showNOAAWindow"}, Item::NOAAWindow, {"noaa"}},
        {{"showPrefs"}, Item::Prefs, {"prefs"}},
        {{"showGraphWindow1", "showGraphWindow8", "showGraphWindow15"}, Item::GraphWindow,
         {"graph 1", "graph 8", "graph 15"}},
        {{"applyWindowLayout0", "applyWindowLayout1", "applyWindowLayout5"}, Item::ApplyWindowLayout,
         {"apply 0", "apply 1", "apply 5"}},
        {{"saveWindowLayout1", "saveWindowLayout5"}, Item::SaveWindowLayout, {"save 1", "save 5"}},
    };
    for (const Slot& s : table) {
        for (const QString& name : s.items)
            EXPECT_FALSE(bar->item(name)->isEnabled()) << name.toStdString();
        windows->offered << s.window;
        // Opening the menu asks again.
        QMenu* menu = qobject_cast<QMenu*>(bar->item(s.items.front())->parent());
        ASSERT_TRUE(menu);
        emit menu->aboutToShow();
        calls.clear();
        for (const QString& name : s.items) {
            EXPECT_TRUE(bar->item(name)->isEnabled()) << name.toStdString();
            bar->item(name)->trigger();
        }
        EXPECT_EQ(calls, s.expected);
    }
    // The custom graphs' own menu hangs under its item once the manager has one.
    EXPECT_FALSE(bar->item("customGraphsMenu")->isEnabled());
    customGraphs.addAction(QStringLiteral("New Custom Graph"));
    windows->graphsMenu = &customGraphs;
    bar->refresh();
    EXPECT_TRUE(bar->item("customGraphsMenu")->isEnabled());
    EXPECT_EQ(bar->item("customGraphsMenu")->menu(), &customGraphs);
}

TEST_F(MenuBarFixture, TheControllerFillsTheSlotsOfItsOwnWindows)
{
    boot(true);
    SkyloomController& c = *controller;
    for (const char* name : {"showStatsWindow", "showNOAAWindow", "showPrintDialog", "showGraphWindow8",
                             "applyWindowLayout0", "saveWindowLayout1", "customGraphsMenu"}) {
        ASSERT_TRUE(item(name)) << name;
        EXPECT_TRUE(item(name)->isEnabled()) << name;
    }
    item("showStatsWindow")->trigger();
    EXPECT_TRUE(visible(c.statsWindow()));
    item("showNOAAWindow")->trigger();
    EXPECT_TRUE(visible(c.noaaWindow()));
    item("showGraphWindow8")->trigger();
    EXPECT_TRUE(visible(c.graphWindows().window(8)));
    EXPECT_TRUE(key("WinddirectionGraphWinOpen"));
}

TEST_F(MenuBarFixture, ClosingTheLogWindowRecordsItClosed)
{
    boot();
    controller->showLog();
    EXPECT_TRUE(key("logWinOpen"));
    controller->logWindow()->close();
    EXPECT_FALSE(key("logWinOpen"));
}

// The journal is headed with the station's name as the location pane shows
// it, also while the factory names stand ("Local", not "My Station").
TEST_F(MenuBarFixture, TheJournalIsHeadedWithTheNameTheLocationPaneShows)
{
    boot();
    controller->journal();
    ASSERT_NE(controller->journalWindow(), nullptr);
    QStringList labels;
    for (const QLabel* l : controller->journalWindow()->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Journal For Local"))) << labels.join('|').toStdString();
}

TEST_F(MenuBarFixture, MissingManualSaysSo)
{
    boot();
    openWith = Opener::Refuse;
    controller->displayManual();
    EXPECT_EQ(alerts, QStringList{"Skyloom Manual"});
}

// A desktop with no program for the manual or a web page (no browser): the
// user is told in a message, not only in the log.
TEST_F(MenuBarFixture, ADesktopThatCannotOpenSaysSoInAMessage)
{
    boot();
    // The desktop's opener, as xdg-open answers without a browser.
    const QString bin = m_home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    openWith = Opener::Desktop;

    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* item;
    };
    const Case cases[] = {
        {"manual", [this] { controller->displayManual(); }, "SkyloomUserManual.html"},
        {"web page", [this] { controller->openWebPage(0); }, "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(StationTest::waitFor([&] { return controller->couldNotOpenAlert() != nullptr; }));
        QMessageBox* box = controller->couldNotOpenAlert();
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->informativeText().contains(QString::fromLatin1(c.item))) << box->informativeText().toStdString();
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(controller->couldNotOpenAlert(), nullptr);
    }
    qputenv("PATH", path);
    EXPECT_TRUE(alerts.isEmpty());
}

// The windows' title bars carry the program's icon, drawn at the sizes they
// use, whatever the live figure (the tray's) shows.
TEST_F(MenuBarFixture, TheWindowsCarryTheProgramsIconNotTheLiveFigure)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("Location1InUse"));
    boot();
    const QIcon program = QApplication::windowIcon();
    EXPECT_EQ(program.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    for (int size : {16, 32, 48})
        EXPECT_EQ(program.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  Aux_UI::applicationPicture(size))
            << size;
    controller->update_dock_icon();
    EXPECT_EQ(Aux_UI::sharedInstance().measurement(), 2);  // the live figure was drawn
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), program.cacheKey());
}

// Gauges -> Floater while the floater is switched off (it then draws
// nothing) says so, and where to switch it on, instead of showing nothing:
// in a note with the information icon (a setting, not a fault) that waits
// for nobody, one however often the item is chosen.
TEST_F(MenuBarFixture, TheFloaterMenuSaysWhyNothingShowsWhileItIsOff)
{
    boot();
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("floaterLocation"));
    alerts.clear();
    item("showFloater")->trigger();
    QPointer<QMessageBox> note = controller->customGauges()->floaterNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Floater");
    EXPECT_EQ(note->icon(), QMessageBox::Information);
    EXPECT_FALSE(note->isModal());
    item("showFloater")->trigger();
    EXPECT_EQ(controller->customGauges()->floaterNote(), note.data());
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == "Floater")
            ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_FALSE(visible(controller->customGauges()->floater()));

    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("floaterLocation"));
    item("showFloater")->trigger();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(visible(controller->customGauges()->floater()));
    EXPECT_TRUE(note.isNull() || !note->isVisible()) << "the note goes once the floater shows";
}

TEST_F(MenuBarFixture, TheTrayMenuLeadsBackToAClosedControlPanel)
{
    boot();
    SkyloomController& c = *controller;
    c.showVControlPanel();
    c.controlPanel()->close();
    ASSERT_FALSE(visible(c.controlPanel()));
    QMenu* menu = c.trayMenu();
    ASSERT_TRUE(menu);
    // The windows' menu is the bar's own, reachable while the panel is closed.
    emit menu->aboutToShow();
    QAction* windows = menu->findChild<QAction*>(QStringLiteral("trayWindowMenu"));
    ASSERT_TRUE(windows && windows->menu());
    EXPECT_TRUE(windows->isEnabled());
    EXPECT_TRUE(windows->menu()->actions().contains(item("showLog")));
    menu->findChild<QAction*>(QStringLiteral("trayShowControlPanel"))->trigger();
    EXPECT_TRUE(visible(c.controlPanel()));
    EXPECT_TRUE(key("controllerWinOpen"));
}

TEST_F(MenuBarFixture, TheTrayMenuQuits)
{
    boot();
    controller->OK_to_shutdown = true;
    controller->trayMenu()->findChild<QAction*>(QStringLiteral("trayQuit"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->shuttingDown());
}

TEST_F(MenuBarFixture, TheBarsKeysWorkWhileTheControlPanelIsClosed)
{
    boot();
    SkyloomController& c = *controller;
    c.showVControlPanel();
    c.controlPanel()->close();
    c.showLog();
    QWidget* other = c.logWindow();
    ASSERT_TRUE(visible(other));
    c.OK_to_shutdown = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QApplication::sendEvent(other, &press);
    // A plain key after it: the program takes a modifier still held at the
    // next start as a request for safe mode.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QApplication::sendEvent(other, &plain);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.shuttingDown());
}

TEST_F(BootFixture, WithoutATrayTheControlPanelAlwaysReopens)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    Defaults::sharedInstance().setBool(true, QStringLiteral("SkyloomImportComplete"));
    Defaults::sharedInstance().setBool(false, QStringLiteral("controllerWinOpen"));
    ASSERT_TRUE(controller->start({}));
    ASSERT_EQ(controller->trayIcon(), nullptr);  // the offscreen desktop has none
    ASSERT_TRUE(controller->controlPanel());
    EXPECT_TRUE(controller->controlPanel()->isVisible());
}

TEST_F(MenuBarFixture, FirstStartTicksAndEmptyMenus)
{
    boot();
    SkyloomController& c = *controller;
    // The solar dial is shown at first start, and its tick says so.
    ASSERT_TRUE(c.currentConditions()->CCview());
    EXPECT_TRUE(c.currentConditions()->CCview()->showSolar());
    EXPECT_TRUE(c.currentConditions()->solarAction()->isChecked());
    // The Tools item is off while no plug-in has put a tool in its menu.
    c.mainMenuBar()->refresh();
    QMenu* tools = c.getToolMenu()->toolMenu();
    ASSERT_TRUE(tools);
    tools->clear();
    c.mainMenuBar()->refresh();
    EXPECT_FALSE(item("toolMenu")->isEnabled());
    tools->addAction(QStringLiteral("A tool"));
    c.mainMenuBar()->refresh();
    EXPECT_TRUE(item("toolMenu")->isEnabled());
}

// The remote-control service's picture of a custom text window comes from
// the window's manager, within the size bounds.
TEST_F(MenuBarFixture, RemotePicturesOfCustomTextWindows)
{
    boot();
    SkyloomController& c = *controller;
    c.customTextWindows()->manager()->createCustomTextWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(c.customTextWindows()->manager()->definitions().size(), 1);
    const qint64 id = c.customTextWindows()->manager()->getCTWID(0);
    ControllerRemote remote(c);
    const std::optional<QByteArray> sized = remote.customTextWindowPicture(id, 200, 100).bytes;
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(QImage::fromData(*sized).size(), QSize(200, 100));
    EXPECT_TRUE(remote.customTextWindowPicture(id, 0, 0).bytes.has_value());  // its own size
    EXPECT_FALSE(remote.customTextWindowPicture(id, 5000, 100).bytes.has_value());
    EXPECT_FALSE(remote.customTextWindowPicture(id + 1, 200, 100).bytes.has_value());
}

// The current-conditions window's midnight reset box shows its setting and
// stores the user's choice.
TEST_F(MenuBarFixture, TheMidnightResetBoxKeepsItsSetting)
{
    boot();
    controller->currentConditions()->showCC();
    auto* box = controller->currentConditions()->CCWin()->findChild<QCheckBox*>(QStringLiteral("gaugesResetMinMax"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());  // the factory value
    box->click();
    EXPECT_FALSE(Settings::ResetGaugesMinMaxAtMidnight.get());
    Settings::ResetGaugesMinMaxAtMidnight.set(true);
    controller->startUpSteps().initGaugesResetMinMax();
    EXPECT_TRUE(box->isChecked());
}
