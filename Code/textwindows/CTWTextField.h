#pragma once
// One item of a custom text window's canvas: a rich text field that knows its
// item code and its canvas, and turns presses, drags, the Alt (Option) key
// and Alt-arrow keys into selection, moves on a 10-point grid or free moves,
// one-point nudges and text edits. Its text is edited in place; the window's
// field editor menu ("Delete This Item") is its context menu while editing.
//
// Positions are kept as the canvas keeps them: the origin is the item's
// bottom-left corner, in points from the canvas's bottom-left corner, y
// upwards, and may be fractional.
#include <QPointF>
#include <QTextEdit>

class CustomTextWindowView;
class QTextCharFormat;
class QTextDocument;

class CTWTextField : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr double kNoDelta = -1000000;

    // `text`, when given, is a document filled beforehand (set up by
    // prepareDocument): the field takes it over, and lays it out only then.
    explicit CTWTextField(const QRectF& frame, QWidget* parent = nullptr, QTextDocument* text = nullptr);
    // A document set up as a field's own text: its margin, no undo.
    static void prepareDocument(QTextDocument& document);
    // replaceText on a document: false when it already reads `text`.
    static bool replaceDocumentText(QTextDocument& document, const QString& text);

    void setViewType(int type) { myViewType = type; }
    int viewType() const { return myViewType; }
    void setBannerView(CustomTextWindowView* view) { myBannerView = view; }

    QPointF origin() const { return m_origin; }
    // Moves the item's origin (canvas coordinates) and places the widget.
    void setOrigin(const QPointF& origin);
    QSizeF frameSize() const { return m_size; }
    QRectF frame() const { return QRectF(m_origin, m_size); }
    // The widget's place on its canvas from the origin and size.
    void place();
    // Takes the size of the text, keeping the origin.
    void sizeToFit();

    // Every character replaced by `text`, all with the first character's
    // format; then sized to fit. Nothing changes when the text is the same
    // (false).
    bool replaceText(const QString& text);
    // The look of the item (the border marks a selected item).
    void setBordered(bool bordered);
    bool isBordered() const { return m_bordered; }
    void setBackgroundDrawn(bool drawn, const QColor& colour);
    // Ends the text edit, if any, as the end of editing does.
    void endEditing();
    bool isEditing() const { return m_editing; }

    // The four one-point moves (Alt with the arrow keys while editing).
    void moveWordLeft();
    void moveWordRight();
    void moveToBeginningOfParagraph();
    void moveForward();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void flagsChanged(bool altDown);
    void nudge(int dx, int dy);
    void textDidChange();
    void textDidEndEditing();

    int myViewType = 0;
    CustomTextWindowView* myBannerView = nullptr;
    bool dragHappened = false;
    bool alt_key_down = false;
    QPointF initialDelta{kNoDelta, 0};
    QPointF m_origin;
    QSizeF m_size;
    QPointF m_lastGlobal;
    bool m_pressed = false;
    bool m_bordered = false;
    bool m_editing = false;
    bool m_editBegun = false;
    bool m_programmatic = false;
};
