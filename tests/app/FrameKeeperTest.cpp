// The single windows keep their frames across starts: each comes back where
// it was, wholly on a screen, without creeping.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/FrameKeeper.h"
#include "platform/Defaults.h"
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
        keeper.keep(&window, QStringLiteral("TestFrame"));
        window.show();
        window.setGeometry(120, 140, 320, 210);
        window.close();  // saved as it closes
        saved = window.geometry();
    }
    for (int start = 0; start < 3; ++start) {
        FrameKeeper keeper;
        QWidget window;
        keeper.keep(&window, QStringLiteral("TestFrame"));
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
        Defaults::sharedInstance().setObject(frame, QStringLiteral("TestFrame"));
        FrameKeeper keeper;
        QWidget window;
        keeper.keep(&window, QStringLiteral("TestFrame"));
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
    keeper.keep(&log, QStringLiteral("LogFrame"));
    keeper.keep(&panel, QStringLiteral("PanelFrame"));  // placed before the log is shown
    log.show();
    panel.show();
    keeper.keep(&third, QStringLiteral("ThirdFrame"));
    const QRect area = screenArea();
    for (const QWidget* w : {&log, &panel, &third})
        EXPECT_TRUE(area.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_FALSE(log.geometry().intersects(panel.geometry()));
    EXPECT_FALSE(third.geometry().intersects(log.geometry()));
    EXPECT_FALSE(third.geometry().intersects(panel.geometry()));
}
