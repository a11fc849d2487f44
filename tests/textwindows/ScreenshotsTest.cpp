// A designed custom text window with a background picture, for
// scripts/screenshots.sh.
#include "TextWindowTestSupport.h"

#include "support/Screenshots.h"
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowView.h"
#include "textwindows/CustomTextWindowWindow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace D = CustomTextWindowDefinition;

namespace {

// A sky over a line of hills, drawn here.
QImage landscape()
{
    // The new image holds undefined pixels until painted, so the sky has to cover the whole
    // rectangle before anything is drawn on it.
    QImage image(560, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 360);
    // The last stop is at 0.7 of the 360-pixel height, so from y = 252 down the sky keeps its
    // palest colour.
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.7, QColor(170, 205, 235));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // The path begins and ends on the bottom edge, so filling it closes the shape along that edge
    // and colours everything below the ridge.
    QPainterPath hills(QPointF(0, 360));
    hills.lineTo(0, 290);
    hills.cubicTo(140, 230, 260, 320, 380, 270);
    hills.cubicTo(460, 240, 520, 260, 560, 250);
    hills.lineTo(560, 360);
    p.fillPath(hills, QColor(60, 110, 60));
    return image;
}

// Selects the item's whole document and merges the font and colour into it, so properties not set
// here stay as they were. The size is fitted last, because the new font changes how much room the
// text needs.
void style(CTWTextField* item, const QString& family, double size, const QColor& colour, bool bold)
{
    QTextCursor cursor(item->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(size);
    f.setForeground(colour);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.mergeCharFormat(f);
    // As after the user's first release: no background of its own.
    item->setBackgroundDrawn(false, Qt::transparent);
    item->sizeToFit();
}

} // namespace

TEST_F(TextWindowTest, ScreenshotsDesignedCustomTextWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    FakeSources fake;
    fake.answers.insert(QStringLiteral("STAT$TEMPERATURE:MAX:TODAY$"), QStringLiteral("24.8"));
    fake.answers.insert(QStringLiteral("STAT$TEMPERATURE:MIN:TODAY$"), QStringLiteral("11.2"));
    class Host : public CustomTextWindowManagerHost
    {
    public:
        void drainRunLoop() override {}
    } host;
    // The factory decides the type of window the manager creates, and the static_cast further down
    // relies on it being a CustomTextWindowWindow.
    CustomTextWindowManager manager(host, CustomTextWindowWindow::factory(&fake));
    manager.initWithController();
    manager.createCustomTextWindow();
    const qint64 id = manager.getCTWID(0);
    manager.setImage(landscape(), id);
    auto* w = static_cast<CustomTextWindowWindow*>(manager.window(id));
    // Matches the 560 by 360 pixels of the landscape set as the background.
    w->resize(560, 360);
    CustomTextWindowView* canvas = w->view();
    canvas->setSkyloom(&fake, w);
    canvas->addDataItem(1);
    canvas->addMiscItem(D::kCurrentDate);
    canvas->addMiscItem(D::kBarometricTrend);
    canvas->addStatsQuery();
    canvas->stopEditingOnAllViews();
    // Taken before doLoad adds the fifth item, so indexes 0 to 3 stand for the data item, the
    // date, the trend and the stats query in the order they were added.
    const QList<CTWTextField*> items = canvas->items();
    style(items[0], QStringLiteral("DejaVu Sans"), 48, Qt::white, true);
    style(items[1], QStringLiteral("DejaVu Sans"), 14, QColor(230, 240, 255), false);
    style(items[2], QStringLiteral("DejaVu Serif"), 18, QColor(255, 230, 120), true);
    style(items[3], QStringLiteral("DejaVu Sans"), 16, Qt::white, false);
    // The fifth item is loaded from a map that carries its own position and query text. Both tags
    // are keys of fake.answers, which supply 24.8 and 11.2.
    canvas->doLoad({QVariantMap{{D::kViewType, 100001}, {D::kItemX, 30.0}, {D::kItemY, 130.0},
                                {D::kQueryText, QStringLiteral("High STAT$TEMPERATURE:MAX:TODAY$ / low "
                                                               "STAT$TEMPERATURE:MIN:TODAY$")}}});
    style(canvas->items().last(), QStringLiteral("DejaVu Sans"), 16, Qt::white, false);
    // Origins are set after styling has fitted the sizes. The loaded item already sits at y = 130,
    // between the stats query at 100 and the trend at 170.
    items[0]->setOrigin(QPointF(30, 250));
    items[1]->setOrigin(QPointF(34, 225));
    items[2]->setOrigin(QPointF(30, 170));
    items[3]->setOrigin(QPointF(30, 100));
    canvas->update();
    // An empty result counts as a picture that was not saved and fails the test.
    EXPECT_FALSE(Screenshots::saveWidget(*w, QStringLiteral("CustomTextWindow")).isEmpty());
}
