/*
 * Draws the canvas of a custom text window and keeps its text items up to date. An item's view
 * type code decides its text: channel values, then miscellaneous values, then queries in rising
 * ranges, while custom text keeps what the user wrote. Query texts live in queryDict under the
 * item's code, because the item itself shows the answer. setSkyloom comes first, doLoad then
 * builds items from stored records, update() refreshes their texts, and save() hands the records
 * back to the window. The background picture is kept by the manager, and the canvas paints its own
 * copy.
 */
#include "textwindows/CustomTextWindowView.h"

#include "platform/Strings.h"
#include "textwindows/CTWRtf.h"
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowDefinition.h"
#include "textwindows/CustomTextWindowManager.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFont>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace D = CustomTextWindowDefinition;

namespace {

// A query text is searched no further than this.
constexpr qsizetype kQuerySearchLimit = 4000000;

// The query a new item starts with, for the user to edit.
const QString kDefaultQuery = QStringLiteral("STAT$TEMPERATURE:MAX:TODAY$");

} // namespace

CustomTextWindowView::CustomTextWindowView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // The qualified call asks for a repaint. The class's own update() hides it and refreshes the
    // item texts instead.
    QWidget::update();
}

CustomTextWindowView::~CustomTextWindowView() = default;

// Either pointer may be null: every use below tests it first. Without a source, values read N/A;
// without a window or its manager there is no background picture.
void CustomTextWindowView::setSkyloom(const CustomTextWindowSources* host, CustomTextWindowOwner* window)
{
    Skyloom = host;
    ourWindow = window;
    nsImageObj = QImage();
    if (ourWindow && ourWindow->getManager())
        nsImageObj = ourWindow->getManager()->getImageForID(ourWindow->unique_id());
    if (ourWindow)
        ourWindow->setBGImageEnabled(!nsImageObj.isNull());
    QWidget::update();
}

// ---------------------------------------------------------------------------
// Coordinates

QPoint CustomTextWindowView::toWidget(const QPointF& p) const
{
    // Item frames count y upward from the bottom edge, widgets downward from the top. On a canvas
    // 200 high, (10, 30) becomes (10, 170).
    return QPoint(qRound(p.x()), qRound(height() - p.y()));
}

// The reverse of toWidget, but without rounding, so fractions are kept.
QPointF CustomTextWindowView::fromWidget(const QPointF& p) const
{
    return QPointF(p.x(), height() - p.y());
}

void CustomTextWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Frames are measured from the bottom edge, so a new height moves the same frame to another
    // widget position.
    for (CTWTextField* item : m_items)
        item->place();
}

// ---------------------------------------------------------------------------
// Value texts

QString CustomTextWindowView::getDataString(int channelType) const
{
    if (!Skyloom)
        return QStringLiteral("N/A");
    const int channel = Skyloom->firstChannelOfType(channelType);
    const QString text = Skyloom->channelValueText(channel, true);
    // Only a null text counts as a failure; an empty one is shown as it is.
    return text.isNull() ? QStringLiteral("Internal Error") : text;
}

QString CustomTextWindowView::getMiscString(int code) const
{
    if (!Skyloom)
        return QStringLiteral("N/A");
    switch (code) {
    case D::kCurrentTime: return Skyloom->currentTime();
    case D::kCurrentDate: return Skyloom->currentDate();
    case D::kBarometricTrend: return Skyloom->barometricTrend();
    case D::kCurrentConditions: {
        const QString text = Skyloom->currentConditions();
        return text.isNull() ? QString(QLatin1String("")) : text;
    }
    default: return QStringLiteral("Unknown misc. item!");
    }
}

