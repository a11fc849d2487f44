// The canvas of a custom text window in a real window, offscreen: item
// texts and queries, records, editing with synthesized mouse and key
// events, the clipboard between windows, undo, and pictures.
#include "TextWindowTestSupport.h"

#include "textwindows/CTWRtf.h"
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowView.h"
#include "textwindows/CustomTextWindowWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace D = CustomTextWindowDefinition;

namespace {

// A query tag runs from "STAT$" to a closing "$". The fake sources look up answers by the whole
// tag, both marks included.
const QString kMax = QStringLiteral("STAT$TEMPERATURE:MAX:TODAY$");
const QString kMin = QStringLiteral("STAT$TEMPERATURE:MIN:TODAY$");

QVariantMap record(int code, double x, double y, const QString& query = {})
{
    QVariantMap r{{D::kViewType, code}, {D::kItemX, x}, {D::kItemY, y}, {D::kItemWidth, 80.0},
                  {D::kItemHeight, 20.0}, {D::kToolTip, QStringLiteral("tip")}};
    // Tests for null and not for empty: without the argument the record has no query key at all,
    // while an empty query would still be stored.
    if (!query.isNull())
        r.insert(D::kQueryText, query);
    return r;
}

// A press, moves and a release as the window system sends them, at global
// positions.
void mouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::KeyboardModifiers mods = {})
{
    // Mapped anew for each event, because a dragged item moves under the pointer and its local
    // coordinates change with it.
    const QPointF local = w->mapFromGlobal(QPointF(global));
    // On a release the button is no longer held, so it is left out of the held set; a press and a
    // move carry it.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, QPointF(global), Qt::LeftButton, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

// The event goes straight to the widget, so the tests don't depend on keyboard focus.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(w, &e);
}

class ViewTest : public TextWindowTest
{
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        // The windows made by this factory take their values from the fake sources, which must
        // therefore outlive the manager.
        manager = std::make_unique<CustomTextWindowManager>(host, CustomTextWindowWindow::factory(&fake));
        manager->initWithController();
    }
    void TearDown() override
    {
        manager.reset();
        // Objects released with deleteLater go when an event loop runs, and none does here. Their
        // deletion is forced now, while the base fixture is still set up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TextWindowTest::TearDown();
    }
    CustomTextWindowWindow* newWindow()
    {
        // A new window is added at the end of the list, so its id is read from the last
        // definition. The cast holds because this fixture's factory makes windows of that class.
        manager->createCustomTextWindow();
        auto* w = static_cast<CustomTextWindowWindow*>(manager->window(manager->definitions().last().toMap()
                                                                           .value(D::kUniqueId).toLongLong()));
        // A fixed size gives known ground to tests that resize the window or look at its picture.
        w->resize(400, 300);
        return w;
    }
    static QPoint globalOf(CustomTextWindowView* canvas, const QPointF& canvasPoint)
    {
        // Canvas points count y upwards from the bottom; toWidget turns them into Qt's downward
        // direction before the step to the screen.
        return canvas->mapToGlobal(canvas->toWidget(canvasPoint));
    }

    FakeSources fake;
    // Every question answered OK, no run loop turns.
    class Host : public CustomTextWindowManagerHost
    {
    public:
        // 1 is the answer for OK.
        int alert(const QString&, const QString&, const QStringList&) override { return 1; }
        void drainRunLoop() override {}
    } host;
    // Declared after the fake sources and the host, so it is destroyed before both.
    std::unique_ptr<CustomTextWindowManager> manager;
};

} // namespace

