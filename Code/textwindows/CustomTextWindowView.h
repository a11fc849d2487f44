#pragma once
// The canvas of a custom text window: free-placed text items (fixed text,
// channel values, the time, the date, the barometric trend, the current
// conditions and texts with STAT$ statistics queries) over an optional
// background picture. It refreshes the items' texts, hands its item records
// to the window for storage and builds the items from them, takes a dropped
// picture as its background, renders itself for the remote-control service,
// and is edited directly: selection, group moves, one-point nudges, grid
// snapping, a clipboard file shared by all windows, and one-level undo.
//
// Positions are in points from the canvas's bottom-left corner, y upwards.
// Main thread only.
#include "textwindows/CustomTextWindowSources.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <QWidget>

#include "textwindows/CTWTextField.h"
class CTWCustomFieldEditor;
class CustomTextWindowManager;
class QMenu;

// What the canvas needs of its window (CustomTextWindowWindow).
class CustomTextWindowOwner
{
public:
    virtual ~CustomTextWindowOwner() = default;
    virtual CustomTextWindowManager* getManager() const = 0;
    virtual qint64 unique_id() const = 0;
    virtual void setBGImageEnabled(bool enabled) = 0;
    virtual void save(const QVariantList& items) = 0;
    virtual void setCoordsDisplay(const QString& text) = 0;
    virtual QMenu* getItemMenu() = 0;
    // The editor whose menu a text item shows while it is being edited, made
    // on first use; nullptr: the text's standard menu.
    virtual CTWCustomFieldEditor* windowWillReturnFieldEditor(CTWTextField*) { return nullptr; }
};

class CustomTextWindowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFirstQueryCode = 100000;

    explicit CustomTextWindowView(QWidget* parent = nullptr);
    ~CustomTextWindowView() override;

    void setSkyloom(const CustomTextWindowSources* host, CustomTextWindowOwner* window);
    void doLoad(const QVariantList& items);
    // Refreshes the item texts (hides QWidget::update; QWidget::update()
    // redraws).
    void update();
    void addCustomTextItem();
    void addDataItem(int channelType);
    void addMiscItem(int code);
    void addStatsQuery();
    void save();
    QString getDataString(int channelType) const;
    QString getMiscString(int code) const;
    int getUniqueStatsQueryID();
    void updateIfQueryOnStartEdit(CTWTextField* item);
    void updateIfQueryOnEndEdit(CTWTextField* item);
    void disableUpdate(bool disable) { disable_update = disable; }
    bool isUpdateDisabled() const { return disable_update; }
    void setObjectBeingEdited(CTWTextField* item) { objectBeingEdited = item; }
    CTWTextField* getObjectBeingEdited() const { return objectBeingEdited; }
    void clearBackgroundImage();
    QImage backgroundImage() const { return nsImageObj; }
    // Pictures for the remote-control service: the canvas drawn at its own
    // size on white (main thread), then encoded on any thread, as JPEG, or
    // as PNG scaled to width by height (nothing when that gives no picture).
    QImage picture();
    static QByteArray jpegOf(const QImage& picture);
    static QByteArray scaledPngOf(const QImage& picture, int width, int height);
    QByteArray getAsJpeg() { return jpegOf(picture()); }
    QByteArray getAsJpegScaled(int width, int height) { return scaledPngOf(picture(), width, height); }
    static QImage scaleImage(const QImage& source, const QSize& size);

    // Query texts: every "STAT$...$" tag replaced by its answer, left to
    // right. Answers are never searched again; a tag is asked once per
    // `answers` (one refresh of the canvas). An unclosed tag, or a tag that
    // has no answer, ends the expansion: the rest stays as written.
    static QString expandQuery(const QString& text, const std::function<QString(const QString&)>& query,
                               QHash<QString, QString>* answers);

    // --- items ---------------------------------------------------------------
    const QList<CTWTextField*>& items() const { return m_items; }
    QString queryText(int code) const { return queryDict.value(code); }
    QVariantMap recordOf(const CTWTextField* item) const;
    QVariantList records() const;
    // Where a canvas point (y upwards) lies in the widget, and back.
    QPoint toWidget(const QPointF& canvasPoint) const;
    QPointF fromWidget(const QPointF& widgetPoint) const;

    // --- editing -------------------------------------------------------------
    void selectAll();
    void deselectAll();
    void toggleSelection(CTWTextField* item);
    bool areMultipleItemsSelected() const { return selectedItems.size() > 1; }
    void clearAllSelectionButThis(CTWTextField* item);
    void stopEditingOnAllViews();
    void stopEditingOnCurrentView();
    bool dragAll(const QPointF& delta);
    bool moveSelection(int dx, int dy);
    void snapAllToGrid();
    void adjustAllViewCoordinates(int dx, int dy);
    void setShowCoords(bool show);
    void updateCoords(int x, int y);
    void setUndoBuffer();
    void restoreItems();
    bool hasUndo() const { return haveUndo; }
    void copy();
    void cut();
    void paste();
    void clear();
    void deleteObjectBeingEdited();
    const QList<CTWTextField*>& selection() const { return selectedItems; }
    CustomTextWindowOwner* owner() const { return ourWindow; }
    // The clipboard file every custom text window shares ("" when its folder
    // cannot be made).
    static QString clipboardFile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CTWTextField* newItem(int code, const QString& text, const QString& toolTip);
    // Builds an item from a record and adds it in front; nullptr for a query
    // record without a query text. `pasted` moves it 20 right and 20 down
    // and gives a query item a new code.
    CTWTextField* itemFromRecord(const QVariantMap& record, bool pasted);
    void removeItem(CTWTextField* item);
    void removeAllItems();
    void clearFirstResponder();
    QString itemText(const CTWTextField* item, QHash<QString, QString>* answers) const;

    const CustomTextWindowSources* Skyloom = nullptr;
    CustomTextWindowOwner* ourWindow = nullptr;
    QImage nsImageObj;
    QHash<int, QString> queryDict;
    int queryUniqueID = kFirstQueryCode;
    QPointer<CTWTextField> objectBeingEdited;
    bool disable_update = false;
    bool isReceivingDrag = false;
    QList<CTWTextField*> m_items;   // stacking order: back to front
    QList<CTWTextField*> selectedItems;
    QVariantList undoArray;
    QVariantList copiedItems;
    bool haveUndo = false;
    bool show_coords = false;
};