// Replaces each tag by its answer, asking only for tags not yet in `answers`. With "Max STAT$A$
// now" and the answer 5, start is 4 and end is 10, so the tag is the 7 characters "STAT$A$"; out
// becomes "Max 5", from becomes 11, and " now" is added at the end.
QString CustomTextWindowView::expandQuery(const QString& text, const std::function<QString(const QString&)>& query,
                                          QHash<QString, QString>* answers)
{
    static const QString kTag = QStringLiteral("STAT$");
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(kTag, from);
        if (start < 0)
            break;
        // The search starts behind the opening "STAT$", or that dollar sign would be taken for the
        // closing one.
        const qsizetype end = text.indexOf(QLatin1Char('$'), start + kTag.size());
        // A tag that is never closed ends the search, and the text from there on stays as written.
        if (end < 0 || end >= kQuerySearchLimit)
            break;
        const QString tag = text.mid(start, end - start + 1);
        auto it = answers->constFind(tag);
        QString answer;
        if (it != answers->constEnd()) {
            answer = *it;
        } else {
            answer = query ? query(tag) : QString();
            // The first tag without an answer stops the asking for this text. The null is not kept
            // in `answers`, so a later call asks again; an empty answer that is not null is kept
            // and simply removes the tag.
            if (answer.isNull())
                break;
            answers->insert(tag, answer);
        }
        out += QStringView(text).mid(from, start - from);
        out += answer;
        from = end + 1;
    }
    // The rest as written, but for the tags already answered in it.
    QString rest = text.mid(from);
    // Reached with tags left when the loop stopped early. For "STAT$A$ STAT$B$ STAT$A$" with A
    // answered 5 and B unanswered, the result is "5 STAT$B$ 5". `answers` may hold tags of other
    // items and windows, so only those found in this text are replaced.
    if (rest.contains(kTag)) {
        for (auto it = answers->constBegin(); it != answers->constEnd(); ++it)
            if (text.contains(it.key()))
                rest.replace(it.key(), it.value());
    }
    return out + rest;
}

QString CustomTextWindowView::itemText(const CTWTextField* item, QHash<QString, QString>* answers) const
{
    // The ranges are tested from the lowest up, so each test relies on the ones before it. Custom
    // text has no case here: update() skips those items.
    const int code = item->viewType();
    if (code < D::kFirstMisc)
        return getDataString(code);
    if (code < D::kFirstQuery)
        return getMiscString(code);
    // Without a source the function stays empty, and expandQuery leaves unanswered tags as
    // written.
    std::function<QString(const QString&)> query;
    if (Skyloom)
        query = [this](const QString& tag) { return Skyloom->processStatStringQuery(tag); };
    return expandQuery(queryDict.value(code), query, answers);
}

void CustomTextWindowView::update()
{
    if (disable_update)
        return;
    // Each tag is asked once per refresh, however many items hold it; once
    // for every window while the manager opens or refreshes them all.
    QHash<QString, QString> own;
    // When the manager is not sharing, the answers are kept in `own` and forgotten on return, so
    // the next refresh asks afresh.
    QHash<QString, QString>* shared =
        ourWindow && ourWindow->getManager() ? ourWindow->getManager()->sharedAnswers() : nullptr;
    QHash<QString, QString>* answers = shared ? shared : &own;
    for (CTWTextField* item : m_items) {
        // A refresh during editing would replace the query being typed by its answer.
        if (item->viewType() == D::kCustomText || item == objectBeingEdited)
            continue;
        item->replaceText(itemText(item, answers));
    }
}

// ---------------------------------------------------------------------------
// New items

CTWTextField* CustomTextWindowView::newItem(int code, const QString& text, const QString& toolTip)
{
    // Centred: on a canvas of 400 by 300 the frame starts at x 160, y 140. The size is
    // provisional, as sizeToFit runs once the text is in.
    const QRectF frame(width() / 2.0 - 40, height() / 2.0 - 10, 80, 20);
    auto* item = new CTWTextField(frame, this);
    item->setViewType(code);
    item->setBannerView(this);
    item->setToolTip(toolTip);
    QTextCharFormat format;
    QFont font = QFont();
    font.setPointSize(12);
    format.setFont(font);
    QTextCursor cursor(item->document());
    cursor.insertText(text, format);
    m_items.append(item);
    item->show();
    item->raise();
    item->sizeToFit();
    return item;
}

void CustomTextWindowView::addCustomTextItem()
{
    const QString text = Strings::get(QStringLiteral("Custom Text"));
    CTWTextField* item = newItem(D::kCustomText, text, text);
    item->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the first typing replaces the placeholder.
    item->selectAll();
}

void CustomTextWindowView::addDataItem(int channelType)
{
    QString name;
    if (Skyloom)
        name = Skyloom->channelName(Skyloom->firstChannelOfType(channelType));
    newItem(channelType, getDataString(channelType), name);
}