TEST_F(ViewTest, ATagUsedTwiceOnACanvasIsAskedOncePerRefreshAndAnswersAreNotSearchedAgain)
{
    fake.answers.insert(kMax, QStringLiteral("25.1"));
    // An answer that holds its own tag: searched again, it would grow forever.
    fake.answers.insert(kMin, QStringLiteral("(") + kMin + QStringLiteral(")"));
    CustomTextWindowView* canvas = newWindow()->view();
    canvas->doLoad({record(100000, 10, 10, QStringLiteral("High ") + kMax + QStringLiteral(" / ") + kMax),
                    record(100001, 10, 40, kMax + QStringLiteral(" low ") + kMin),
                    record(100002, 10, 70, kMax + QStringLiteral(" then STAT$UNCLOSED"))});
    // Loading may already have asked for the tags, so the counts start from the refresh below.
    fake.asked.clear();
    canvas->update();
    // The tag stands four times on the canvas, twice in the first item and once in each of the
    // others, yet a single answer serves them all.
    EXPECT_EQ(fake.asked.value(kMax), 1);
    EXPECT_EQ(fake.asked.value(kMin), 1);
    // "STAT$UNCLOSED" has no closing mark, so it isn't asked and stays in the text as it is.
    EXPECT_EQ(fake.asked.size(), 2);
    EXPECT_EQ(canvas->items().at(0)->toPlainText(), QStringLiteral("High 25.1 / 25.1"));
    EXPECT_EQ(canvas->items().at(1)->toPlainText(), QStringLiteral("25.1 low (") + kMin + QStringLiteral(")"));
    EXPECT_EQ(canvas->items().at(2)->toPlainText(), QStringLiteral("25.1 then STAT$UNCLOSED"));
    canvas->update();
    // An answer is shared within one refresh but not kept for the next, or the items would go on
    // showing old values.
    EXPECT_EQ(fake.asked.value(kMax), 2);
}

TEST_F(ViewTest, ItemsShowTheirValuesAndStoredQueryCodesStayFree)
{
    CustomTextWindowView* canvas = newWindow()->view();
    // Six records go in and five items come out: the last has a query code but no query, so there
    // is nothing it could show.
    canvas->doLoad({record(1, 0, 0), record(D::kBarometricTrend, 0, 30), record(10050, 0, 60),
                    record(100000, 0, 90, kMax), record(100001, 0, 120, kMin), record(100005, 0, 150)});
    // The query record without a query text is gone.
    ASSERT_EQ(canvas->items().size(), 5);
    EXPECT_EQ(canvas->items().at(0)->toPlainText(), QString::fromUtf8("21.5 °C"));
    EXPECT_EQ(canvas->items().at(1)->toPlainText(), QStringLiteral("Steady"));
    // A code that is not known still makes an item, with a text that says so.
    EXPECT_EQ(canvas->items().at(2)->toPlainText(), QStringLiteral("Unknown misc. item!"));
    // Loaded query items show their query until the refresh.
    EXPECT_EQ(canvas->items().at(3)->toPlainText(), kMax);
    // 100000 and 100001 are in use, so 100002 is the next. The dropped record with 100005 has no
    // effect on the numbering.
    EXPECT_EQ(canvas->getUniqueStatsQueryID(), 100002);
    // A number once handed out is not offered again, even though no item has taken it yet.
    EXPECT_EQ(canvas->getUniqueStatsQueryID(), 100003);
}

TEST_F(ViewTest, FontsAndColoursOfTheFirstCharacterSurviveRefreshAndStorage)
{
    CustomTextWindowView* canvas = newWindow()->view();
    canvas->addDataItem(1);
    CTWTextField* item = canvas->items().last();
    QTextCursor cursor(item->document());
    // mergeCharFormat changes the selected text, so the whole document is selected. It leaves the
    // properties not set here, such as the font family, alone.
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontPointSize(30);
    format.setForeground(QColor(10, 120, 200));
    cursor.mergeCharFormat(format);
    // A refresh sets the text again, which is where the format could get lost.
    canvas->update();
    const QVariantMap stored = canvas->recordOf(item);
    CustomTextWindowView* other = newWindow()->view();
    // The record goes to a second window, so the format found there must have come through
    // storage.
    other->doLoad({stored});
    const QTextCharFormat f = CTWRtf::firstCharFormat(*other->items().first()->document());
    EXPECT_EQ(f.fontPointSize(), 30);
    EXPECT_EQ(f.foreground().color(), QColor(10, 120, 200));
    EXPECT_EQ(other->items().first()->toPlainText(), QString::fromUtf8("21.5 °C"));
}

