/*
 * Walks the running program through a table of windows, saves a picture of each as a PNG and then
 * quits. startIfAsked() polls until the first sample is in or a time limit has passed, then calls
 * runTour() once, which takes the table in order: open, settle, grab, save, hide. An opener that
 * answers null costs one picture, not the tour. The work happens on the main thread, inside a
 * timer's slot, so settle() has to keep events moving while the tour runs. The environment
 * variable read by folder() is both the switch and the output path.
 */
#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <memory>

#include "app/LogWindow.h"
#include "app/MainMenuBar.h"
#include "app/QuitWindow.h"
#include "app/SkyloomController.h"
#include "customgraphs/CustomGraphManager.h"
#include "app/CurrentConditionsHost.h"
#include "app/CustomGaugesHost.h"
#include "gauges/CurrentConditionsWindow.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "plugins/AppPlugInManager.h"
#include "prefs/MyPrefsController.h"
#include "prefs/Status.h"
#include "publishing/JournalWindow.h"
#include "station/CalibrationWindow.h"
#include "station/CommsSetupWindow.h"
#include "stats/NOAAWindow.h"
#include "stats/StatsListWindows.h"
#include "app/StatsService.h"
#include "stats/StatsWindow.h"
#include "synthetic/SynthChannelWindow.h"