void CustomTextWindowView::addMiscItem(int code)
{
    // The code passed in is not used for a query: addStatsQuery picks a free one itself.
    if (code >= D::kFirstQuery) {
        addStatsQuery();
        return;
    }
    static const QHash<int, QString> tips = {{D::kCurrentTime, QStringLiteral("Current Time")},
                                             {D::kCurrentDate, QStringLiteral("Current Date & Time")},
                                             {D::kBarometricTrend, QStringLiteral("Barometric Trend")},
                                             {D::kCurrentConditions, QStringLiteral("Current Conditions")}};
    const auto tip = tips.constFind(code);
    newItem(code, getMiscString(code), tip == tips.constEnd() ? QStringLiteral("N/A") : Strings::get(*tip));
}

void CustomTextWindowView::addStatsQuery()
{
    const int code = getUniqueStatsQueryID();
    // The query is stored before the item exists, as refreshing, editing and saving all look it up
    // by code.
    queryDict.insert(code, kDefaultQuery);
    CTWTextField* item = newItem(code, Strings::get(kDefaultQuery), kDefaultQuery);
    item->setFocus(Qt::OtherFocusReason);
    // Marks the item so that update() leaves the query visible until updateIfQueryOnEndEdit clears
    // the mark.
    objectBeingEdited = item;
}

// Finds a code no query uses. With the counter at n and codes n and n+1 taken, it returns n+2 and
// leaves the counter at n+3. When queryDict is empty the counter does not move, so the caller must
// insert its query before asking for another code.
int CustomTextWindowView::getUniqueStatsQueryID()
{
    if (queryDict.isEmpty())
        return queryUniqueID;
    int v = queryUniqueID;
    while (queryDict.contains(v))
        ++v;
    queryUniqueID = v + 1;
    return v;
}

void CustomTextWindowView::updateIfQueryOnStartEdit(CTWTextField* item)
{
    if (!item || item->viewType() < D::kFirstQuery)
        return;
    // Puts the query back in place of its answer, so that the user edits the tags and not the
    // values.
    item->replaceText(queryDict.value(item->viewType()));
}

// Takes the typed text as the new query. It does nothing unless an edit is marked, because the
// item otherwise shows the answer, which would then overwrite the query.
void CustomTextWindowView::updateIfQueryOnEndEdit(CTWTextField* item)
{
    if (!objectBeingEdited || !item || item->viewType() < D::kFirstQuery)
        return;
    const QString text = item->toPlainText();
    queryDict.insert(item->viewType(), text);
    item->setToolTip(text);
    // Must be cleared before update(), which would otherwise skip this item and leave the query
    // showing.
    objectBeingEdited = nullptr;
    update();
}

// ---------------------------------------------------------------------------
// Records, storage and loading

QVariantMap CustomTextWindowView::recordOf(const CTWTextField* item) const
{
    QVariantMap r;
    const QRectF frame = item->frame();
    // Positions and sizes are narrowed to float precision before they are stored: 0.1 is kept as
    // 0.10000000149011612.
    r.insert(D::kItemX, double(float(frame.x())));
    r.insert(D::kItemY, double(float(frame.y())));
    r.insert(D::kItemWidth, double(float(frame.width())));
    r.insert(D::kItemHeight, double(float(frame.height())));
    r.insert(D::kViewType, qint64(item->viewType()));
    // The text data holds what the item shows, so the query behind it needs its own entry.
    if (item->viewType() >= D::kFirstQuery)
        r.insert(D::kQueryText, queryDict.value(item->viewType()));
    r.insert(D::kTextData, CTWRtf::fromDocument(*item->document()));
    r.insert(D::kToolTip, item->toolTip());
    return r;
}

QVariantList CustomTextWindowView::records() const
{
    QVariantList list;
    // Order matters: loading raises each item in turn, so the last record ends up on top.
    for (const CTWTextField* item : m_items)
        list.append(recordOf(item));
    return list;
}

void CustomTextWindowView::save()
{
    if (ourWindow)
        ourWindow->save(records());
}

