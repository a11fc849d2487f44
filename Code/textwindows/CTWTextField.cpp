/*
 * Turns mouse, key and focus events on one text item into calls on its canvas, and keeps the
 * widget's geometry in step with its text. A change of text or border goes through sizeToFit,
 * which measures the document into m_size, and place then converts m_origin and m_size into a
 * widget position. A left press, its moves and its release share m_pressed, m_lastGlobal,
 * initialDelta and dragHappened. An edit runs from focusInEvent through textDidChange to
 * textDidEndEditing, tracked by m_editing and m_editBegun. The canvas pointer may be null, so it
 * is tested before use.
 */
#include "textwindows/CTWTextField.h"

#include "textwindows/CTWCustomFieldEditor.h"
#include "textwindows/CTWRtf.h"
#include "textwindows/CustomTextWindowView.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

#include <cmath>
#include <memory>

namespace {

// Halves go upwards for negative values too: 14.9 gives 10, 15 gives 20 and -15 gives -10.
double snap10(double v)
{
    return 10.0 * std::floor(v / 10.0 + 0.5);
}

} // namespace

CTWTextField::CTWTextField(const QRectF& frame, QWidget* parent, QTextDocument* text)
    : QTextEdit(parent), m_origin(frame.topLeft()), m_size(frame.size())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(true);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::ClickFocus);
    // Each setting above lays the text out again: a given text comes last.
    if (text) {
        // As the parent, the field deletes the given document along with itself.
        text->setParent(this);
        setDocument(text);
    } else {
        prepareDocument(*document());
    }
    // Connected only once the document is in place, so setting it up does not reach textDidChange.
    // The size stays that of the given frame until the first sizeToFit.
    connect(this, &QTextEdit::textChanged, this, &CTWTextField::textDidChange);
    resize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
}

void CTWTextField::setOrigin(const QPointF& origin)
{
    m_origin = origin;
    place();
}

void CTWTextField::place()
{
    resize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
    // toWidget gets the item's top-left corner, because a widget is placed by that corner while
    // the origin is the bottom one: origin y 30 with height 18 gives 48.
    if (myBannerView)
        move(myBannerView->toWidget(QPointF(m_origin.x(), m_origin.y() + m_size.height())));
}

void CTWTextField::sizeToFit()
{
    // A width of -1 lifts any fixed text width, so the document reports the natural width of its
    // longest line.
    document()->setTextWidth(-1);
    const QSizeF text = document()->documentLayout()->documentSize();
    const int border = m_bordered ? 1 : 0;
    // The frame takes one pixel on each side: a text of 80.3 by 17 gives 83 by 19 with a border
    // and 81 by 17 without.
    m_size = QSizeF(std::ceil(text.width()) + 2 * border, std::ceil(text.height()) + 2 * border);
    place();
}

void CTWTextField::prepareDocument(QTextDocument& document)
{
    // The document keeps no undo steps of its own; keyPressEvent sends Undo to the canvas's
    // restoreItems.
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(2);
}

bool CTWTextField::replaceDocumentText(QTextDocument& document, const QString& text)
{
    // Only the plain text is compared, so formatting that varies within an equal text is left
    // alone.
    if (document.toPlainText() == text)
        return false;
    // Read before the replacement, since the character that carries this format is about to go.
    const QTextCharFormat format = CTWRtf::firstCharFormat(document);
    QTextCursor cursor(&document);
    // One change, laid out once.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.setCharFormat(format);
    cursor.insertText(text, format);
    cursor.endEditBlock();
    return true;
}

bool CTWTextField::replaceText(const QString& text)
{
    // The replacement emits textChanged. The flag keeps textDidChange from taking it for typing,
    // which could call setUndoBuffer in the middle of an edit.
    m_programmatic = true;
    const bool replaced = replaceDocumentText(*document(), text);
    m_programmatic = false;
    if (replaced)
        sizeToFit();
    return replaced;
}

void CTWTextField::setBordered(bool bordered)
{
    if (m_bordered == bordered)
        return;
    m_bordered = bordered;
    setFrameShape(bordered ? QFrame::Box : QFrame::NoFrame);
    sizeToFit();
}

void CTWTextField::setBackgroundDrawn(bool drawn, const QColor& colour)
{
    const QColor base = drawn ? colour : QColor(Qt::transparent);
    // An unchanged colour skips setPalette and the palette change event it would send.
    if (palette().color(QPalette::Base) != base) {
        QPalette p = palette();
        p.setColor(QPalette::Base, base);
        setPalette(p);
    }
    // This flag is also the record of whether a background is drawn; mousePressEvent reads it back
    // to change the colour alone.
    viewport()->setAutoFillBackground(drawn);
}

