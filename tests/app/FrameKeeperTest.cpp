// The single windows keep their frames across starts: each comes back where
// it was, wholly on a screen, without creeping.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/FrameKeeper.h"
#include "history/WindowFrame.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "support/FreshSettingsTest.h"

namespace {

class FrameKeeperTest : public FreshSettingsTest
{
};

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

TEST_F(FrameKeeperTest, AFrameComesBackWhereItWasAcrossStarts)
{
    QRect saved;
    {
        FrameKeeper keeper;
        QWidget window;
        window.resize(300, 200);
        keeper.keep(&window, Settings::DataBrowserFrame);
        window.show();
        window.setGeometry(120, 140, 320, 210);
        window.close();  // saved as it closes
        saved = window.geometry();
    }
    for (int start = 0; start < 3; ++start) {
        FrameKeeper keeper;
        QWidget window;
        keeper.keep(&window, Settings::DataBrowserFrame);
        EXPECT_EQ(window.geometry(), saved) << "start " << start;
        window.show();
        keeper.saveAll();  // as at quit
    }
}

TEST_F(FrameKeeperTest, AFrameSavedOffTheScreenComesBackWhollyOnIt)
{
    const QRect area = screenArea();
    for (const QString& frame : {QStringLiteral("%1 40 400 300").arg(area.right() - 100),
                                 QStringLiteral("-300 -300 400 300"), QStringLiteral("50 %1 400 300").arg(area.bottom())}) {
        Settings::DataBrowserFrame.setStored(frame);
        FrameKeeper keeper;
        QWidget window;
        keeper.keep(&window, Settings::DataBrowserFrame);
        EXPECT_TRUE(area.contains(window.geometry())) << frame.toStdString();
        // With room for its title bar below the available area's top.
        EXPECT_TRUE(area.contains(window.geometry().adjusted(0, -28, 0, 0))) << frame.toStdString();
        EXPECT_EQ(window.size(), QSize(400, 300));
    }
}

// Windows with no saved frame (a first start: the log, then the control
// panel) do not open on the same spot, one over the other.
TEST_F(FrameKeeperTest, WindowsWithNoSavedFrameDoNotCoverEachOther)
{
    FrameKeeper keeper;
    QWidget log, panel, third;
    log.resize(300, 200);
    panel.resize(320, 220);
    third.resize(200, 150);
    keeper.keep(&log, Settings::LogWindowFrame);
    keeper.keep(&panel, Settings::SkyloomTodayWindow21);  // placed before the log is shown
    log.show();
    panel.show();
    keeper.keep(&third, Settings::NOAAWindowFrame);
    const QRect area = screenArea();
    for (const QWidget* w : {&log, &panel, &third})
        EXPECT_TRUE(area.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_FALSE(log.geometry().intersects(panel.geometry()));
    EXPECT_FALSE(third.geometry().intersects(log.geometry()));
    EXPECT_FALSE(third.geometry().intersects(panel.geometry()));
}

// A window at the top edge has its content just below the desktop's title
// bar, which can be lower than the room kept for one: it comes back there,
// not lower.
TEST_F(FrameKeeperTest, AWindowAtTheTopEdgeComesBackAtTheSameHeight)
{
    const QRect area = screenArea();
    for (int titleBar : {18, 24, 28, 40}) {
        const QRect saved(area.left() + 30, area.top() + titleBar, 400, 300);
        Settings::DataBrowserFrame.setStored(QStringLiteral("%1 %2 400 300").arg(saved.x()).arg(saved.y()));
        FrameKeeper keeper;
        QWidget window;
        keeper.keep(&window, Settings::DataBrowserFrame);
        EXPECT_EQ(window.geometry(), saved) << titleBar;
    }
}

// Whatever the window's frame turns out to be once shown (a taller window,
// borders, a tray at the bottom edge), it lies within the available area.
TEST_F(FrameKeeperTest, AShownWindowLiesWithinTheAvailableArea)
{
    const QRect area(0, 0, 1000, 700);  // a tray takes the bottom of a 1000x740 screen
    const struct
    {
        QRect outer, kept;
    } cases[] = {
        {{100, 500, 300, 260}, {100, 440, 300, 260}},     // below the bottom edge, under the tray
        {{900, 100, 300, 200}, {700, 100, 300, 200}},     // beyond the right edge
        {{-50, -20, 300, 200}, {0, 0, 300, 200}},         // above and left
        {{100, 100, 1200, 800}, {0, 0, 1200, 800}},       // larger than the area: its top left in it
        {{100, 100, 300, 200}, {100, 100, 300, 200}},     // already within
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowFrame::keptInArea(c.outer, area), c.kept) << c.outer.x() << "," << c.outer.y();

    // A window restored at the bottom of the screen that grows before it is
    // shown (a menu bar added to its layout) is moved up, not left hanging
    // below the edge.
    const QRect screen = screenArea();
    Settings::SkyloomTodayWindow21.setStored(QStringLiteral("60 %1 400 300").arg(screen.bottom() + 1 - 300));
    FrameKeeper keeper;
    QWidget panel;
    keeper.keep(&panel, Settings::SkyloomTodayWindow21);
    panel.resize(400, 360);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(panel.frameGeometry())) << panel.frameGeometry().y();
}
