// Editing the canvas of a custom text window: selection, moves, snapping,
// the position in the title, one-level undo and the shared clipboard.
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowView.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

#include <cmath>

// ---------------------------------------------------------------------------
// Stopping edits and the selection

void CustomTextWindowView::stopEditingOnAllViews()
{
    // Ending the position display first gives the window its own name back as title, because
    // setShowCoords(false) sends an empty text to the window.
    setShowCoords(false);
    for (CTWTextField* item : m_items)
        item->endEditing();
    objectBeingEdited = nullptr;
}

void CustomTextWindowView::stopEditingOnCurrentView()
{
    // The pointer is a QPointer, so an item deleted in the meantime reads as null here and is
    // skipped.
    if (objectBeingEdited)
        objectBeingEdited->endEditing();
    objectBeingEdited = nullptr;
}

// Edits end first, then each item gets a border and joins the selection in stacking order. The
// list is emptied beforehand so that no item can be in it twice.
void CustomTextWindowView::selectAll()
{
    stopEditingOnAllViews();
    setShowCoords(false);
    selectedItems.clear();
    for (CTWTextField* item : m_items) {
        item->setBordered(true);
        selectedItems.append(item);
    }
    objectBeingEdited = nullptr;
}

// Borders are taken off all items, not just the selected ones, so one left on an unselected item
// goes too.
void CustomTextWindowView::deselectAll()
{
    selectedItems.clear();
    for (CTWTextField* item : m_items)
        item->setBordered(false);
    objectBeingEdited = nullptr;
    stopEditingOnAllViews();
}

// Adds the item to the selection, or takes it out if it is already there. Only the item being
// edited is stopped; the rest of the selection stays, and its borders are set again at the end.
void CustomTextWindowView::toggleSelection(CTWTextField* item)
{
    stopEditingOnCurrentView();
    if (selectedItems.contains(item)) {
        selectedItems.removeAll(item);
        item->setBordered(false);
    } else {
        selectedItems.append(item);
        item->setBordered(true);
    }
    for (CTWTextField* selected : selectedItems)
        selected->setBordered(true);
}

void CustomTextWindowView::clearAllSelectionButThis(CTWTextField* item)
{
    for (CTWTextField* selected : selectedItems)
        selected->setBordered(false);
    selectedItems.clear();
    selectedItems.append(item);
}

// A left click on the bare canvas ends edits and drops the selection before save() hands the items
// to the window. A double click stops after that. A single click also lifts disable_update, which
// must happen before update() so that the texts refresh again.
void CustomTextWindowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    stopEditingOnAllViews();
    deselectAll();
    if (event->type() == QEvent::MouseButtonDblClick)
        return;
    save();
    disable_update = false;
    update();
}

// ---------------------------------------------------------------------------
// Moves

bool CustomTextWindowView::dragAll(const QPointF& delta)
{
    // A single selected item is refused with false; only a group moves here.
    if (selectedItems.size() < 2)
        return false;
    // The delta counts y downwards while origins count it upwards, hence the minus: a delta of (5,
    // 8) takes an item from (100, 200) to (105, 192).
    for (CTWTextField* item : selectedItems)
        item->setOrigin(QPointF(item->origin().x() + delta.x(), item->origin().y() - delta.y()));
    return true;
}

bool CustomTextWindowView::moveSelection(int dx, int dy)
{
    if (selectedItems.isEmpty())
        return false;
    // x loses its fraction before the step, y keeps its own: from (10.7, 20.5), a move of (1, 1)
    // gives (11, 19.5).
    for (CTWTextField* item : selectedItems)
        item->setOrigin(QPointF(std::trunc(item->origin().x()) + dx, item->origin().y() - dy));
    return true;
}

void CustomTextWindowView::snapAllToGrid()
{
    // Rounds to the nearest multiple of 10, with halves going up: 14 gives 10, 15 gives 20, and
    // -15 gives -10.
    auto snap = [](double v) { return 10.0 * std::floor(v / 10.0 + 0.5); };
    for (CTWTextField* item : m_items)
        item->setOrigin(QPointF(snap(item->origin().x()), snap(item->origin().y())));
}

