#pragma once
#include "gauges/CustomGaugeScale.h"
#include "store/WindRunData.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cmath>
#include <memory>

class CustomGaugeOwner;
class QVariantAnimation;
class TimeBaseTimer;

// The round dial of one custom gauge: a stack of cached layers (base, value
// labels and title, scale, main and three auxiliary pointers with shadows,
// centre cap, glass) composed with QPainter. Each pointer is drawn once,
// pointing up, and turned by a rotation animation that rests at its end
// angle; a layer is redrawn only when its content changes. The view reads
// its values on a chain of one-shot timers (CustomGaugeViewUpdate.cpp),
// chooses its own scale (CustomGaugeViewScale.cpp) and renders its current
// picture, pointers where they are seen, at any size.
//
// The window copy is shown; the web twin is never shown and only renders
// pictures. Main thread only.
class CustomGaugeView : public QWidget
{
    Q_OBJECT
public:
    // Main channel codes besides host channels (0 or more).
    static constexpr qint64 kRainPerDay = -100;
    static constexpr qint64 kWindRunPerDay = -101;
    static constexpr qint64 kWindRose = -102;
    // Auxiliary pointer codes besides host channels.
    static constexpr qint64 kNotUsed = -1;
    static constexpr qint64 kDailyAverage = -2;
    static constexpr qint64 kDailyHigh = -3;
    static constexpr qint64 kDailyLow = -4;
    static constexpr int kWindRoseType = -1000;

    explicit CustomGaugeView(QWidget* parent = nullptr);
    ~CustomGaugeView() override;

    void setController(CustomGaugeOwner* owner);
    void setWeb(bool web);
    bool isWebTwin() const { return isWeb; }
    // Builds the layers and starts the update chain (once, after setController).
    void initView();
    // The view was loaded from the window's form: redraw fully now and again
    // after 5 seconds.
    void awakeFromNib();

    // What the gauge shows.
    void setChannel(qint64 code);
    void setAuxPointer1(qint64 code) { setAuxPointer(1, code); }
    void setAuxPointer2(qint64 code) { setAuxPointer(2, code); }
    void setAuxPointer3(qint64 code) { setAuxPointer(3, code); }
    // How it looks.
    void setNeedle1Style(qint64 style);
    void setAuxPointer1Bug(qint64 bug) { setAuxPointerBug(1, bug); }
    void setAuxPointer2Bug(qint64 bug) { setAuxPointerBug(2, bug); }
    void setAuxPointer3Bug(qint64 bug) { setAuxPointerBug(3, bug); }
    void setBaseType(int code);
    void setGlassType(int code);
    void setGlassOpacity(double opacity);
    void setPtrOpacity(double opacity, int ptr);
    void setPtrWidth(double width, int ptr);
    // Items: 0 main pointer, 1 and 2 auxiliary pointers 1 and 2, 6 auxiliary
    // pointer 3, 3 scale numerals, 4 ticks and arc, 5 value labels and title.
    void setColour(const QColor& colour, int item);
    // The manual range. Switching on answers false, and shows nothing new,
    // when today's range does not fit in it or when it is empty (min >= max).
    bool setManualMinMax(bool on, double min, double max);
    void setTitle(const QString& title);
    // The title's font (an empty family keeps the default).
    void setTitleFont(const QFont& font);

    // The update cycle.
    void doForcedUpdate();
    void doUpdate();
    void update_value(double val1, double val2, double val3, double val4);
    // Recomputes the range, ticks and dial shape; redraws the scale when the
    // range changed.
    void reset();

    // The current picture (the in-flight angles) at the view's size, or at
    // any size; a null image when no bitmap could be made.
    QImage getCurrentFrame() const;
    QImage renderImage(const QSize& size) const;
    QByteArray getAsPNG() const;
    QByteArray getAsPNGSize(const QSize& size) const;
    // Paints the current picture into `target` of any painter.
    void paintGauge(QPainter& painter, const QRectF& target) const;

    // Tears the view down: every timer and animation stops, nothing is drawn
    // and no callback runs afterwards.
    void kill();
    bool isKilled() const { return killed; }

    static double clampTo0(double x) { return CustomGaugeScale::clampTo0(x); }

