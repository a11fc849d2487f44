/*
 * Draws a round gauge with up to four pointers from a stack of cached layers. Setters change the
 * state and mark the layers concerned through touch; at the next paint ensureCache redraws those
 * whose version differs, and compose stacks them, turning the pointers as finished pictures. The
 * screen and exported pictures take the same path with separate caches. initView must run before
 * anything is painted, and kill ends timers, animations and painting for good. A change of channel
 * hides pointers, scale and labels for 0.6 seconds while an update runs.
 */
#include "gauges/CustomGaugeView.h"

#include "platform/Timers.h"
#include "gauges/CustomGaugeArtwork.h"
#include "gauges/CustomGaugeOwner.h"
#include "gauges/CustomGaugeShadow.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// One set of drawn layers for one size and pixel ratio. The window keeps one
// for the screen, pictures keep another, so neither redraws the other's.
struct CustomGaugeView::Cache
{
    QSizeF size;
    qreal dpr = 0;
    std::array<int, LayerCount> drawn{};
    // Each layer covers only the part of the view it draws in (the dial's
    // square, the band of the texts), placed at its origin.
    QImage base, labels, scale, glass;
    QPointF baseAt, labelsAt, scaleAt, glassAt;
    std::array<CustomGaugeShadow::Sprite, 4> needles;
    CustomGaugeShadow::Sprite cap;

    Cache() { drawn.fill(-1); }
};