namespace ScreenshotTour {
namespace {

template <typename W>
QWidget* shown(W* window)
{
    // Null passes straight through, so an entry can hand over a window that may not exist and
    // leave the skipping to runTour().
    if (!window)
        return nullptr;
    window->show();
    window->raise();
    return window;
}

// A built-in graph window by its layout order, opened as the menu opens it.
QWidget* graphWindow(SkyloomController& controller, int order)
{
    // The window is asked for after the open call, so a window that is first made by opening it is
    // found too. A null answer makes the tour skip this stop.
    controller.showGraphWindow(order);
    return controller.graphWindows().window(order);
}

// The preferences window at one of its tabs.
QWidget* prefsTab(SkyloomController& c, int tab)
{
    // The Preferences stops share this one window and differ in the tab alone, 0 to 7. runTour()
    // hides the window after each picture, so showPrefs() is needed at every stop, not just the
    // first.
    c.showPrefs();
    c.prefsController()->theTabView()->setCurrentIndex(tab);
    return c.prefsController();
}

// One menu of the control panel's menu bar, opened below its title.
QWidget* openMenu(SkyloomController& c, const char* key)
{
    MainMenuBar* bar = c.mainMenuBar();
    if (!bar)
        return nullptr;
    // The key is compared with the menu's object name, not with its visible title, so a translated
    // title does not matter. With no such child the answer is null and the stop is skipped.
    auto* menu = bar->findChild<QMenu*>(QString::fromLatin1(key));
    if (!menu)
        return nullptr;
    // The bar is refreshed before its geometry is read, so the title's rectangle belongs to the
    // bar as it now stands.
    bar->refresh();
    const QRect title = bar->actionGeometry(menu->menuAction());
    // popup() returns at once, where exec() would block the tour until somebody closed the menu.
    // It takes a global position, hence the mapping from the bar's own coordinates.
    menu->popup(bar->mapToGlobal(title.bottomLeft()));
    return menu;
}

// The tour, in order. One line per window.
const Stop kStops[] = {
    {"ControlPanel", [](SkyloomController& c) -> QWidget* { c.showVControlPanel(); return c.controlPanel(); }},
    {"Log", [](SkyloomController& c) { return shown(c.logWindow()); }},
    {"CurrentConditions",
     [](SkyloomController& c) -> QWidget* {
         // The lambda writes out its return type because nullptr and a window pointer would
         // otherwise deduce two different types. The same holds for the other entries with an
         // early return.
         if (!c.currentConditions())
             return nullptr;
         c.currentConditions()->showCC();
         return c.currentConditions()->CCWin();
     }},
    {"CommsSetup",
     [](SkyloomController& c) -> QWidget* {
         c.showCommsSetupWindow();
         c.commsSetupWindow()->setupComms();
         return c.commsSetupWindow();
     }},
    {"Calibration",
     [](SkyloomController& c) -> QWidget* {
         // The static pointer keeps one calibration window for later calls. Being a QPointer it
         // turns null if the window is deleted elsewhere, and a new one is then made and
         // connected.
         static QPointer<CalibrationWindow> window;
         if (!c.getStationPlugInManager() || !c.getAppPlugInManager())
             return nullptr;
         if (!window) {
             window = new CalibrationWindow;
             window->setMyController(c.getStationPlugInManager(), &c.getAppPlugInManager()->channels());
         }
         window->selectedFromMenu();
         return window.data();
     }},
    {"SyntheticChannels",
     [](SkyloomController& c) -> QWidget* {
         if (!c.getSynthChannelWindow())
             return nullptr;
         c.getSynthChannelWindow()->showWindow();
         return c.getSynthChannelWindow();
     }},
    {"Statistics", [](SkyloomController& c) -> QWidget* { c.showStatsWindow(); return c.statsWindow(); }},
    {"RainEdits", [](SkyloomController& c) { return shown(c.statsService()->rainEditController()); }},
    {"SnowEdits", [](SkyloomController& c) { return shown(c.statsService()->snowEditController()); }},
    {"DayTypes", [](SkyloomController& c) { return shown(c.statsService()->dayTypeController()); }},
    {"GraphWindow-Temperature", [](SkyloomController& c) { return graphWindow(c, 1); }},
    {"GraphWindow-DewPoint", [](SkyloomController& c) { return graphWindow(c, 2); }},
    {"GraphWindow-WindChill", [](SkyloomController& c) { return graphWindow(c, 3); }},
    {"GraphWindow-HeatIndex", [](SkyloomController& c) { return graphWindow(c, 4); }},
    {"GraphWindow-CloudBase", [](SkyloomController& c) { return graphWindow(c, 5); }},
    {"GraphWindow-Pressure", [](SkyloomController& c) { return graphWindow(c, 6); }},
    {"GraphWindow-WindSpeed", [](SkyloomController& c) { return graphWindow(c, 7); }},
    {"GraphWindow-WindDirection", [](SkyloomController& c) { return graphWindow(c, 8); }},
    {"GraphWindow-RainRate", [](SkyloomController& c) { return graphWindow(c, 9); }},
    {"GraphWindow-RainTotal", [](SkyloomController& c) { return graphWindow(c, 10); }},
    {"GraphWindow-Humidity", [](SkyloomController& c) { return graphWindow(c, 11); }},
    {"GraphWindow-InsideTemperature", [](SkyloomController& c) { return graphWindow(c, 12); }},
    {"GraphWindow-InsideHumidity", [](SkyloomController& c) { return graphWindow(c, 13); }},
    {"GraphWindow-SolarRadiation", [](SkyloomController& c) { return graphWindow(c, 14); }},
    {"GraphWindow-UVIndex", [](SkyloomController& c) { return graphWindow(c, 15); }},
    {"Backup", [](SkyloomController& c) { c.showBackupWindow(); return c.backupWindow(); }},
    {"WeatherFacts", [](SkyloomController& c) { c.showWeatherFactsEditor(); return c.weatherFactsEditor(); }},
    {"DataExport",
     [](SkyloomController& c) {
         c.menuWindows().showDataExport();
         return c.dataExportWindow();
     }},
    {"DataBrowser",
     [](SkyloomController& c) {
         c.menuWindows().showDataViewer();
         return c.dataViewerWindow();
     }},
    {"Journal", [](SkyloomController& c) -> QWidget* { c.journal(); return c.journalWindow(); }},
    {"About", [](SkyloomController& c) { c.showAboutBox(); return c.documentWindow(QStringLiteral("About")); }},
    {"ReleaseNotes",
     [](SkyloomController& c) {
         c.displayReleaseNotes();
         return c.documentWindow(QStringLiteral("ReleaseNotes"));
     }},
    {"MenuStation", [](SkyloomController& c) { return openMenu(c, "Station"); }},
    {"MenuWindow", [](SkyloomController& c) { return openMenu(c, "Window"); }},
    {"CustomGraph",
     [](SkyloomController& c) -> QWidget* {
         CustomGraphManager* m = c.getCustomGraphManager();
         if (!m)
             return nullptr;
         // With no custom graph yet one is created, so that index 0 exists below. Note that
         // showing goes by index while window() wants the graph's ID.
         if (m->getNumberOfGraphs() == 0)
             m->createCustomGraph();
         m->showCustomGraph(0);
         // The cast gives null when the window is not a QWidget, which the tour treats as a stop
         // that could not be opened.
         return dynamic_cast<QWidget*>(m->window(m->getGraphID(0)));
     }},
    {"NOAAReports", [](SkyloomController& c) -> QWidget* { c.showNOAAWindow(); return c.noaaWindow(); }},
    {"Preferences-General", [](SkyloomController& c) { return prefsTab(c, 0); }},
    {"Preferences-Location", [](SkyloomController& c) { return prefsTab(c, 1); }},
    {"Preferences-Display", [](SkyloomController& c) { return prefsTab(c, 2); }},
    {"Preferences-Web", [](SkyloomController& c) { return prefsTab(c, 3); }},
    {"Preferences-Uploads", [](SkyloomController& c) { return prefsTab(c, 4); }},
    {"Preferences-EmailSpeech", [](SkyloomController& c) { return prefsTab(c, 5); }},
    {"Preferences-Webcam", [](SkyloomController& c) { return prefsTab(c, 6); }},
    {"Preferences-Alerts", [](SkyloomController& c) { return prefsTab(c, 7); }},
    {"Status", [](SkyloomController& c) -> QWidget* { c.showStatus(); return c.statusWindow(); }},
    // The first start's first question, as the sampling cycle asks it.
    {"FirstStartQuestion",
     [](SkyloomController& c) -> QWidget* {
         c.checkReadManual();
         return c.firstRunPrompt();
     }},
    // Gauges -> Floater while the floater is switched off.
    {"FloaterSwitchedOff",
     [](SkyloomController& c) -> QWidget* {
         if (!c.customGauges())
             return nullptr;
         // The user's setting is remembered, switched off just for the menu call that brings up
         // the note, and put back at once, so the tour leaves it as it was.
         const bool on = Settings::floaterLocation.get();
         Settings::floaterLocation.set(false);
         c.menuWindows().chooseFloater();
         Settings::floaterLocation.set(on);
         return c.customGauges()->floaterNote();
     }},
    {"Quitting",
     [](SkyloomController& c) -> QWidget* {
         c.showQuitWindow();
         return c.quitWindow();
     }},
};

// How long the tour waits for the first sample before it goes on without.
constexpr int kFirstSampleWaitMs = 90000;
// Spent in full on each window that opens, so this value largely decides how long the tour takes.
constexpr int kSettleMs = 1000;

// Runs the event loop instead of sleeping, because layout, painting and timers need events to be
// processed. processEvents() returns early when nothing is pending, so the loop repeats until the
// deadline.
void settle()
{
    QDeadlineTimer done(kSettleMs);
    while (!done.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the whole tour in one call and ends by quitting the program, so it must not be entered a
// second time.
void runTour(SkyloomController& controller)
{
    const QDir out(folder());
    QDir().mkpath(out.path());
    const int scale = qRound(qApp->devicePixelRatio());
    // Names become file names, so dots, slashes and spaces are refused; an entry with such a name
    // is passed over without a log line.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const Stop& stop : kStops) {
        const QString name = QString::fromLatin1(stop.name);
        if (!safeName.match(name).hasMatch())
            continue;
        QWidget* window = stop.open(controller);
        if (!window) {
            SL_DIAG(QStringLiteral("Screenshot tour: %1 could not be opened").arg(name));
            continue;
        }
        settle();
        // grab() renders the widget itself rather than copying the screen, so windows lying over
        // it do not show in the picture.
        const QPixmap picture = window->grab();
        const QString path = out.filePath(QStringLiteral("%1@%2x.png").arg(name).arg(scale));
        if (!picture.save(path, "PNG"))
            SL_DIAG(QStringLiteral("Screenshot tour: could not save %1").arg(path));
        // The control panel stays open because the menu stops later in the table pop up from its
        // menu bar.
        if (name != QLatin1String("ControlPanel"))
            window->hide();
    }
    // The Quitting stop was merely hidden above; dismiss() also stops its busy indicator before
    // the real quit presents the window again.
    if (controller.quitWindow())
        controller.quitWindow()->dismiss();
    // Quits without the confirmation countdown, which would otherwise be aborted with nobody there
    // to answer it.
    controller.terminateFromSignal();
}

} // namespace

QString folder()
{
    return QString::fromLocal8Bit(qgetenv("SKYLOOM_SCREENSHOT_TOUR"));
}

void startIfAsked(SkyloomController& controller)
{
    // An unset variable reads as an empty text, which means an ordinary launch.
    if (folder().isEmpty())
        return;
    SL_DIAG(QStringLiteral("Screenshot tour into %1").arg(folder()));
    // Shared because the lambda below goes on using it after this function has returned.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto* poll = new QTimer(&controller);
    poll->setInterval(500);
    QObject::connect(poll, &QTimer::timeout, &controller, [poll, waited, &controller] {
        // Both conditions must hold to keep waiting. Checked every 500 ms: without a sample, a
        // tick at 89800 ms still waits and the one at about 90300 ms starts the tour.
        if (!controller.hasFirstSampleBeenTaken() && waited->elapsed() < kFirstSampleWaitMs)
            return;
        // Stopped before runTour(), whose settle() processes events: a timer still running would
        // fire there and start a second tour inside the first. It is deleted later because this
        // code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        runTour(controller);
    });
    poll->start();
}

} // namespace ScreenshotTour
