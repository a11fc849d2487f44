// The control panel window as shown, with its key panel filled from the
// generated data: every text fits its column at the window's own scale, and
// the pictures for scripts/screenshots.sh.
#include "KeyPanelFixture.h"

#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QPainter>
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

// The relative luminance of a colour (WCAG 2).
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The lowest contrast ratio, over the key's texts as the window shows them,
// between a text's glyph pixels and the pixels up to two pixels round them,
// with the text it belongs to.
std::pair<double, QString> lowestTextContrast(SkyloomControlPanel& panel)
{
    const KeyView* key = panel.myKeyView();
    const QImage shown = panel.grab(key->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    std::pair<double, QString> lowest{1e9, QString()};
    const double ratio = shown.devicePixelRatio();
    for (const KeyView::KeyText& t : key->keyTexts(QSizeF(key->size()))) {
        // Where the glyphs are: the text alone, drawn the same way, over
        // its box and a margin.
        const QRect box =
            QFontMetricsF(t.font).boundingRect(t.text).translated(t.origin).toAlignedRect().adjusted(-4, -4, 4, 4);
        const QRect pixels(box.topLeft() * ratio, box.size() * ratio);
        QImage glyphs(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        glyphs.setDevicePixelRatio(ratio);
        glyphs.fill(Qt::transparent);
        {
            QPainter p(&glyphs);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(Qt::black);
            p.setFont(t.font);
            p.drawText(t.origin - QPointF(box.topLeft()), t.text);
        }
        double text = 0, around = 0;
        int textCount = 0, aroundCount = 0;
        for (int y = 0; y < glyphs.height(); ++y) {
            for (int x = 0; x < glyphs.width(); ++x) {
                const int alpha = qAlpha(glyphs.pixel(x, y));
                const QPoint at = pixels.topLeft() + QPoint(x, y);
                if (!shown.valid(at))
                    continue;
                if (alpha >= 250) {
                    text += luminance(shown.pixel(at));
                    ++textCount;
                    continue;
                }
                if (alpha > 0)
                    continue;
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx)
                        near = glyphs.valid(x + dx, y + dy) && qAlpha(glyphs.pixel(x + dx, y + dy)) >= 250;
                if (near) {
                    around += luminance(shown.pixel(at));
                    ++aroundCount;
                }
            }
        }
        if (textCount < 4 || aroundCount == 0)
            continue;
        const double a = text / textCount + 0.05, b = around / aroundCount + 0.05;
        const double contrast = std::max(a, b) / std::min(a, b);
        if (contrast < lowest.first)
            lowest = {contrast, t.text};
    }
    return lowest;
}

// The lowest contrast ratio, over the key's texts, between the text as the
// window draws it at `ratio` times (the glyphs' inner pixels) and the sky
// picture the window draws behind those same pixels, with the text it
// belongs to.
std::pair<double, QString> lowestContrastToTheSky(SkyloomControlPanel& panel, double ratio)
{
    const KeyView* key = panel.myKeyView();
    QImage shown(panel.size() * ratio, QImage::Format_RGB32);
    shown.setDevicePixelRatio(ratio);
    panel.render(&shown);
    const QImage sky = panel.backgroundImage().convertToFormat(QImage::Format_RGB32);
    std::pair<double, QString> lowest{1e9, QString()};
    for (const KeyView::KeyText& t : key->keyTexts(QSizeF(key->size()))) {
        const QRect box = QFontMetricsF(t.font).boundingRect(t.text).translated(t.origin).toAlignedRect();
        QImage glyphs(box.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        glyphs.setDevicePixelRatio(ratio);
        glyphs.fill(Qt::transparent);
        {
            QPainter p(&glyphs);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(Qt::black);
            p.setFont(t.font);
            p.drawText(t.origin - QPointF(box.topLeft()), t.text);
        }
        double text = 0, behind = 0;
        int count = 0;
        for (int y = 0; y < glyphs.height(); ++y) {
            for (int x = 0; x < glyphs.width(); ++x) {
                if (qAlpha(glyphs.pixel(x, y)) < 250)
                    continue;
                const QPoint device = (box.topLeft() + key->pos()) * ratio + QPoint(x, y);
                const QPoint logical = box.topLeft() + key->pos() + QPoint(int(x / ratio), int(y / ratio));
                if (!shown.valid(device) || !sky.valid(logical))
                    continue;
                text += KeyView::luminance(shown.pixel(device));
                behind += KeyView::luminance(sky.pixel(logical));
                ++count;
            }
        }
        if (count < 4)
            continue;
        const double contrast = KeyView::contrast(text / count, behind / count);
        if (contrast < lowest.first)
            lowest = {contrast, t.text};
    }
    return lowest;
}

} // namespace

// After sunset the sky behind the key darkens over a hundred minutes. At
// every step of it the letters themselves, not an edge round them, stand
// out from the sky drawn behind them by the ratio asked of body text, at
// 100% and 200%.
TEST_F(KeyPanelTest, TheTextStandsOutFromTheSkyBehindItThroughDusk)
{
    setSetting("locationSet", true);
    SkyloomControlPanel panel;
    showPanel(panel, false);
    for (int minutesAfterSunset : {0, 5, 10, 16, 20, 30, 40, 50, 60, 75, 90, 100}) {
        panel.myKeyView()->force_redraw(minutesAfterSunset > 15);
        panel.updateBGImage(minutesAfterSunset);
        for (double ratio : {1.0, 2.0}) {
            const auto [contrast, text] = lowestContrastToTheSky(panel, ratio);
            EXPECT_GE(contrast, 4.5) << minutesAfterSunset << " minutes after sunset at " << ratio * 100 << "%: \""
                                     << text.toStdString() << "\"";
        }
    }
}

// The key's text reads on every sky behind it: by day, through dusk (the
// night text comes once the night share passes 15, over a picture that is
// still mostly day) and at night. Each text's glyphs against the pixels round
// them reach the contrast ratio of 4.5 asked of body text.
TEST_F(KeyPanelTest, EveryTextReadsOnEverySky)
{
    setSetting("locationSet", true);
    SkyloomControlPanel panel;
    showPanel(panel, false);
    for (int night : {0, 10, 16, 30, 50, 75, 100}) {
        panel.myKeyView()->force_redraw(night > 15);
        panel.updateBGImage(night);
        const auto [ratio, text] = lowestTextContrast(panel);
        EXPECT_GE(ratio, 4.5) << "night share " << night << ": \"" << text.toStdString() << "\"";
    }
}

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
    for (const KeyView::KeyText& t : panel.myKeyView()->keyTexts(QSizeF(panel.myKeyView()->size())))
        EXPECT_EQ(t.colour, QColor::fromRgbF(0.8f, 0.8f, 0.8f)) << t.text.toStdString();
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
    // Dusk: the night text over a picture that is still mostly day.
    for (int share : {20, 50, 75}) {
        SkyloomControlPanel panel;
        showPanel(panel, true);
        panel.updateBGImage(share);
        EXPECT_FALSE(::Screenshots::saveWidget(panel, QStringLiteral("ControlPanelDusk%1").arg(share)).isEmpty());
    }
    // Scrolled into history.
    cursor = indexOf(StatsFixture::at(2025, 12, 18, 6, 13));
    SkyloomControlPanel panel;
    showPanel(panel, false);
    panel.setHistText(QStringLiteral("Historical Conditions"));
    EXPECT_FALSE(::Screenshots::saveWidget(panel, QStringLiteral("ControlPanelHistory")).isEmpty());
}