TEST_F(ViewTest, AStoredItemWhoseValueHasChangedShowsTheNewValueInTheStoredFormat)
{
    QTextDocument styled;
    QTextCharFormat format;
    format.setFontPointSize(26);
    format.setForeground(QColor(200, 40, 90));
    QTextCursor(&styled).insertText(QStringLiteral("19.0 °C"), format);
    QVariantMap stored = record(1, 10, 10);
    // The stored text says 19.0 while the fake source answers 21.5. The stored format must be kept
    // and the stored words replaced.
    stored.insert(D::kTextData, CTWRtf::fromDocument(styled));
    CustomTextWindowView* canvas = newWindow()->view();
    canvas->doLoad({stored});
    CTWTextField* item = canvas->items().first();
    EXPECT_EQ(item->toPlainText(), QString::fromUtf8("21.5 °C"));
    const QTextCharFormat f = CTWRtf::firstCharFormat(*item->document());
    EXPECT_EQ(f.fontPointSize(), 26);
    EXPECT_EQ(f.foreground().color(), QColor(200, 40, 90));
    // The item is as large as its text in that format.
    EXPECT_EQ(item->frameSize().height(), std::ceil(item->document()->size().height()));
}

TEST_F(ViewTest, SnapAllToGridRoundsEachCoordinateToTheNearestTen)
{
    CustomTextWindowWindow* w = newWindow();
    CustomTextWindowView* canvas = w->view();
    // Halves round upwards, also below zero: 15 goes to 20 and -5 to 0, while 14.9 goes to 10 and
    // -5.1 to -10.
    const double in[] = {14.9, 15, -5, -5.1};
    const double out[] = {10, 20, 0, -10};
    // doLoad adds to what the canvas already holds, so the four calls leave four items in the
    // order of the input values.
    for (double v : in)
        canvas->doLoad({QVariant(record(0, v, v))});
    // Checked by its title before it is triggered, since a position in the menu could come to mean
    // another command.
    QAction* snap = w->getItemMenu()->actions().at(1);
    ASSERT_EQ(snap->text(), QStringLiteral("Snap All To Grid"));
    snap->trigger();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(canvas->items().at(i)->origin().x(), out[i]) << in[i];
        EXPECT_EQ(canvas->items().at(i)->origin().y(), out[i]) << in[i];
    }
}

TEST_F(ViewTest, ADragOfOneItemFollowsTheGridAndAGroupDragKeepsRelativePositions)
{
    CustomTextWindowView* canvas = newWindow()->view();
    canvas->doLoad({record(0, 40, 40), record(0, 200, 100), record(0, 100, 200)});
    CTWTextField* a = canvas->items().at(0);
    CTWTextField* b = canvas->items().at(1);
    CTWTextField* c = canvas->items().at(2);

    // One item, no Alt: the first step only takes the grab offset.
    QPoint p = globalOf(canvas, QPointF(47, 43));
    // The events go to the viewport, the inner widget that receives the mouse in a Qt scroll area.
    mouse(a->viewport(), QEvent::MouseButtonPress, p);
    mouse(a->viewport(), QEvent::MouseMove, p + QPoint(3, 0));
    EXPECT_EQ(a->origin(), QPointF(40, 40));
    // At the first move the pointer was at (50, 43), an offset of (10, 3) from the item's origin.
    // At (130, 66) that puts the origin at (120, 63), and the grid makes it (120, 60).
    mouse(a->viewport(), QEvent::MouseMove, globalOf(canvas, QPointF(130, 66)));
    mouse(a->viewport(), QEvent::MouseButtonRelease, globalOf(canvas, QPointF(130, 66)));
    EXPECT_EQ(a->origin(), QPointF(120, 60));
    // The plain press has also selected the item, and nothing else.
    EXPECT_EQ(canvas->selection(), (QList<CTWTextField*>{a}));

    // Ctrl-presses build a selection of b and c; dragging any item moves both.
    canvas->deselectAll();
    // A press without Ctrl would select the pressed item alone, so the modifier is needed to
    // gather both.
    for (CTWTextField* item : {b, c}) {
        const QPoint at = globalOf(canvas, item->origin() + QPointF(5, 5));
        mouse(item->viewport(), QEvent::MouseButtonPress, at, Qt::ControlModifier);
        mouse(item->viewport(), QEvent::MouseButtonRelease, at, Qt::ControlModifier);
    }
    ASSERT_TRUE(canvas->areMultipleItemsSelected());
    // Taken before the drag, to show afterwards that both items moved by the same amount.
    const QPointF relative = c->origin() - b->origin();
    p = globalOf(canvas, b->origin() + QPointF(5, 5));
    mouse(b->viewport(), QEvent::MouseButtonPress, p);
    mouse(b->viewport(), QEvent::MouseMove, p + QPoint(7, -13));
    // Each position counts from the press and isn't added to the one before. The total is 21 to
    // the right and 4 up, so (200, 100) becomes (221, 104). A group isn't put on the grid, which
    // would have changed its spacing.
    mouse(b->viewport(), QEvent::MouseMove, p + QPoint(21, -4));
    mouse(b->viewport(), QEvent::MouseButtonRelease, p + QPoint(21, -4));
    EXPECT_EQ(b->origin(), QPointF(221, 104));
    EXPECT_EQ(c->origin() - b->origin(), relative);
    // The first item was not part of the selection and stays where it was dropped.
    EXPECT_EQ(a->origin(), QPointF(120, 60));
}