namespace {

// The part `area` of a view of `size`, widened to whole device pixels and
// kept within the view: a layer drawn there and placed at its top left
// shows the same pixels as one covering the whole view.
QRectF pixelArea(const QRectF& area, const QSizeF& size, qreal dpr)
{
    const QRectF within = area.intersected(QRectF(QPointF(0, 0), size));
    if (within.isEmpty())
        return QRectF(0, 0, 1.0 / dpr, 1.0 / dpr);
    // The edges move outwards to whole device pixels: at ratio 2, left 10.3 becomes 10.0 and right
    // 50.3 becomes 50.5, which makes a layer 81 pixels wide. Without this the layer would be
    // resampled when placed.
    const double left = std::floor(within.left() * dpr) / dpr;
    const double top = std::floor(within.top() * dpr) / dpr;
    const double right = std::ceil(within.right() * dpr) / dpr;
    const double bottom = std::ceil(within.bottom() * dpr) / dpr;
    return QRectF(left, top, right - left, bottom - top);
}

// A transparent layer for `area` (from pixelArea). The pixels come zeroed from calloc (transparent black): a large block is
// fresh memory the system gives zeroed, so no page is written before the
// layer is drawn on, and the parts left empty are never written at all.
QImage blankImage(const QRectF& area, qreal dpr)
{
    const int width = qMax(1, qRound(area.width() * dpr));
    const int height = qMax(1, qRound(area.height() * dpr));
    // A size out of range gives a null image, as a failed allocation does; ensureCache and
    // SharedArtwork test for it before they paint.
    if (width > 32768 || height > 32768)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    uchar* pixels = static_cast<uchar*>(std::calloc(size_t(height), size_t(bytesPerLine)));
    if (!pixels)
        return {};
    // From here the image owns the buffer and frees it through this function when its last copy
    // goes.
    QImage image(pixels, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                 [](void* p) { std::free(p); }, pixels);
    // A null image has not taken the buffer over, so it is freed here.
    if (image.isNull()) {
        std::free(pixels);
        return image;
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// A painter on a layer of `area`, in the view's coordinates.
void beginOn(QPainter& p, QImage& image, const QRectF& area)
{
    p.begin(&image);
    p.translate(-area.topLeft());
}

QRectF dialSquare(const QSizeF& size)
{
    const double side = std::min(size.width(), size.height());
    return QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

// The artwork of a base or a glass depends only on its name, the view's size
// and the pixel ratio: gauges alike share one picture. An entry no gauge
// holds any longer goes at the next addition.
class SharedArtwork
{
public:
    // Returns the stored picture or paints and stores a new one. `area` is not part of the key, so
    // it must follow from size and ratio alone, and `name` must tell a base from a glass;
    // ensureCache sees to that with a prefix.
    template <typename Paint>
    QImage get(const QString& name, const QSizeF& size, qreal dpr, const QRectF& area, Paint paint)
    {
        const QString key = QStringLiteral("%1|%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(dpr);
        {
            QMutexLocker locker(&m_lock);
            const auto it = m_images.constFind(key);
            if (it != m_images.constEnd())
                return *it;
        }
        // Painted without the lock, so other threads are not held up. Two of them may paint the
        // same picture at once; the later one replaces the entry, and both results stay valid.
        QImage image = blankImage(area, dpr);
        if (!image.isNull()) {
            QPainter p;
            beginOn(p, image, area);
            paint(p);
        }
        QMutexLocker locker(&m_lock);
        // A detached image is referenced by this table alone, so no gauge holds it.
        for (auto it = m_images.begin(); it != m_images.end();)
            it = it->isDetached() ? m_images.erase(it) : std::next(it);
        m_images.insert(key, image);
        return image;
    }

private:
    QMutex m_lock;
    QHash<QString, QImage> m_images;
};

SharedArtwork& sharedArtwork()
{
    static SharedArtwork artwork;
    return artwork;
}

// The shadow blur of each pointer (main, auxiliary 1-3) and of the cap.
constexpr double kNeedleBlur[4] = {1, 3, 4, 4};
constexpr double kCapBlur = 6;

} // namespace

CustomGaugeView::CustomGaugeView(QWidget* parent) : QWidget(parent)
{
    colour_stroke_needle.fill(QColor::fromRgbF(1, 0, 0));
    colour_fill_needle.fill(QColor::fromRgbF(1, 0, 0));
    m_baseName = CustomGaugeArtwork::baseNames().first();
    m_glassName = CustomGaugeArtwork::glassNames().first();
    m_labels.fill(QStringLiteral("0"));
    m_title = QStringLiteral("Title");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CustomGaugeView::~CustomGaugeView()
{
    kill();
}

void CustomGaugeView::setController(CustomGaugeOwner* owner)
{
    myController = owner;
}

void CustomGaugeView::setWeb(bool web)
{
    isWeb = web;
}

// Takes effect once and sets the dial up as a full circle from 0 to 360. It overwrites the title,
// the glass, its opacity and the pointer widths, so these have to be set afterwards; colours and
// base type are kept.
void CustomGaugeView::initView()
{
    if (killed || m_built)
        return;
    m_built = true;
    maxNumber = 360;
    minNumber = 0;
    tickIncrement = 10;
    minorTickIncrement = 1;
    tickLength = 15;
    minorTickLength = 5;
    tickInset = 33;
    startAngle = M_PI / 2;
    arcLength = 2 * M_PI;
    lineWidth = 1;
    needle_base_width = {6, 3, 3, 3};
    new_value.fill(0);
    previousValue.fill(0);
    m_displayed.fill(0);
    m_labels.fill(QStringLiteral("0"));
    m_title = QStringLiteral("Title");
    m_glassName = CustomGaugeArtwork::glassNames().first();
    m_glassOpacity = 0.3;
    for (int layer = 0; layer < LayerCount; ++layer)
        touch(Layer(layer));
    old_primary_value = -10000;
    // The first full update draws even values that equal the initial zeros.
    force_update = true;
    restartUpdateTimer(0.1);
}

void CustomGaugeView::awakeFromNib()
{
    if (killed)
        return;
    force_update = true;
    awakeTimer = Timers::make();
    awakeTimer->start(5.0, false, [this] {
        if (!killed)
            force_update = true;
    });
}

// Schedules one update after `seconds`. A pending one is dropped first, so several setters called
// in a row lead to a single delayed doUpdate.
void CustomGaugeView::restartUpdateTimer(double seconds)
{
    if (killed)
        return;
    if (myTimer)
        myTimer->stop();
    else
        myTimer = Timers::make();
    myTimer->start(seconds, false, [this] {
        if (!killed)
            doUpdate();
    });
}

// ---------------------------------------------------------------------------
// Setters

void CustomGaugeView::setChannel(qint64 code)
{
    if (killed)
        return;
    channel_num[0] = code;
    // Hides pointers, scale and labels first, so that the update below and the one 0.1 seconds
    // later happen out of sight; the transition shows them again after 0.6 seconds.
    resetAndUpdatePointers();
    doUpdate();
    touch(Needle1);
    old_primary_value = -10000;
    restartUpdateTimer(0.1);
}

// Sets auxiliary pointer 1 to 3; other numbers are ignored. kNotUsed takes the pointer off without
// a transition, and aux_hidden keeps a transition already running from bringing it back.
void CustomGaugeView::setAuxPointer(int n, qint64 code)
{
    if (killed || n < 1 || n > 3)
        return;
    if (code == kNotUsed) {
        m_pointerShown[n] = false;
        m_labelShown[n] = false;
        aux_hidden[n] = true;
        channel_num[n] = kNotUsed;
        touch(LabelLayer);
        return;
    }
    const qint64 old = channel_num[n];
    m_pointerShown[n] = true;
    m_labelShown[n] = true;
    channel_num[n] = code;
    // Must be cleared before the transition starts: startTransitionToNewType hides just the
    // auxiliary pointers in use, and endTransitionToNewType shows the same ones again.
    aux_hidden[n] = false;
    // When both the old and the new code are negative, the transition is skipped and the pointer
    // shows straight away.
    if (code >= 0 || old >= 0)
        startTransitionToNewType();
    reset();
    old_primary_value = -10000;
    restartUpdateTimer(0.1);
    touch(LabelLayer);
}

void CustomGaugeView::setNeedle1Style(qint64 style)
{
    needle1_style = style;
    touch(Needle1);
}

void CustomGaugeView::setAuxPointerBug(int n, qint64 bug)
{
    if (n < 1 || n > 3)
        return;
    auxPointerBug[n] = bug;
    // Relies on the four pointer layers following one another in Layer, the main one first.
    touch(Layer(Needle1 + n));
}

void CustomGaugeView::setBaseType(int code)
{
    const QStringList names = CustomGaugeArtwork::baseNames();
    if (code < 0 || code >= names.size())
        return;
    m_baseName = names[code];
    touch(BaseLayer);
}

void CustomGaugeView::setGlassType(int code)
{
    const QStringList names = CustomGaugeArtwork::glassNames();
    if (code < 0 || code >= names.size())
        return;
    m_glassName = names[code];
    touch(GlassLayer);
}

void CustomGaugeView::setGlassOpacity(double opacity)
{
    // clamp would let a NaN through, so it is refused here.
    if (!std::isfinite(opacity))
        return;
    m_glassOpacity = std::clamp(opacity, 0.0, 1.0);
    // compose applies the opacity when it draws, so a repaint is enough and no layer goes stale.
    update();
}

void CustomGaugeView::setPtrOpacity(double opacity, int ptr)
{
    if (ptr < 0 || ptr > 3 || !std::isfinite(opacity))
        return;
    m_opacity[ptr] = std::clamp(opacity, 0.0, 1.0);
    update();
}

// `width` becomes half the pointer's base, in units of a dial 300 wide, and auxiliary pointers get
// 0.8 of it: 10 gives 10 for the main pointer and 8 for the others.
void CustomGaugeView::setPtrWidth(double width, int ptr)
{
    if (ptr < 0 || ptr > 3 || !std::isfinite(width))
        return;
    // A pointer wider than the dial makes no sense; negative widths none.
    width = std::clamp(width, 0.0, 150.0);
    needle_base_width[ptr] = ptr == 0 ? width : 0.8 * width;
    touch(Layer(Needle1 + ptr));
    // The cap's radius follows the widest pointer.
    touch(CapLayer);
}

// Items 0, 1, 2 and 6 are the four pointers, 3 and 4 belong to the scale layer, 5 is the labels
// and title; others are ignored. The alpha given is dropped, as a pointer's transparency comes
// from setPtrOpacity.
void CustomGaugeView::setColour(const QColor& colour, int item)
{
    const QColor c = QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), 1.0f);
    int pointer = -1;
    switch (item) {
    case 0: pointer = 0; break;
    case 1: pointer = 1; break;
    case 2: pointer = 2; break;
    case 6: pointer = 3; break;
    case 3:
        colour_text = c;
        touch(ScaleLayer);
        return;
    case 4:
        colour_scale = c;
        touch(ScaleLayer);
        return;
    case 5:
        colour_label = c;
        touch(LabelLayer);
        return;
    default:
        return;
    }
    colour_stroke_needle[pointer] = c;
    colour_fill_needle[pointer] = c;
    touch(Layer(Needle1 + pointer));
}

void CustomGaugeView::setTitle(const QString& title)
{
    if (killed)
        return;
    m_title = title;
    touch(LabelLayer);
}

// The size in `f` has no effect, since drawLabels sets its own from the view's height. A font
// without a family brings back Helvetica.
void CustomGaugeView::setTitleFont(const QFont& f)
{
    font = f;
    m_haveFont = !f.family().isEmpty();
    touch(LabelLayer);
}

// ---------------------------------------------------------------------------
// Transitions

void CustomGaugeView::startTransitionToNewType()
{
    if (killed)
        return;
    m_pointerShown[0] = false;
    m_scaleVisible = false;
    m_labelShown.fill(false);
    for (int n = 1; n <= 3; ++n)
        if (!aux_hidden[n])
            m_pointerShown[n] = false;
    // The labels are drawn into their layer: it changes with them.
    touch(LabelLayer);
    if (!transitionTimer)
        transitionTimer = Timers::make();
    // A further call within 0.6 seconds starts the wait again, so quick changes end in a single
    // reappearance.
    transitionTimer->stop();
    transitionTimer->start(0.6, false, [this] {
        if (!killed)
            endTransitionToNewType();
    });
}

// Shows again what startTransitionToNewType hid. doUpdate comes first, so that the update has run
// before anything reappears; auxiliary pointers not in use stay hidden.
void CustomGaugeView::endTransitionToNewType()
{
    doUpdate();
    m_capVisible = true;
    m_pointerShown[0] = true;
    m_scaleVisible = true;
    m_labelShown[0] = true;
    for (int n = 1; n <= 3; ++n) {
        if (!aux_hidden[n]) {
            m_pointerShown[n] = true;
            m_labelShown[n] = true;
        }
    }
    if (transitionTimer)
        transitionTimer->stop();
    // Drawn again with its labels whether or not the values changed.
    touch(LabelLayer);
}

void CustomGaugeView::resetAndUpdatePointers()
{
    startTransitionToNewType();
    reset();
}

// ---------------------------------------------------------------------------
// Tear-down

void CustomGaugeView::kill()
{
    if (killed)
        return;
    // Raised before the animations are stopped, so that anything their stopping sets off and that
    // tests `killed` does nothing.
    killed = true;
    for (auto& animation : m_animations) {
        if (animation) {
            animation->stop();
            delete animation.data();
        }
    }
    if (myTimer)
        myTimer->stop();
    if (transitionTimer)
        transitionTimer->stop();
    if (awakeTimer)
        awakeTimer->stop();
    m_screenCache.reset();
    m_pictureCache.reset();
    update();
}

// ---------------------------------------------------------------------------
// Read-outs

double CustomGaugeView::targetAngle(int n) const
{
    // The read-outs count pointers from 1 with the main one as 1, so the auxiliary pointer that
    // setAuxPointer calls 1 is 2 here. Other numbers give a neutral value.
    return n >= 1 && n <= 4 ? new_value[n - 1] : 0.0;
}

// The angle in degrees, counter-clockwise from straight up, by which compose turns the pointer.
double CustomGaugeView::displayedAngle(int n) const
{
    return n >= 1 && n <= 4 ? m_displayed[n - 1] : 0.0;
}

QString CustomGaugeView::labelText(int n) const
{
    return n >= 1 && n <= 4 ? m_labels[n - 1] : QString();
}

bool CustomGaugeView::pointerVisible(int n) const
{
    return n >= 1 && n <= 4 && pointerDrawn(n - 1);
}

bool CustomGaugeView::pointerDrawn(int i) const
{
    // A value without a reading has no pointer: it would point at a number.
    return m_pointerShown[size_t(i)] && !m_missing[size_t(i)];
}

double CustomGaugeView::pointerHalfWidth(int n) const
{
    return n >= 1 && n <= 4 ? needle_base_width[n - 1] : 0.0;
}

QColor CustomGaugeView::pointerColour(int n) const
{
    return n >= 1 && n <= 4 ? colour_fill_needle[n - 1] : QColor();
}

QVariantAnimation* CustomGaugeView::rotation(int n) const
{
    return n >= 1 && n <= 4 ? m_animations[n - 1].data() : nullptr;
}

// ---------------------------------------------------------------------------
// Layers

QPainterPath CustomGaugeView::pointerPath(int n, const QSizeF& size) const
{
    // The path points straight up; compose turns the finished picture. Lengths are in units of a
    // dial 300 wide, scaled by s: in a view of 600 by 600, s is 2, so a main pointer of half width
    // 6 with tickInset 33 runs from y 300 up to 66 and is 24 wide at its base.
    const double W = size.width();
    const double H = size.height();
    const double s = std::min(W, H) / 300.0;
    const double w = needle_base_width[n] * s;
    QPainterPath path;
    if (n == 0 && main_type == kWindRoseType) {
        drawWindRoseIntoNeedleLayer(path, size);
        return path;
    }
    // Qt's y grows downwards: the top edge is y = 0.
    const double tipDepth = (n == 0 ? tickInset : tickInset + 20.0) * s;
    if (n > 0 && auxPointerBug[n] != 0) {
        // A small arrowhead in place of the needle. With s = 1 and tickInset 33, tipDepth is 53
        // and d is 66: the sides lie at y 46, the tip at 36 and the notch at 38.
        const double d = tipDepth + 13.0 * s;
        path.moveTo(W / 2 - 2 * w, d - 20 * s);
        path.lineTo(W / 2, d - 30 * s);
        path.lineTo(W / 2 + 2 * w, d - 20 * s);
        path.lineTo(W / 2, d - 28 * s);
        path.closeSubpath();
        return path;
    }
    // A non-zero style lets the main pointer's base reach 50 units past the centre as a tail.
    const double yb = (n == 0 && needle1_style != 0) ? H / 2 + 50 * s : H / 2;
    path.moveTo(W / 2 - w, yb);
    path.lineTo(W / 2, tipDepth);
    path.lineTo(W / 2 + w, yb);
    path.closeSubpath();
    return path;
}

// Text sizes follow the height but never fall below 10 and 11 pixels. In a view of 300 by 300, f
// is 15 and the labels start at y 165, 180, 195 and 210, while the title starts at 110, above the
// centre. labelBand repeats these sums, so the two must change together.
void CustomGaugeView::drawLabels(QPainter& p, const QSizeF& size) const
{
    const double h = size.height();
    const double W = size.width();
    const double s = std::min(W, h) / 300.0;
    const double f = std::max(10.0, h / 20.0);
    const double t = std::max(11.0, h / 16.0);
    p.setPen(colour_label);
    QFont labelFont(QStringLiteral("Helvetica"));
    labelFont.setPixelSize(qMax(1, qRound(f)));
    p.setFont(labelFont);
    // Text stands at the top of its frame: one line apart going down from
    // just below the centre.
    for (int n = 1; n <= 4; ++n) {
        // A hidden label leaves its line empty; the ones below do not move up.
        if (!m_labelShown[n - 1])
            continue;
        const QRectF frame(0, h / 2 + n * f, W, f * 1.6);
        p.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, m_labels[n - 1]);
    }
    QFont titleFont = m_haveFont ? font : QFont(QStringLiteral("Helvetica"));
    titleFont.setPixelSize(qMax(1, qRound(t)));
    p.setFont(titleFont);
    const QRectF titleFrame(0, h / 2 + f - 55 * s, W, t * 1.6);
    p.drawText(titleFrame, Qt::AlignHCenter | Qt::AlignTop, m_title);
}

// Where drawLabels writes: from the title's frame to the last label's, with
// a text height to spare on each side for tall or low-reaching glyphs.
QRectF CustomGaugeView::labelBand(const QSizeF& size)
{
    const double h = size.height();
    const double s = std::min(size.width(), h) / 300.0;
    const double f = std::max(10.0, h / 20.0);
    const double t = std::max(11.0, h / 16.0);
    // In a view of 300 by 300 the title starts at 110 and the last label's frame ends at 234; a
    // title height of 18.75 on each side gives 91.25 to 252.75. Text outside this band would be
    // cut off, as the layer ends there.
    const double top = std::min(h / 2 + f - 55 * s, h / 2 + f) - t;
    const double bottom = std::max(h / 2 + 5.6 * f, h / 2 + f - 55 * s + 1.6 * t) + t;
    return QRectF(0, top, size.width(), bottom - top);
}

// Brings each stale layer up to date and records its version, even when its image could not be
// made, so a failed layer is not tried again at every paint. A pointer's angle is not part of its
// layer, so turning it redraws nothing here.
void CustomGaugeView::ensureCache(Cache& c, const QSizeF& size, qreal dpr) const
{
    if (c.size != size || c.dpr != dpr) {
        c = Cache();
        c.size = size;
        c.dpr = dpr;
    }
    const QRectF rect(QPointF(0, 0), size);
    const QRectF dial = pixelArea(dialSquare(size), size, dpr);
    auto stale = [&](Layer layer) { return c.drawn[layer] != m_version[layer]; };
    if (stale(BaseLayer)) {
        c.base = QImage();  // not held while its successor is made
        c.base = sharedArtwork().get(QStringLiteral("base:") + m_baseName, size, dpr, dial,
                                     [&](QPainter& p) { CustomGaugeArtwork::paintBase(p, rect, m_baseName); });
        c.baseAt = dial.topLeft();
        c.drawn[BaseLayer] = m_version[BaseLayer];
    }
    if (stale(LabelLayer)) {
        const QRectF band = pixelArea(labelBand(size), size, dpr);
        c.labels = blankImage(band, dpr);
        c.labelsAt = band.topLeft();
        if (!c.labels.isNull()) {
            QPainter p;
            beginOn(p, c.labels, band);
            p.setRenderHint(QPainter::TextAntialiasing);
            drawLabels(p, size);
        }
        c.drawn[LabelLayer] = m_version[LabelLayer];
    }
    if (stale(ScaleLayer)) {
        c.scale = blankImage(dial, dpr);
        c.scaleAt = dial.topLeft();
        if (!c.scale.isNull()) {
            QPainter p;
            beginOn(p, c.scale, dial);
            drawScale(p, size);
        }
        c.drawn[ScaleLayer] = m_version[ScaleLayer];
    }
    const double s = std::min(size.width(), size.height()) / 300.0;
    for (int n = 0; n < 4; ++n) {
        const Layer layer = Layer(Needle1 + n);
        if (!stale(layer))
            continue;
        // Drawn unturned, with the blur belonging to this pointer; a wind rose is stroked without
        // a fill.
        c.needles[n] = CustomGaugeShadow::render(pointerPath(n, size), colour_stroke_needle[n],
                                                 colour_fill_needle[n], 2.0,
                                                 n == 0 && main_type == kWindRoseType, kNeedleBlur[n], dpr);
        c.drawn[layer] = m_version[layer];
    }
    if (stale(CapLayer)) {
        // The cap has to cover the widest base: half widths of 6, 3, 3 and 3 give a radius of 8
        // units.
        const double widest = *std::max_element(needle_base_width.begin(), needle_base_width.end());
        const double r = (widest + 2.0) * s;
        QPainterPath cap;
        cap.addEllipse(QPointF(size.width() / 2, size.height() / 2), r, r);
        c.cap = CustomGaugeShadow::render(cap, colour_stroke_cap, colour_fill_cap, 1.0, false, kCapBlur, dpr);
        c.drawn[CapLayer] = m_version[CapLayer];
    }
    if (stale(GlassLayer)) {
        c.glass = QImage();
        c.glass = sharedArtwork().get(QStringLiteral("glass:") + m_glassName, size, dpr, dial,
                                      [&](QPainter& p) { CustomGaugeArtwork::paintGlass(p, rect, m_glassName); });
        c.glassAt = dial.topLeft();
        c.drawn[GlassLayer] = m_version[GlassLayer];
    }
}

// Paints from the bottom up, with the glass over everything else. The scale and the pointers can
// be left out by their flags without their layers being redrawn.
void CustomGaugeView::compose(QPainter& p, const QSizeF& size, Cache& c) const
{
    ensureCache(c, size, c.dpr);
    p.drawImage(c.baseAt, c.base);
    p.drawImage(c.labelsAt, c.labels);
    if (m_scaleVisible)
        p.drawImage(c.scaleAt, c.scale);
    const QPointF centre(size.width() / 2, size.height() / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int n = 0; n < 4; ++n) {
        if (!pointerDrawn(n) || c.needles[n].image.isNull())
            continue;
        p.save();
        p.setOpacity(m_opacity[n]);
        // Turns about the view's centre by moving it to the origin and back. An m_displayed of 90
        // makes the pointer point left.
        p.translate(centre);
        p.rotate(-m_displayed[n]);  // counter-clockwise on screen
        p.translate(-centre);
        p.drawImage(c.needles[n].origin, c.needles[n].image);
        // Also brings back the opacity, so that the cap does not take on the last pointer's.
        p.restore();
    }
    if (m_capVisible && !c.cap.image.isNull())
        p.drawImage(c.cap.origin, c.cap.image);
    p.setOpacity(m_glassOpacity);
    p.drawImage(c.glassAt, c.glass);
    p.setOpacity(1.0);
}

void CustomGaugeView::paintEvent(QPaintEvent*)
{
    if (killed || !m_built)
        return;
    QPainter painter(this);
    if (!m_screenCache)
        m_screenCache = std::make_unique<Cache>();
    m_screenCache->dpr = devicePixelRatioF();
    ensureCache(*m_screenCache, QSizeF(size()), devicePixelRatioF());
    compose(painter, QSizeF(size()), *m_screenCache);
}

// Draws the gauge as it stands into `target`, with layers made for that size. One cache serves all
// pictures, so asking for two sizes in turn starts it afresh each time.
void CustomGaugeView::paintGauge(QPainter& painter, const QRectF& target) const
{
    if (killed || !m_built || target.isEmpty())
        return;
    if (!m_pictureCache)
        m_pictureCache = std::make_unique<Cache>();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    ensureCache(*m_pictureCache, target.size(), dpr);
    painter.save();
    painter.translate(target.topLeft());
    compose(painter, target.size(), *m_pictureCache);
    painter.restore();
}

// `size` is in pixels, as the image keeps a ratio of 1. A gauge not set up yet or already killed
// gives a fully transparent image, not a null one.
QImage CustomGaugeView::renderImage(const QSize& size) const
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        SL_DIAG(QStringLiteral("Failed to create context."));
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGauge(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QImage CustomGaugeView::getCurrentFrame() const
{
    return renderImage(size());
}

// An empty array stands for a null image or a failed save.
static QByteArray pngOf(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // A light zlib level: the pictures are mostly flat colour and are made
    // often for the web pages.
    if (!image.save(&buffer, "PNG", 80))
        return {};
    return data;
}

QByteArray CustomGaugeView::getAsPNG() const
{
    return pngOf(getCurrentFrame());
}

QByteArray CustomGaugeView::getAsPNGSize(const QSize& size) const
{
    return pngOf(renderImage(size));
}

// ---------------------------------------------------------------------------
// Context menu

void CustomGaugeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (killed)
        return;
    QMenu menu(Strings::get(QStringLiteral("Contextual Menu")), this);
    QAction* clone = menu.addAction(Strings::get(QStringLiteral("Clone this gauge")));
    QAction* remove = menu.addAction(Strings::get(QStringLiteral("Delete this gauge")));
    // exec runs its own event loop: timers go on firing while the menu is open and the owner may
    // change, so myController is tested afterwards. `chosen` is null when the menu is dismissed.
    QAction* chosen = menu.exec(event->globalPos());
    if (!myController || !chosen)
        return;
    if (chosen == clone)
        myController->cloneMe();
    else if (chosen == remove)
        myController->deleteMe();
}
