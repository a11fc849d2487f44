/*
 * Paints one custom graph from its stored settings, either on a painter it is given or into an
 * image of its own. draw() fills the background, turns the painter to y upwards, lets the plotter
 * of the current type paint grid and data, and puts title and key on top. The picture functions
 * run that same draw() on an image and then scale or encode it. Setters for series, styles and
 * colours only store, so a change shows at the next draw. setType() replaces the plotter under the
 * mutex that draw() also holds, so a plotter is not destroyed while it paints.
 */
#include "customgraphs/CustomGraphView.h"

#include "customgraphs/CustomGraphDefinition.h"
#include "customgraphs/CustomGraphOwner.h"
#include "customgraphs/CustomGraphPlotter.h"
#include "customgraphs/CustomGraphPlotterFactory.h"
#include "customgraphs/CustomGraphSource.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>

CustomGraphView::CustomGraphView(QSizeF size) : size_(size)
{
    // Gives the view a plotter from the start, so it can be drawn before an owner has set a type.
    setType(0);
}

// Defined here because the header only declares CustomGraphPlotter, and the unique_ptr needs the
// full type to delete it.
CustomGraphView::~CustomGraphView() = default;

CustomGraphSource* CustomGraphView::source() const
{
    // Null as long as no owner is set; draw() passes it on unchanged.
    return myWindowController ? myWindowController->graphSource() : nullptr;
}

// index() holds n to 1..3 in these accessors: 0 reaches series 1 and 7 reaches series 3, so the
// arrays are not overrun.
void CustomGraphView::setSeries(int n, int64_t v) { series_[index(n)] = v; }
void CustomGraphView::setDrawingStyle(int n, int64_t v) { style_[index(n)] = v; }
void CustomGraphView::setSeriesColour(int n, const QColor& c) { colour_[index(n)] = c; }
void CustomGraphView::setSeriesLineWidth(int n, double w) { width_[index(n)] = w; }
void CustomGraphView::setSeriesShadow(int n, bool on) { shadow_[index(n)] = on; }
int64_t CustomGraphView::series(int n) const { return series_[index(n)]; }
int64_t CustomGraphView::drawingStyle(int n) const { return style_[index(n)]; }
QColor CustomGraphView::seriesColour(int n) const { return colour_[index(n)]; }
double CustomGraphView::seriesLineWidth(int n) const { return width_[index(n)]; }
bool CustomGraphView::seriesShadow(int n) const { return shadow_[index(n)]; }

void CustomGraphView::setType(int64_t type)
{
    QMutexLocker locker(&m_mutex);
    type_ = CustomGraphDefinition::clampType(type);
    // The old plotter goes before the new one is built, so getGraphPlotter() gives null while the
    // factory runs.
    myGraphPlotter.reset();
    myGraphPlotter = makeCustomGraphPlotter(type_, *this);
    myGraphPlotter->setIsBar(type_ >= 8);
    // A new plotter knows nothing of a resize under way, so the kept flag is handed on.
    myGraphPlotter->setResizeInProgress(resizing_);
}

void CustomGraphView::setScrollIndex(int64_t index)
{
    // A negative index is held to 0; there is no upper limit here.
    scroll_index = std::max<int64_t>(0, index);
    setNeedsDisplay();
}

void CustomGraphView::setResizing(bool resizing)
{
    resizing_ = resizing;
    if (myGraphPlotter)
        myGraphPlotter->setResizeInProgress(resizing);
}

void CustomGraphView::viewDidEndLiveResize()
{
    if (myWindowController)
        myWindowController->endResize();
}

void CustomGraphView::setSize(const QSizeF& size)
{
    QMutexLocker locker(&m_mutex);
    // A negative side becomes 0, which makes the bounds empty and lets draw() return without
    // painting.
    size_ = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
}

void CustomGraphView::setNeedsDisplay()
{
    if (m_display)
        m_display->needsDisplay();
}

// ---------------------------------------------------------------------------
// Colours

QColor CustomGraphView::textColourFor(const QColor& b)
{
    const QColor rgb = b.toRgb();
    // One bright component is enough: pure blue (0, 0, 1) gets black text, a middle grey of 0.5
    // gets white.
    return (rgb.redF() > 0.8f || rgb.greenF() > 0.8f || rgb.blueF() > 0.8f) ? QColor(Qt::black) : QColor(Qt::white);
}

void CustomGraphView::set_text_colour()
{
    textColour_ = textColourFor(backgroundColour_);
}

QColor CustomGraphView::keyTextColourFor(const QColor& colour, const QColor& background)
{
    const QColor c = colour.toRgb();
    const QColor b = background.toRgb();
    const bool close = std::fabs(c.redF() - b.redF()) < 0.2f && std::fabs(c.greenF() - b.greenF()) < 0.2f
        && std::fabs(c.blueF() - b.blueF()) < 0.2f;
    if (!close)
        return colour;
    // On white, a series of 0.9 in each component is too close and becomes 0.6. An average of
    // exactly 0.5 counts as dark and shifts lighter. Clamping can stop a component from moving: on
    // yellow (1, 1, 0), yellow becomes (0.7, 0.7, 0).
    const float shift = (b.redF() + b.greenF() + b.blueF()) / 3 > 0.5f ? -0.3f : 0.3f;
    auto moved = [shift](float v) { return std::clamp(v + shift, 0.0f, 1.0f); };
    return QColor::fromRgbF(moved(c.redF()), moved(c.greenF()), moved(c.blueF()), 1.0f);
}

QColor CustomGraphView::calcKeyTextColour(const QColor& colour) const
{
    return keyTextColourFor(colour, backgroundColour_);
}

// ---------------------------------------------------------------------------
// Drawing