TEST_F(ViewTest, AltArrowsNudgeBySinglePoints)
{
    CustomTextWindowWindow* w = newWindow();
    CustomTextWindowView* canvas = w->view();
    canvas->doLoad({record(0, 12.7, 50), record(0, 0.4, 80)});
    CTWTextField* item = canvas->items().at(0);
    // After a plain press the item is selected: it moves without a limit or a save.
    const QPoint at = globalOf(canvas, item->origin() + QPointF(3, 3));
    mouse(item->viewport(), QEvent::MouseButtonPress, at);
    // The title cuts off the fraction: 12.7 shows as 12, not 13.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("X:12 Y:50"));  // the position while pressed
    mouse(item->viewport(), QEvent::MouseButtonRelease, at);
    key(item, Qt::Key_Right, Qt::AltModifier);
    // The step ends on a whole point, so 12.7 becomes 13 and not 13.7.
    EXPECT_EQ(item->origin(), QPointF(13, 50));
    key(item, Qt::Key_Up, Qt::AltModifier);
    // Up adds to y, because the canvas counts from its bottom edge.
    EXPECT_EQ(item->origin(), QPointF(13, 51));
    // Alone, at x 0.4, a step left stops at 0, and the move is stored.
    canvas->deselectAll();
    CTWTextField* edge = canvas->items().at(1);
    // A full step from 0.4 would end at -0.6, outside the canvas.
    key(edge, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(edge->origin(), QPointF(0, 80));
    key(edge, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(edge->origin(), QPointF(0, 80));
    // Read from the manager's record and not from the canvas, so it proves that the move was
    // stored.
    const QVariantList stored = manager->getWindowDictionary(w->unique_id()).value(D::kData).toList();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1).toMap().value(D::kItemX).toDouble(), 0);
}