    // ---- Read by the gauge window and the tests -------------------------
    double minNumberValue() const { return minNumber; }
    double maxNumberValue() const { return maxNumber; }
    double tickIncrementValue() const { return tickIncrement; }
    double minorTickIncrementValue() const { return minorTickIncrement; }
    int drawTypeValue() const { return int(drawType); }
    int mainTypeValue() const { return main_type; }
    bool autoOverrideValue() const { return autoOverride; }
    bool forceUpdatePending() const { return force_update; }
    qint64 updateCount() const { return update_count; }
    qint64 initialDrawCount() const { return initial_draw_count; }
    // Pointer n (1 main, 2-4 auxiliary 1-3): the angle it turns to, the angle
    // it stands at now, and its label.
    double targetAngle(int n) const;
    double displayedAngle(int n) const;
    QString labelText(int n) const;
    QString titleText() const { return m_title; }
    bool pointerVisible(int n) const;
    bool scaleVisible() const { return m_scaleVisible; }
    double pointerHalfWidth(int n) const;
    QColor pointerColour(int n) const;
    QColor numeralColour() const { return colour_text; }
    QColor scaleColour() const { return colour_scale; }
    QString baseName() const { return m_baseName; }
    QString glassName() const { return m_glassName; }
    // The scale as it was last laid out for drawing.
    CustomGaugeScale::Layout scaleLayout(const QSizeF& size) const;
    CustomGaugeScale::Settings scaleSettings(const QSizeF& size) const;
    // The running rotation of pointer n, or null (tests move it by hand).
    QVariantAnimation* rotation(int n) const;
    double windrunScale() const { return windrun_scale; }
    // How many times the scale layer was drawn (the scale is drawn only when
    // the range, the size or its colours change).
    int scaleDrawCount() const { return m_scaleDraws; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum Layer { BaseLayer, LabelLayer, ScaleLayer, Needle1, Needle2, Needle3, Needle4, CapLayer, GlassLayer,
                 LayerCount };
    struct Cache;

    void setAuxPointer(int n, qint64 code);
    void setAuxPointerBug(int n, qint64 bug);
    void touch(Layer layer) { ++m_version[layer]; update(); }

    // Transitions between kinds.
    void startTransitionToNewType();
    void endTransitionToNewType();
    void resetAndUpdatePointers();
    void restartUpdateTimer(double seconds);

    // Values (CustomGaugeViewUpdate.cpp).
    double mainValue() const;
    double auxValue(qint64 code, double mainValue) const;
    void todayRange(double* min, double* max, bool forManualRange) const;
    int mainChannelType() const;
    int mainDataSelector() const;
    bool twoDecimals() const;
    void scheduleNextTick();
    void rotateAnimation(int n);

    // Scale (CustomGaugeViewScale.cpp).
    void displayRange(int channelType, double* min, double* max, int* selector) const;
    void drawScale(QPainter& painter, const QSizeF& size) const;
    void drawWindRoseIntoNeedleLayer(QPainterPath& path, const QSizeF& size) const;

    // Layers (CustomGaugeView.cpp).
    void ensureCache(Cache& cache, const QSizeF& size, qreal dpr) const;
    static QRectF labelBand(const QSizeF& size);
    void compose(QPainter& painter, const QSizeF& size, Cache& cache) const;
    void drawLabels(QPainter& painter, const QSizeF& size) const;
    QPainterPath pointerPath(int n, const QSizeF& size) const;
    // Whether needle i (0 main, 1-3 auxiliary) is drawn: shown, with a reading.
    bool pointerDrawn(int i) const;

    CustomGaugeOwner* myController = nullptr;

    // Layer state.
    std::array<int, LayerCount> m_version{};
    std::array<double, 4> m_opacity{{1, 1, 1, 1}};
    // Auxiliary pointers start switched off.
    std::array<bool, 4> m_pointerShown{{true, false, false, false}};
    std::array<bool, 4> m_labelShown{{true, false, false, false}};
    bool m_scaleVisible = true;
    bool m_capVisible = true;
    double m_glassOpacity = 0.3;
    QString m_baseName;
    QString m_glassName;
    std::array<QString, 4> m_labels;
    QString m_title;
    mutable std::unique_ptr<Cache> m_screenCache;
    mutable std::unique_ptr<Cache> m_pictureCache;
    mutable int m_scaleDraws = 0;
    bool m_built = false;

    // Pointer angles, degrees counter-clockwise from straight up.
    std::array<double, 4> previousValue{};
    std::array<double, 4> new_value{};
    std::array<double, 4> m_displayed{};
    std::array<QPointer<QVariantAnimation>, 4> m_animations;
    std::array<double, 4> old_value{};

    std::unique_ptr<TimeBaseTimer> myTimer;
    std::unique_ptr<TimeBaseTimer> transitionTimer;
    std::unique_ptr<TimeBaseTimer> awakeTimer;

    // Scale.
    double maxNumber = 360, minNumber = 0;
    double tickIncrement = 10, minorTickIncrement = 1;
    double tickLength = 15, minorTickLength = 5;
    double tickInset = 33;
    double startAngle = M_PI / 2, arcLength = 2 * M_PI;
    double lineWidth = 1;
    std::array<double, 4> needle_base_width{{6, 3, 3, 3}};
    double manualMin = 0, manualMax = 0;
    bool enableManualMaxMin = false;

    std::array<QColor, 4> colour_stroke_needle;
    std::array<QColor, 4> colour_fill_needle;
    QColor colour_stroke_cap{QColor::fromRgbF(0.1f, 0.1f, 0.1f)};
    QColor colour_fill_cap{Qt::black};
    QColor colour_text{Qt::black};
    QColor colour_label{Qt::black};
    QColor colour_scale{QColor::fromRgbF(1.0f, 0.8f, 0.2f)};

    std::array<bool, 4> aux_hidden{{false, true, true, true}};  // index 1-3 used
    qint64 needle1_style = 0;
    std::array<qint64, 4> auxPointerBug{};  // index 1-3 used
    qint64 drawType = 1;
    std::array<qint64, 4> channel_num{{0, -1, -1, -1}};  // main, aux 1-3
    int main_type = 0;

    bool autoOverride = false;
    bool force_update = false;
    bool isWeb = false;
    qint64 update_count = 0;
    qint64 initial_draw_count = 0;
    QFont font;
    bool m_haveFont = false;
    mutable WindRunData windrun_data{};
    mutable double windrun_scale = 0;
    mutable double total_windrun = 0;
    double oldMaxNumber = -1e300, oldMinNumber = -1e300;
    double old_primary_value = -10000;
    std::array<bool, 4> m_missing{};  // the value of label n has no reading
    bool killed = false;
};
