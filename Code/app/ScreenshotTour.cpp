#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

#include "app/LogWindow.h"
#include "app/QuitWindow.h"
#include "app/SkyloomController.h"
#include "gauges/CurrentConditionsHost.h"
#include "gauges/CurrentConditionsWindow.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Diagnostics.h"
#include "plugins/AppPlugInManager.h"
#include "station/CalibrationWindow.h"
#include "station/CommsSetupWindow.h"
#include "stats/NOAAWindow.h"
#include "stats/StatsListWindows.h"
#include "stats/StatsService.h"
#include "synthetic/SynthChannelWindow.h"

namespace ScreenshotTour {
namespace {

template <typename W>
QWidget* shown(W* window)
{
    if (!window)
        return nullptr;
    window->show();
    window->raise();
    return window;
}

// The tour, in order. One line per window.
const Stop kStops[] = {
    {"ControlPanel", [](SkyloomController& c) -> QWidget* { c.showVControlPanel(); return c.controlPanel(); }},
    {"Log", [](SkyloomController& c) { return shown(c.logWindow()); }},
    {"CurrentConditions",
     [](SkyloomController& c) -> QWidget* {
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
    {"RainEdits", [](SkyloomController& c) { return shown(c.statsService()->rainEditController()); }},
    {"SnowEdits", [](SkyloomController& c) { return shown(c.statsService()->snowEditController()); }},
    {"DayTypes", [](SkyloomController& c) { return shown(c.statsService()->dayTypeController()); }},
    {"NOAAReports", [](SkyloomController& c) -> QWidget* { c.showNOAAWindow(); return c.noaaWindow(); }},
    {"Quitting",
     [](SkyloomController& c) -> QWidget* {
         c.showQuitWindow();
         return c.quitWindow();
     }},
};

// How long the tour waits for the first sample before it goes on without.
constexpr int kFirstSampleWaitMs = 90000;
constexpr int kSettleMs = 1000;

void settle()
{
    QDeadlineTimer done(kSettleMs);
    while (!done.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void runTour(SkyloomController& controller)
{
    const QDir out(folder());
    QDir().mkpath(out.path());
    const int scale = qRound(qApp->devicePixelRatio());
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
        const QPixmap picture = window->grab();
        const QString path = out.filePath(QStringLiteral("%1@%2x.png").arg(name).arg(scale));
        if (!picture.save(path, "PNG"))
            SL_DIAG(QStringLiteral("Screenshot tour: could not save %1").arg(path));
        if (name != QLatin1String("ControlPanel"))
            window->hide();
    }
    if (controller.quitWindow())
        controller.quitWindow()->dismiss();
    controller.terminateFromSignal();
}

} // namespace

QString folder()
{
    return QString::fromLocal8Bit(qgetenv("SKYLOOM_SCREENSHOT_TOUR"));
}

void startIfAsked(SkyloomController& controller)
{
    if (folder().isEmpty())
        return;
    SL_DIAG(QStringLiteral("Screenshot tour into %1").arg(folder()));
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto* poll = new QTimer(&controller);
    poll->setInterval(500);
    QObject::connect(poll, &QTimer::timeout, &controller, [poll, waited, &controller] {
        if (!controller.hasFirstSampleBeenTaken() && waited->elapsed() < kFirstSampleWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        runTour(controller);
    });
    poll->start();
}

} // namespace ScreenshotTour