void CustomGraphView::draw(QPainter& painter)
{
    // renderImage() already holds the mutex when it calls this, which works only because the mutex
    // is recursive.
    QMutexLocker locker(&m_mutex);
    const QRectF b = bounds();
    if (b.isEmpty())
        return;
    painter.save();
    painter.setClipRect(b);
    painter.fillRect(b, backgroundColour_);
    // Worked out at each draw because the background setters do not update it; it must precede the
    // pen below and the plotter, which may read textColour().
    set_text_colour();
    // Graph coordinates: origin at the bottom left, y upwards.
    painter.translate(0, b.height());
    // With a height of 480, graph y 0 lands on 480 and graph y 480 on 0. As the bounds start at
    // (0, 0), the same rectangle holds in both systems.
    painter.scale(1, -1);
    painter.setPen(textColour_);
    {
        // The reading spans grid and data together and ends with this block, before the key is
        // drawn.
        CustomGraphReading reading(source());
        if (myGraphPlotter) {
            myGraphPlotter->clearDrawnTexts();
            myGraphPlotter->drawGrid(painter);
            myGraphPlotter->drawData(painter);
        }
    }
    drawKey(painter, b);
    painter.restore();
}

void CustomGraphView::drawKey(QPainter& p, const QRectF& rect)
{
    if (!myGraphPlotter)
        return;
    const double x = rect.x(), y = rect.y();
    const int64_t W = int64_t(rect.width());
    const int64_t H = int64_t(rect.height());
    const QFont titleFont = CustomGraphPlotter::systemFont(12);
    const QString name = myWindowController ? myWindowController->name() : QString();
    const int64_t t = int64_t(CustomGraphPlotter::textWidth(name, titleFont));
    // Centred and 20 points below the top edge: in a view 840 wide, a title of 100 starts at 370.
    myGraphPlotter->drawText(p, name, x + double((W - t) / 2), double(H - 20), titleFont, textColour_);

    const QFont keyFont = CustomGraphPlotter::systemFont(10);
    struct Item
    {
        int n;
        QString title;
        int64_t width;
    };
    std::vector<Item> items;
    for (int n = 1; n <= 3; ++n) {
        if (myGraphPlotter->translateMenuSelectionToDataSel(series(n)) == 0)
            continue;
        const QString title = myGraphPlotter->seriesMenuIndexToString(series(n));
        items.push_back({n, title, int64_t(CustomGraphPlotter::textWidth(title, keyFont))});
    }
    int64_t total = 0;
    // An item takes a 30 point line, a gap of 6 and its title, with 20 between items. Titles of 50
    // and 70 give 86 + 106 + 20 = 212, so in a width of 840 the key starts at 314 and its second
    // item at 420.
    for (const Item& i : items)
        total += i.width + 36;
    if (items.size() >= 2)
        total += 20 * int64_t(items.size() - 1);
    double kx = x + double((W - total) / 2);
    const double ky = y + 3;
    for (const Item& i : items) {
        const QColor c = calcKeyTextColour(seriesColour(i.n));
        const double width = i.n == 1 ? 1.0 : seriesLineWidth(i.n);
        const int64_t style = drawingStyle(i.n);
        QPainterPath sample;
        sample.moveTo(kx, ky + 6);
        sample.lineTo(kx + 30, ky + 6);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        // The key line has no area to fill, so a filled style is shown solid.
        p.strokePath(sample, CustomGraphPlotter::seriesPen(c, width, style == 1 || style == 2 ? style : 0));
        p.restore();
        myGraphPlotter->drawText(p, i.title, kx + 36, ky, keyFont, c);
        kx += double(i.width + 56);
    }
}

QImage CustomGraphView::renderImage()
{
    QMutexLocker locker(&m_mutex);
    // Part pixels round up, so a width of 314.2 gives 315; an empty side or one above 16384 gives
    // a null image.
    const QSize s(int(std::ceil(size_.width())), int(std::ceil(size_.height())));
    if (s.isEmpty() || s.width() > 16384 || s.height() > 16384)
        return QImage();
    QImage image(s, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through a background that is not
    // opaque.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    draw(p);
    p.end();
    return image;
}

QByteArray CustomGraphView::getAsJpeg()
{
    const QImage image = renderImage();
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the picture is made opaque first.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
        return {};
    return data;
}

QByteArray CustomGraphView::getAsJpeg(int64_t width, int64_t height)
{
    // Checked before rendering, so a refused size costs no drawing.
    if (!CustomGraphDefinition::pictureSideAllowed(width) || !CustomGraphDefinition::pictureSideAllowed(height))
        return {};
    // The view is drawn at its own size and then scaled; grid and texts are not laid out anew for
    // the wanted size.
    const QImage fitted = scaleImage(renderImage(), QSize(int(width), int(height)));
    if (fitted.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!fitted.save(&buffer, "PNG"))
        return {};
    return data;
}

QImage CustomGraphView::scaleImage(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    if (image.size() == size)
        return image;
    const float iw = float(image.width()), ih = float(image.height());
    const float rw = float(size.width()) / iw;
    const float rh = float(size.height()) / ih;
    // The smaller ratio makes both sides fit. 840 x 480 into 400 x 400 scales by 0.476 to about
    // 400 x 229, leaving some 86 transparent pixels above and below; equal ratios leave no border.
    const float s = std::min(rw, rh);
    float ox = 0, oy = 0;
    if (rw < rh)
        oy = (float(size.height()) - ih * s) * 0.5f;
    else if (rw > rh)
        ox = (float(size.width()) - iw * s) * 0.5f;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QRectF(ox, oy, iw * s, ih * s), image);
    p.end();
    return out;
}
