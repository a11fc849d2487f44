// The control panel window as shown, with its key panel filled from the
// generated data: every text fits its column at the window's own scale, and
// the pictures for scripts/screenshots.sh.
#include "KeyPanelFixture.h"

#include <QFontMetricsF>
#include <QPixmap>
#include <QtTest/QTest>

#include "history/SkyloomControlPanel.h"
#include "support/Screenshots.h"

namespace {

void showPanel(SkyloomControlPanel& panel, bool night)
{
    panel.setMyController({}, QString());
    panel.setHistText(QStringLiteral("Today"));
    panel.setStatusText(QStringLiteral("V3.30  Build 255 12:00:00 Jan  1 2026"));
    panel.myKeyView()->force_redraw(night);
    panel.updateBGImage(night ? 100 : 0);
    panel.show();
    QTest::qWait(20);
}

// The texts of the shown key that need more width than their column gives.
QStringList textsPastTheirColumn(const SkyloomControlPanel& panel)
{
    const KeyView* key = panel.myKeyView();
    QPixmap device(key->size() * key->devicePixelRatioF());
    device.setDevicePixelRatio(key->devicePixelRatioF());
    QStringList out;
    for (const KeyView::KeyText& t : key->keyTexts(QSizeF(key->size()))) {
        if (QFontMetricsF(t.font, &device).horizontalAdvance(t.text) > t.room)
            out << t.text;
    }
    return out;
}

} // namespace

TEST_F(KeyPanelTest, TheShownWindowsKeyFitsItsColumns)
{
    setSetting("locationSet", true);
    setSetting("pressureUnitsMenu", 1);
    setSetting("winddirectionUnitsMenu", 1);
    SkyloomControlPanel panel;
    showPanel(panel, true);
    EXPECT_GE(panel.myKeyView()->width(), SkyloomControlPanel::kKeyWidth);
    EXPECT_TRUE(textsPastTheirColumn(panel).isEmpty()) << textsPastTheirColumn(panel).join(" | ").toStdString();
    // The night text is light grey on the night picture.
    EXPECT_EQ(panel.myKeyView()->textColour(), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
}

// Each sample hands the panel its light again: the picture is drawn anew
// only when the light, the location or the size changed.
TEST_F(KeyPanelTest, TheBackgroundIsDrawnAgainOnlyWhenItsLightChanges)
{
    setSetting("locationSet", true);
    SkyloomControlPanel panel;
    showPanel(panel, true);
    const qint64 night = panel.backgroundImage().cacheKey();
    panel.updateBGImage(100);
    EXPECT_EQ(panel.backgroundImage().cacheKey(), night);
    panel.updateBGImage(40);
    const qint64 dusk = panel.backgroundImage().cacheKey();
    EXPECT_NE(dusk, night);
    EXPECT_EQ(panel.nightShare(), 40);
    setSetting("locationSet", false);
    panel.updateBGImage(40);
    EXPECT_NE(panel.backgroundImage().cacheKey(), dusk);
}

class ScreenshotsHistory : public KeyPanelTest
{
};

TEST_F(ScreenshotsHistory, ControlPanelByDayAndByNight)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    setSetting("locationSet", true);
    for (bool night : {false, true}) {
        SkyloomControlPanel panel;
        showPanel(panel, night);
        EXPECT_TRUE(textsPastTheirColumn(panel).isEmpty());
        EXPECT_FALSE(
            ::Screenshots::saveWidget(panel, night ? QStringLiteral("ControlPanelNight") : QStringLiteral("ControlPanelDay"))
                .isEmpty());
    }
    // Scrolled into history.
    cursor = indexOf(StatsFixture::at(2025, 12, 18, 6, 13));
    SkyloomControlPanel panel;
    showPanel(panel, false);
    panel.setHistText(QStringLiteral("Historical Conditions"));
    EXPECT_FALSE(::Screenshots::saveWidget(panel, QStringLiteral("ControlPanelHistory")).isEmpty());
}
