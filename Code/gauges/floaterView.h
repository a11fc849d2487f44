#pragma once
// The desktop floater's picture: a weather picture chosen from the station's
// conditions text and rain rate, with the station's name and the outside
// temperature drawn over it; the temperature stands higher or lower as it
// rose or fell over the last hour. Paints on any QPainter.
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <optional>

// Where the floater's values come from. Each method's own body answers
// "no value" (empty, 0, day, no reading, unknown change).
class FloaterSource
{
public:
    virtual ~FloaterSource() = default;
    virtual QString conditions() const { return {}; }      // the station's conditions text
    virtual double rainRate() const { return 0.0; }         // mm per hour
    virtual bool nightTime() const { return false; }        // after sunset or before sunrise
    virtual std::optional<double> temperature() const { return std::nullopt; }  // outside, user units; none: no reading
    virtual double hourDelta() const { return 100001.0; }   // change over the last hour; > 100000 when unknown
    virtual QString temperatureUnits() const { return {}; } // "°C" ...; empty when none
};

class floaterView : public QWidget
{
    Q_OBJECT
public:
    // The pictures' size, and the view's.
    static constexpr int kWidth = 164;
    static constexpr int kHeight = 124;

    explicit floaterView(QWidget* parent = nullptr);

    // `source` stays the caller's and outlives the view; none: no values.
    void setController(const FloaterSource* source) { m_source = source; }
    void set_font(const QFont& font) { m_font = font; }
    void forceRedraw();

    // The picture's name for a conditions text and a rain rate (mm/h), and
    // the name for the current conditions ("n " in front at night, "na.jpg"
    // without a conditions text).
    static QString getFileNameFromString(const QString& text, double rainfall);
    QString getFloaterImageName() const;
    // The picture of a name, drawn from our own SVG resources; null when
    // there is no such picture.
    static QImage pictureNamed(const QString& name, qreal dpr = 1.0);
    // The resource file of a picture name ("sunny.psd" -> floater/sunny.svg).
    static QString resourceFor(const QString& name);

    // Paints the floater into a kWidth x kHeight area at the painter's origin.
    void paintFloater(QPainter& painter) const;
    // Where the last paint put the texts (empty when not drawn), for the tests.
    QRectF nameRect() const { return m_nameRect; }
    QRectF temperatureRect() const { return m_tempRect; }
    QString temperatureText() const { return m_tempText; }
    bool lastPaintTinted() const { return m_tinted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const FloaterSource& source() const;

    const FloaterSource* m_source = nullptr;
    QFont m_font;
    mutable QRectF m_nameRect;
    mutable QRectF m_tempRect;
    mutable QString m_tempText;
    mutable bool m_tinted = false;
};

// The floater window: borderless, see-through, above ordinary windows, and
// dragged by any point. Hidden, not just blank, while the floater is off.
// The window is cut to the shape of what it draws, so that a desktop without
// a compositing window manager, which shows a see-through window's clear
// pixels as black, shows the picture and its texts and nothing around them.
class FloaterWindow : public QWidget
{
    Q_OBJECT
public:
    // The first place's distance from the free area's right and bottom edges.
    static constexpr int kMargin = 24;

    explicit FloaterWindow(QWidget* parent = nullptr);

    floaterView* view() const { return m_view; }
    // Shown and brought to the front when the floater is on; hidden otherwise.
    void showFloater();
    // Redraws; follows the setting (hides when it was switched off).
    void forceRedraw();
    static bool floaterOn();
    // The part of the window that the floater's last drawing covers (empty:
    // nothing drawn).
    static QRegion drawnRegion(const floaterView& view);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Cuts the window to what is drawn, and shows it; hides it when nothing is.
    void shapeAndShow();

    floaterView* m_view;
    QPoint initialLocation;
    bool m_dragging = false;
};
