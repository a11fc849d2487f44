// The program's single windows (statistics, the journal, the webcam, the
// floater, the export) come back where the user left them at the next start,
// the journal open again when it was open at quit, and a saved window layout
// brings them back too, not only the graph windows. (The preferences window is
// kept the same way; its smallest size is larger than the test's screen, so
// scripts/windows-x11.sh shows it.)
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <functional>

#include "app/CustomGaugesHost.h"
#include "app/FrameKeeper.h"
#include "app/MenuWindows.h"
#include "app/boot/BootTestSupport.h"
#include "gauges/floaterView.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Settings.h"
#include "publishing/JournalWindow.h"
#include "stats/StatsWindow.h"
#include "webcam/WebcamWindow.h"

namespace {

struct Framed
{
    const char* name;
    std::function<void(SkyloomController&)> open;
    std::function<QWidget*(SkyloomController&)> window;
};

const Framed kFramed[] = {
    {"Statistics", [](SkyloomController& c) { c.showStatsWindow(); },
     [](SkyloomController& c) -> QWidget* { return c.statsWindow(); }},
    {"Journal", [](SkyloomController& c) { c.journal(); },
     [](SkyloomController& c) -> QWidget* { return c.journalWindow(); }},
    {"Webcam", [](SkyloomController& c) { c.showLiveVideo(); },
     [](SkyloomController& c) -> QWidget* { return c.webcamWindow(); }},
    {"Floater", [](SkyloomController& c) { c.customGauges()->showFloater(); },
     [](SkyloomController& c) -> QWidget* { return c.customGauges()->floater(); }},
    {"Export", [](SkyloomController& c) { c.menuWindows().showDataExport(); },
     [](SkyloomController& c) -> QWidget* { return c.dataExportWindow(); }},
};

// Moves `window` (made smaller than the test's screen first) to a spot away
// from where a window without a saved frame is put, the first free spot from
// the top left, wholly on the screen; `step` 0 and 1 give two spots.
void moveAway(QWidget& window, int step)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.resize(std::max(window.minimumWidth(), area.width() / 2),
                  std::max(window.minimumHeight(), area.height() / 2));
    const QSize size = window.frameGeometry().size();
    window.move(area.left() + (area.width() - size.width()) * (1 + step) / 3,
                area.top() + 28 + (area.height() - 28 - size.height()) * (1 + step) / 3);
}

} // namespace

struct WindowFramesTest : BootFixture
{
    void start()
    {
        installDrivers();
        setStation(BootTest::kScripted, station(true));
        Defaults::sharedInstance().setBool(true, QStringLiteral("SkyloomImportComplete"));  // not a first launch
        // A webcam reading a picture file, so that its window opens.
        Settings::WebCamGlobalEnabled.setStored(1);
        Settings::webCamSource.setStored(1);
        Settings::floaterLocation.set(true);  // the floater switched on
        ASSERT_TRUE(controller->start({}));
        ASSERT_TRUE(controller->areWeBooted());
    }
};

TEST_F(WindowFramesTest, EachWindowComesBackWhereItWasAndTheJournalOpensAgain)
{
    start();
    std::vector<QRect> left;
    for (const Framed& f : kFramed) {
        f.open(*controller);
        QWidget* w = f.window(*controller);
        ASSERT_NE(w, nullptr) << f.name;
        moveAway(*w, 0);
        left.push_back(w->geometry());
    }
    controller->frameKeeper().saveAll();  // as at quit

    startAgain();
    start();
    for (size_t i = 0; i < std::size(kFramed); ++i) {
        const Framed& f = kFramed[i];
        SCOPED_TRACE(f.name);
        if (QLatin1String(f.name) == QLatin1String("Journal")) {
            ASSERT_NE(f.window(*controller), nullptr) << "open at quit, reopened";
            EXPECT_TRUE(f.window(*controller)->isVisible());
        } else {
            f.open(*controller);
        }
        EXPECT_EQ(f.window(*controller)->geometry(), left[i]);
    }
}

TEST_F(WindowFramesTest, ALayoutBringsBackTheOtherWindowsWithTheGraphs)
{
    start();
    SkyloomController& c = *controller;
    c.showVControlPanel();
    std::vector<QWidget*> windows;
    for (const Framed& f : kFramed) {
        f.open(c);
        windows.push_back(f.window(c));
    }
    windows.push_back(c.controlPanel());
    std::vector<QRect> saved;
    for (QWidget* w : windows) {
        moveAway(*w, 0);
        saved.push_back(w->geometry());
    }
    c.menuWindows().saveWindowLayout(1);
    for (size_t i = 0; i < windows.size(); ++i) {
        moveAway(*windows[i], 1);
        ASSERT_NE(windows[i]->geometry(), saved[i]) << windows[i]->objectName().toStdString();
    }

    c.menuWindows().applyWindowLayout(1);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->geometry(), saved[i]) << windows[i]->objectName().toStdString();
}