// ---------------------------------------------------------------------------
// Press, drag, release

void CTWTextField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_lastGlobal = event->globalPosition();
    if (!myBannerView)
        return;
    CustomTextWindowView* canvas = myBannerView;
    canvas->disableUpdate(true);
    // A Control press only toggles the selection: it takes no focus and calls no setUndoBuffer.
    if (event->modifiers() & Qt::ControlModifier) {
        canvas->toggleSelection(this);
        return;
    }
    // Called once per press and before anything moves, not for each step of the drag.
    canvas->setUndoBuffer();
    // With several items selected the selection has to survive the press, so that the moves that
    // follow can drag them together.
    if (canvas->areMultipleItemsSelected())
        return;
    canvas->clearAllSelectionButThis(this);
    setBackgroundDrawn(viewport()->autoFillBackground(), Qt::white);
    setBordered(true);
    canvas->setObjectBeingEdited(this);
    canvas->setShowCoords(true);
    canvas->updateCoords(int(m_origin.x()), int(m_origin.y()));
    canvas->updateIfQueryOnStartEdit(this);
    // The press opens the text for editing, as taking the focus does.
    setFocus(Qt::MouseFocusReason);
}

void CTWTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click edits the text: the caret goes where the click was.
    if (hasFocus())
        QTextEdit::mousePressEvent(event);
    else
        mousePressEvent(event);
}

void CTWTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !myBannerView)
        return;
    CustomTextWindowView* canvas = myBannerView;
    // Measured in global coordinates because the widget itself moves under the pointer during the
    // drag.
    const QPointF delta = event->globalPosition() - m_lastGlobal;
    m_lastGlobal = event->globalPosition();
    // Screen y grows downwards and canvas y upwards: a pointer going 5 down takes the origin from
    // y 40 to 35.
    const QPointF free(m_origin.x() + delta.x(), m_origin.y() - delta.y());
    if (canvas->dragAll(delta)) {
        canvas->setShowCoords(true);
        canvas->updateCoords(int(free.x()), int(free.y()));
        return;
    }
    QPointF position = free;
    if (!(event->modifiers() & Qt::AltModifier)) {
        const QPointF pointer = canvas->fromWidget(canvas->mapFromGlobal(event->globalPosition()));
        // The first snapped move only records where the pointer holds the item. With the origin at
        // x 40 and the pointer at 57 the grip is 17; a pointer at 72 then gives 55, which snaps to
        // 60.
        if (initialDelta.x() == kNoDelta) {
            initialDelta = pointer - m_origin;
            return;
        }
        position = QPointF(snap10(pointer.x() - initialDelta.x()), snap10(pointer.y() - initialDelta.y()));
    }
    setOrigin(position);
    // Tells the release that there is a new position to save; a plain click leaves it false.
    dragHappened = true;
    canvas->disableUpdate(true);
    canvas->updateCoords(int(position.x()), int(position.y()));
}

void CTWTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // Only x marks a missing grip, so resetting it is enough for the next drag to record its own.
    initialDelta.setX(kNoDelta);
    // A free move can end between points; the fraction is cut towards zero, 12.7 to 12.
    setOrigin(QPointF(std::trunc(m_origin.x()), std::trunc(m_origin.y())));
    setBackgroundDrawn(false, Qt::transparent);
    setBordered(false);
    if (!myBannerView)
        return;
    if (dragHappened) {
        dragHappened = false;
        myBannerView->save();
        myBannerView->setShowCoords(false);
    }
    myBannerView->disableUpdate(false);
}

// ---------------------------------------------------------------------------
// Keys

void CTWTextField::flagsChanged(bool altDown)
{
    alt_key_down = altDown;
    if (myBannerView)
        myBannerView->setShowCoords(altDown);
}

void CTWTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        flagsChanged(true);
        return;
    }
    if (myBannerView) {
        // The edit commands act on the canvas's items, also while editing.
        if (event->matches(QKeySequence::Copy)) {
            myBannerView->copy();
            return;
        }
        if (event->matches(QKeySequence::Cut)) {
            myBannerView->cut();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            myBannerView->paste();
            return;
        }
        if (event->matches(QKeySequence::Undo)) {
            myBannerView->restoreItems();
            return;
        }
    }
    // Alt with an arrow key returns here, so the caret stays put; other keys fall through to the
    // text.
    if (alt_key_down || (event->modifiers() & Qt::AltModifier)) {
        switch (event->key()) {
        case Qt::Key_Left: moveWordLeft(); return;
        case Qt::Key_Right: moveWordRight(); return;
        case Qt::Key_Up: moveToBeginningOfParagraph(); return;
        case Qt::Key_Down: moveForward(); return;
        default: break;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void CTWTextField::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        flagsChanged(false);
        return;
    }
    QTextEdit::keyReleaseEvent(event);
}

// Moves the item by one point whatever the size of dx or dy, and on one axis only, dx being tested
// first. A positive dy means down, so it lowers y.
void CTWTextField::nudge(int dx, int dy)
{
    if (!myBannerView)
        return;
    CustomTextWindowView* canvas = myBannerView;
    canvas->setUndoBuffer();
    if (canvas->moveSelection(dx, dy)) {
        canvas->setShowCoords(true);
        canvas->updateCoords(int(m_origin.x()), int(m_origin.y()));
        return;
    }
    const double x = std::trunc(m_origin.x());
    const double y = std::trunc(m_origin.y());
    QPointF moved(x, y);
    // The item stops at the right edge: with width 80 on a canvas of 300, x goes from 219 to 220
    // and then stays.
    if (dx < 0)
        moved.setX(std::max(0.0, x - 1));
    else if (dx > 0)
        moved.setX(x + 1 > canvas->width() - m_size.width() ? x : x + 1);
    else if (dy < 0)
        moved.setY(y + 1 > canvas->height() - m_size.height() ? y : y + 1);
    else if (dy > 0)
        moved.setY(std::max(0.0, y - 1));
    // The axis that was not nudged gets its exact value back, fraction included.
    moved = QPointF(dx ? moved.x() : m_origin.x(), dy ? moved.y() : m_origin.y());
    setOrigin(moved);
    canvas->save();
    canvas->disableUpdate(false);
    canvas->updateCoords(int(moved.x()), int(moved.y()));
}

void CTWTextField::moveWordLeft() { nudge(-1, 0); }
void CTWTextField::moveWordRight() { nudge(1, 0); }
void CTWTextField::moveToBeginningOfParagraph() { nudge(0, -1); }
void CTWTextField::moveForward() { nudge(0, 1); }

// ---------------------------------------------------------------------------
// Text editing

void CTWTextField::focusInEvent(QFocusEvent* event)
{
    // m_editBegun waits for the first change of text. Focus coming back from a popup also passes
    // here, so the next change counts as a first one again.
    m_editing = true;
    m_editBegun = false;
    QTextEdit::focusInEvent(event);
}

void CTWTextField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    textDidEndEditing();
}

void CTWTextField::textDidChange()
{
    if (m_programmatic)
        return;
    if (m_editing && !m_editBegun && myBannerView) {
        m_editBegun = true;
        myBannerView->setUndoBuffer();
        myBannerView->updateIfQueryOnStartEdit(this);
    }
    sizeToFit();
}

void CTWTextField::textDidEndEditing()
{
    // endEditing can arrive here twice, through the loss of focus and directly; the second call
    // must not notify the canvas again.
    if (!m_editing)
        return;
    m_editing = false;
    m_editBegun = false;
    setBackgroundDrawn(false, Qt::transparent);
    setBordered(false);
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
    sizeToFit();
    if (myBannerView) {
        myBannerView->setShowCoords(false);
        myBannerView->updateIfQueryOnEndEdit(this);
    }
    viewport()->update();
}

void CTWTextField::endEditing()
{
    // clearFocus ends the edit through focusOutEvent. The direct call below covers an edit still
    // open without focus, as after a popup took it.
    if (hasFocus())
        clearFocus();
    textDidEndEditing();
    sizeToFit();
}

void CTWTextField::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_editing || !myBannerView) {
        // Not being edited: the canvas's item menu.
        if (myBannerView)
            QCoreApplication::sendEvent(myBannerView, event);
        return;
    }
    CTWCustomFieldEditor* editor =
        myBannerView->owner() ? myBannerView->owner()->windowWillReturnFieldEditor(this) : nullptr;
    // This function deletes the menu whichever call made it, so menuForEvent must return one that
    // nobody else deletes.
    std::unique_ptr<QMenu> menu(editor ? editor->menuForEvent(this, event->pos()) : createStandardContextMenu(event->pos()));
    menu->exec(event->globalPos());
}