TEST_F(ViewTest, CopyInOneWindowPastesIntoAnotherAndOneUndoRestores)
{
    CustomTextWindowView* from = newWindow()->view();
    from->doLoad({record(0, 30, 40), record(100000, 60, 90, kMax)});
    // Copying takes the selection, so both items are selected first.
    from->selectAll();
    key(from, Qt::Key_C, Qt::ControlModifier);
    CustomTextWindowView* into = newWindow()->view();
    // Uses the code 100000, which one of the copied items has too, so pasting has to resolve the
    // clash.
    into->doLoad({record(100000, 5, 5, kMin)});
    key(into, Qt::Key_V, Qt::ControlModifier);
    key(into, Qt::Key_V, Qt::ControlModifier);
    // One item of its own plus two from each paste. Items 1 and 2 are the first paste, 3 and 4 the
    // second.
    ASSERT_EQ(into->items().size(), 5);
    // Both pastes land 20 right of and 20 below the copied items.
    EXPECT_EQ(into->items().at(1)->origin(), QPointF(50, 20));
    // (30, 40) becomes (50, 20). The shift is measured from the copied items, so a second paste
    // lands on top of the first and not 20 further on.
    EXPECT_EQ(into->items().at(3)->origin(), QPointF(50, 20));
    // The pasted query items get new codes and keep their query texts.
    EXPECT_EQ(into->items().at(2)->viewType(), 100001);
    EXPECT_EQ(into->items().at(4)->viewType(), 100002);
    EXPECT_EQ(into->queryText(100002), kMax);
    // The item that was there before keeps its own query under its old code.
    EXPECT_EQ(into->queryText(100000), kMin);
    // Just the items of the last paste are selected, ready to be dragged as a group.
    EXPECT_EQ(into->selection().size(), 2);

    // Takes back the second paste alone, so the first one stays.
    key(into, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(into->items().size(), 3);
    // There is one level of undo. A second press neither goes further back nor brings the undone
    // paste in again.
    key(into, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(into->items().size(), 3);
}

TEST_F(ViewTest, MakingTheWindowTallerKeepsTheItemsDistanceFromTheTop)
{
    CustomTextWindowWindow* w = newWindow();
    w->view()->doLoad({record(0, 10, 100)});
    // The window grows by 50. Since y counts from the bottom, the item has to go from 100 to 150
    // to stay as far below the top edge as it was.
    w->resize(400, 350);
    EXPECT_EQ(w->view()->items().first()->origin(), QPointF(10, 150));
    // The user's moves and resizes are stored, bottom-up from the screen's foot.
    w->move(120, 40);
    const QVariantMap d = manager->getWindowDictionary(w->unique_id());
    const QRect g = w->geometry();  // stored and restored as the content's rectangle
    EXPECT_EQ(d.value(D::kOrigX).toDouble(), g.x());
    // Qt counts y down from the top of the screen and the record counts up from its foot. On a
    // screen 800 high, a content top at 40 would be stored as 800 - 40 - 350 = 410.
    EXPECT_EQ(d.value(D::kOrigY).toDouble(), w->screen()->geometry().height() - g.y() - 350);
    EXPECT_EQ(d.value(D::kWidth).toDouble(), 400);
    EXPECT_EQ(d.value(D::kHeight).toDouble(), 350);
}

TEST_F(ViewTest, TheItemMenuListsTheWindowCommandsThenOneEntryPerKindOfItem)
{
    CustomTextWindowWindow* w = newWindow();
    const QList<QAction*> entries = w->getItemMenu()->actions();
    // Asserted, because the checks below reach up to position 17.
    ASSERT_EQ(entries.size(), 18);
    EXPECT_EQ(entries.at(4)->text(), QStringLiteral("Duplicate This Custom Window"));
    EXPECT_EQ(entries.at(5)->text(), QStringLiteral("Delete This Custom Window"));
    EXPECT_FALSE(entries.at(3)->isEnabled());  // no background picture yet
    EXPECT_EQ(entries.at(17)->text(), QStringLiteral("STAT$ tag"));
    // A title's "&" is shown as itself, not taken as the mark of a shortcut letter.
    EXPECT_EQ(entries.at(16)->iconText(), QStringLiteral("Current Date & Time"));
    EXPECT_EQ(entries.at(17)->data().toInt(), 10);
    entries.at(17)->trigger();
    // The entry's 10 is a kind in the menu and not the item's code: a query item gets a code of
    // its own from 100000 upwards.
    EXPECT_GE(w->view()->items().last()->viewType(), 100000);
    // On a screen 1440 wide, x is (1440 - 700) / 2 = 370, which centres the window from side to
    // side.
    EXPECT_EQ(CustomTextWindowWindow::defaultFrame({}, QSize(1440, 900)), QRectF(370, 90, 700, 722));
}

TEST_F(ViewTest, PicturesHaveTheAskedSizeWithTheCanvasCentred)
{
    CustomTextWindowWindow* w = newWindow();
    CustomTextWindowView* canvas = w->view();
    // Despite its name the function returns a PNG, which can keep the transparent margins checked
    // below.
    const QImage same = QImage::fromData(canvas->getAsJpegScaled(canvas->width(), canvas->height()), "PNG");
    EXPECT_EQ(same.size(), canvas->size());
    // Twice as wide at the same height: the canvas keeps its proportions, and 400 columns in an
    // 800 wide picture leave 200 at either side. Column 5 is in the margin and column 400 in the
    // canvas.
    const QImage wide = QImage::fromData(canvas->getAsJpegScaled(800, 300), "PNG");
    ASSERT_EQ(wide.size(), QSize(800, 300));
    EXPECT_EQ(qAlpha(wide.pixel(5, 150)), 0);       // margin left
    EXPECT_EQ(qAlpha(wide.pixel(400, 150)), 255);   // the white canvas
    const QImage jpeg = QImage::fromData(canvas->getAsJpeg(), "JPG");
    EXPECT_EQ(jpeg.size(), canvas->size());

    // A closed window still draws its items for remote requests.
    canvas->doLoad({record(1, 0, 0)});
    w->close();
    const QImage closed = QImage::fromData(canvas->getAsJpegScaled(canvas->width(), canvas->height()), "PNG");
    int dark = 0;
    // The item's origin is the lower left corner, so its text is looked for in the bottom 20 rows
    // and the first 60 columns. The picture has the canvas's own size and so no transparent
    // margin, which qGray would count as dark.
    for (int x = 0; x < 60; ++x)
        for (int y = closed.height() - 20; y < closed.height(); ++y)
            dark += qGray(closed.pixel(x, y)) < 128;
    // A low bound, because the exact number of dark pixels depends on the font in use.
    EXPECT_GT(dark, 10);
}

TEST_F(ViewTest, ADroppedPictureIsStoredAsPngAndDrawnOverTheWholeCanvas)
{
    CustomTextWindowWindow* w = newWindow();
    CustomTextWindowView* canvas = w->view();
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QMimeData data;
    data.setImageData(picture);
    // In a real drag Qt delivers the drop only to a widget that accepted the enter event. Here
    // both are sent by hand, so the acceptance is checked separately.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &drop);
    const QByteArray png = manager->getWindowDictionary(w->unique_id()).value(D::kImage).toByteArray();
    // The drop carried a bare image, so the PNG signature shows that it was encoded before it was
    // stored.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(w->getItemMenu()->actions().at(3)->isEnabled());
    const QImage shown = QImage::fromData(canvas->getAsJpegScaled(canvas->width(), canvas->height()), "PNG");
    // Two pixels in from the lower right corner, far beyond the picture's own 40 by 10, so it must
    // have been stretched over the canvas.
    EXPECT_EQ(shown.pixelColor(canvas->width() - 2, canvas->height() - 2), QColor(200, 30, 30));

    // "Delete Background Image" forgets it again.
    w->getItemMenu()->actions().at(3)->trigger();
    // The key itself has to be gone, not left behind with an empty value.
    EXPECT_FALSE(manager->getWindowDictionary(w->unique_id()).contains(D::kImage));
    EXPECT_FALSE(w->getItemMenu()->actions().at(3)->isEnabled());
    EXPECT_TRUE(canvas->backgroundImage().isNull());
}

TEST_F(ViewTest, TheFieldEditorMenuDeletesTheItemBeingEditedAndUndoBringsItBack)
{
    CustomTextWindowWindow* w = newWindow();
    CustomTextWindowView* canvas = w->view();
    canvas->doLoad({record(0, 10, 10), record(1, 10, 40)});
    CTWTextField* item = canvas->items().at(1);
    // The test takes over the menu it gets back and deletes it at the end.
    std::unique_ptr<QMenu> menu(w->windowWillReturnFieldEditor(item)->menuForEvent(item, QPoint(2, 2)));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Delete This Item"));
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    // The item pointer is not used after this, because the command removes the item from the
    // canvas.
    menu->actions().first()->trigger();
    ASSERT_EQ(canvas->items().size(), 1);
    // The deletion has reached the manager's record too, without a separate save.
    EXPECT_EQ(manager->getWindowDictionary(w->unique_id()).value(D::kData).toList().size(), 1);
    canvas->restoreItems();
    ASSERT_EQ(canvas->items().size(), 2);
    // The item comes back with its kind and in its old place in the list.
    EXPECT_EQ(canvas->items().at(1)->viewType(), 1);
}