// Builds an item from a record, which may come from a file and is not taken at its word. Returns
// null for a query record without its query text. A pasted item gets a code of its own and a
// shifted place.
CTWTextField* CustomTextWindowView::itemFromRecord(const QVariantMap& record, bool pasted)
{
    auto real = [&](const QString& key) {
        // A missing or unreadable number gives 0, as do infinity and NaN; the rest is held within
        // a million either way.
        const double v = record.value(key).toDouble();
        return std::isfinite(v) ? qBound(-1e6, v, 1e6) : 0.0;
    };
    // Clamped while still 64 bits wide: 4294967297 becomes 2147483647 instead of wrapping to 1,
    // and negative codes become 0.
    int code = int(std::clamp<qint64>(record.value(D::kViewType).toLongLong(), 0, 2147483647));
    QRectF frame(real(D::kItemX), real(D::kItemY), qMax(0.0, real(D::kItemWidth)), qMax(0.0, real(D::kItemHeight)));
    QString query;
    if (code >= D::kFirstQuery) {
        // Under its old code the copy would share one query with the original, and editing either
        // would change both.
        if (pasted)
            code = getUniqueStatsQueryID();
        if (!record.contains(D::kQueryText))
            return nullptr;
        query = record.value(D::kQueryText).toString();
        queryDict.insert(code, query);
    }
    if (pasted)
        frame.translate(20, -20);
    // The text is read and given its value before the field takes it: a
    // document shown in a field is laid out again at every change.
    auto* document = new QTextDocument;
    CTWTextField::prepareDocument(*document);
    const QByteArray rtf = record.value(D::kTextData).toByteArray();
    // Text that cannot be read leaves an empty document, without dropping the item.
    if (!CTWRtf::toDocument(rtf, document))
        document->clear();
    // Stored values are out of date, so they are replaced at once. A query item shows its query
    // until the next update() fetches the answer.
    if (code != D::kCustomText)
        CTWTextField::replaceDocumentText(*document, code >= D::kFirstQuery ? query
                                                     : code >= D::kFirstMisc ? getMiscString(code)
                                                                             : getDataString(code));
    auto* item = new CTWTextField(frame, this, document);
    item->setBannerView(this);
    item->setBackgroundDrawn(false, Qt::transparent);
    item->setViewType(code);
    item->setToolTip(code >= D::kFirstQuery ? query : record.value(D::kToolTip).toString());
    m_items.append(item);
    item->show();
    item->raise();
    item->sizeToFit();
    return item;
}

// Adds to the items already there; removeAllItems must run first to replace them. Entries that are
// not maps are skipped.
void CustomTextWindowView::doLoad(const QVariantList& items)
{
    for (const QVariant& record : items)
        if (record.metaType().id() == QMetaType::QVariantMap)
            itemFromRecord(record.toMap(), false);
    QWidget::update();
    clearFirstResponder();
}

void CustomTextWindowView::clearFirstResponder()
{
    // This is the focus widget of the whole top-level window, so it need not be one of the items.
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
}

// Drops every pointer the canvas holds to the item before it is deleted. Its query stays in
// queryDict, so getUniqueStatsQueryID does not hand out that code again.
void CustomTextWindowView::removeItem(CTWTextField* item)
{
    if (!item)
        return;
    m_items.removeAll(item);
    selectedItems.removeAll(item);
    if (objectBeingEdited == item)
        objectBeingEdited = nullptr;
    // Deletion waits for the event loop, so until then the item is cut off from the canvas and
    // hidden.
    item->setBannerView(nullptr);
    item->hide();
    // The item may be the one whose event or menu is running.
    item->deleteLater();
}

void CustomTextWindowView::removeAllItems()
{
    // Works on a copy, because removeItem changes m_items during the loop.
    const QList<CTWTextField*> all = m_items;
    for (CTWTextField* item : all)
        removeItem(item);
}

// ---------------------------------------------------------------------------
// Background picture and drawing

void CustomTextWindowView::clearBackgroundImage()
{
    // Only the canvas's copy goes; the manager's stored picture is not touched here.
    nsImageObj = QImage();
    QWidget::update();
}

void CustomTextWindowView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (nsImageObj.isNull())
        painter.fillRect(event->rect(), Qt::white);
    else
        painter.drawImage(rect(), nsImageObj);
    if (isReceivingDrag) {
        // The pen is centred on the edge, so about half of its 6 pixels falls inside the canvas.
        QPen pen(palette().color(QPalette::Highlight), 6);
        painter.setPen(pen);
        painter.drawRect(rect());
    }
}

void CustomTextWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Any link is accepted at this stage; dropEvent finds out whether it leads to a readable local
    // picture.
    if (data->hasImage() || data->hasUrls()) {
        isReceivingDrag = true;
        QWidget::update();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CustomTextWindowView::dragLeaveEvent(QDragLeaveEvent*)
{
    isReceivingDrag = false;
    QWidget::update();
}

void CustomTextWindowView::dropEvent(QDropEvent* event)
{
    // Done before the early returns below, since a drop is not followed by a leave event.
    isReceivingDrag = false;
    QWidget::update();
    const QMimeData* data = event->mimeData();
    QImage picture;
    // Image data wins over links, and there is no falling back to a link when it cannot be read.
    if (data->hasImage()) {
        picture = qvariant_cast<QImage>(data->imageData());
        if (picture.isNull()) {
            qWarning("Error: CustomTextWindowView PasteboardData == nil");
            event->ignore();
            return;
        }
    } else {
        const QList<QUrl> urls = data->urls();
        // Only the first link counts, and only if it is a local file.
        if (!urls.isEmpty() && urls.first().isLocalFile())
            picture = QImage(urls.first().toLocalFile());
        if (picture.isNull()) {
            qWarning("Error: CustomTextWindowView performDragOperation NewImage == nil");
            event->ignore();
            return;
        }
    }
    if (ourWindow && ourWindow->getManager()) {
        CustomTextWindowManager* manager = ourWindow->getManager();
        manager->setImage(picture, ourWindow->unique_id());
        // Read back from the manager, so the canvas shows the picture as it was kept, not as it
        // was dropped.
        nsImageObj = manager->getImageForID(ourWindow->unique_id());
        if (!nsImageObj.isNull())
            ourWindow->setBGImageEnabled(true);
    }
    event->acceptProposedAction();
    save();
    QWidget::update();
}

// ---------------------------------------------------------------------------
// Pictures

QImage CustomTextWindowView::picture()
{
    // At least one pixel each way, as an image without area would be null.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Draws the child items along with the canvas.
    render(&image);
    return image;
}

// Works on the image alone, so it can run on the thread that asked for the picture. JPEG has no
// transparency, hence the opaque format.
QByteArray CustomTextWindowView::jpegOf(const QImage& picture)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 90);
    return jpeg;
}

QByteArray CustomTextWindowView::scaledPngOf(const QImage& picture, int width, int height)
{
    const QImage scaled = scaleImage(picture, QSize(width, height));
    if (scaled.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    return png;
}

// Fits the picture into `size` with its proportions kept, centred, the remainder transparent. For
// 400 by 200 into 100 by 100, fx is 0.25 and fy 0.5; the smaller gives 100 by 50 at y 25. Returns
// a null image for a null source or a side below 1.
QImage CustomTextWindowView::scaleImage(const QImage& source, const QSize& size)
{
    if (source.isNull() || size.width() < 1 || size.height() < 1)
        return {};
    if (source.size() == size)
        return source;
    const float tw = float(size.width());
    const float th = float(size.height());
    const float fx = tw / float(source.width());
    const float fy = th / float(source.height());
    const float s = fx < fy ? fx : fy;
    const float sw = float(source.width()) * s;
    const float sh = float(source.height()) * s;
    float x = 0;
    float y = 0;
    if (fx < fy)
        y = (th - sh) * 0.5f;
    else if (fx > fy)
        x = (tw - sw) * 0.5f;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(x, y, sw, sh), source);
    return out;
}

// ---------------------------------------------------------------------------
// Menus and keys

void CustomTextWindowView::contextMenuEvent(QContextMenuEvent* event)
{
    if (ourWindow)
        if (QMenu* menu = ourWindow->getItemMenu())
            menu->popup(event->globalPos());
}

// Reached when the canvas has the focus. Backspace is tested apart from the platform's Delete key,
// and keys not used here go on to QWidget.
void CustomTextWindowView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::Undo))
        restoreItems();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace)
        clear();
    else
        QWidget::keyPressEvent(event);
}