// Shifts all items, selected or not. A positive dy moves them down; the window passes old height
// minus new height to keep their distance from the top.
void CustomTextWindowView::adjustAllViewCoordinates(int dx, int dy)
{
    for (CTWTextField* item : m_items)
        item->setOrigin(QPointF(item->origin().x() + dx, item->origin().y() - dy));
}

// ---------------------------------------------------------------------------
// The position in the title

void CustomTextWindowView::setShowCoords(bool show)
{
    if (!show && ourWindow)
        ourWindow->setCoordsDisplay(QString());
    show_coords = show;
}

void CustomTextWindowView::updateCoords(int x, int y)
{
    if (show_coords && ourWindow)
        ourWindow->setCoordsDisplay(QStringLiteral("X:%1 Y:%2").arg(x).arg(y));
}

// ---------------------------------------------------------------------------
// Undo, one level

void CustomTextWindowView::setUndoBuffer()
{
    // Each call replaces the snapshot before it, so it must run before the change that is to be
    // undone.
    undoArray = records();
    haveUndo = true;
}

// Rebuilds all items from the snapshot, so item pointers taken earlier are no longer valid. The
// snapshot is used up: a second call does nothing until setUndoBuffer() runs again.
void CustomTextWindowView::restoreItems()
{
    if (!haveUndo)
        return;
    removeAllItems();
    selectedItems.clear();
    for (const QVariant& record : std::as_const(undoArray))
        itemFromRecord(record.toMap(), false);
    QWidget::update();
    clearFirstResponder();
    haveUndo = false;
}

// ---------------------------------------------------------------------------
// The clipboard

QString CustomTextWindowView::clipboardFile()
{
    const QString folder = Paths::expand(QStringLiteral("~/Library/SkyloomData/CustomTextWindowData"));
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        qWarning("***Error*** Couldn't make directory for custom text window files.");
        return {};
    }
    return folder + QStringLiteral("/CustomTextWindowSettingsTemp.plist");
}

void CustomTextWindowView::copy()
{
    // An empty selection is written as well, as an empty list in place of the earlier clipboard
    // content.
    copiedItems.clear();
    for (const CTWTextField* item : std::as_const(selectedItems))
        copiedItems.append(recordOf(item));
    const QString path = clipboardFile();
    if (!path.isEmpty())
        PropertyList::writeFile(path, copiedItems);
}

void CustomTextWindowView::cut()
{
    setUndoBuffer();
    copy();
    // The removed items leave the selection too: nothing acts on them later.
    const QList<CTWTextField*> gone = selectedItems;
    // Walks a copy of the list, because removeItem() changes selectedItems during the loop.
    for (CTWTextField* item : gone)
        removeItem(item);
}

void CustomTextWindowView::clear()
{
    setUndoBuffer();
    const QList<CTWTextField*> gone = selectedItems;
    for (CTWTextField* item : gone)
        removeItem(item);
}

void CustomTextWindowView::paste()
{
    setUndoBuffer();
    const QString path = clipboardFile();
    // Without a folder the content is an invalid variant, which fails the list test below: the
    // paste then only drops the selection.
    const QVariant content = path.isEmpty() ? QVariant() : PropertyList::readFile(path);
    for (CTWTextField* selected : std::as_const(selectedItems))
        selected->setBordered(false);
    selectedItems.clear();
    if (content.metaType().id() == QMetaType::QVariantList) {
        // A clipboard file is outside input: at most a canvas's worth of items.
        constexpr int kMaxPasted = 1000;
        const QVariantList records = content.toList();
        for (int i = 0; i < records.size() && i < kMaxPasted; ++i) {
            if (records.at(i).metaType().id() != QMetaType::QVariantMap)
                continue;
            // Records that yield no item are skipped. The new items become the selection, ready to
            // be moved as a group.
            if (CTWTextField* item = itemFromRecord(records.at(i).toMap(), true))
                selectedItems.append(item);
        }
        for (CTWTextField* selected : std::as_const(selectedItems))
            selected->setBordered(true);
        QWidget::update();
    }
    clearFirstResponder();
}

void CustomTextWindowView::deleteObjectBeingEdited()
{
    if (!objectBeingEdited)
        return;
    // No undo snapshot is taken here; the caller takes it before the call.
    removeItem(objectBeingEdited);
    objectBeingEdited = nullptr;
    save();
    QWidget::update();
}
