/*
 * Turns the current readings into a shaped desktop window showing a weather picture with two
 * texts. The window first has the view paint offscreen, takes its mask from the pixels that were
 * drawn, and then repaints the view on screen. Both passes go through paintFloater, which keeps
 * mask and picture in agreement. The picture's name comes from the conditions text and rain rate,
 * and leads to an SVG resource that is rendered once and cached. The on/off setting is read again
 * at each show, redraw and paint, so switching it off takes effect at the next of these calls.
 */
#include "gauges/floaterView.h"

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QBitmap>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWindow>
#include <QtMath>

#include <cmath>

namespace {

// Matches a substring in any letter case, so a short word is also found inside a longer one. The
// order of tests in getFileNameFromString therefore decides the result.
bool has(const QString& text, const char* word)
{
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

QFont systemFont(double points)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(points);
    return f;
}

} // namespace

floaterView::floaterView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    m_font = systemFont(10);
}

void floaterView::forceRedraw()
{
    repaint();
}

// The first match wins: precipitation words, then the measured rate, then words for the sky, then
// METAR codes. "Light snow and rain" stops at the snow test and gives "light snow.psd".
QString floaterView::getFileNameFromString(const QString& t, double rain)
{
    if (has(t, "snow"))
        return has(t, "light") ? QStringLiteral("light snow.psd")
               : has(t, "heavy") ? QStringLiteral("heavy snow.psd")
                                 : QStringLiteral("med snow.psd");
    if (has(t, "hail"))
        return QStringLiteral("heavy rain.psd");
    if (has(t, "drizzle"))
        return QStringLiteral("light rain.psd");
    if (has(t, "shower"))
        return QStringLiteral("showers.psd");
    if (has(t, "rain"))
        return has(t, "light") ? QStringLiteral("showers.psd")
               : has(t, "heavy") ? QStringLiteral("heavy rain.psd")
                                 : QStringLiteral("rain.psd");
    // The rate outranks the sky words below: "Cloudy" at 1.5 mm/h gives "rain.psd". The limits are
    // strict, so exactly 0.6 falls through to "showers.psd".
    if (rain > 2)
        return QStringLiteral("heavy rain.psd");
    if (rain > 1.2)
        return QStringLiteral("rain.psd");
    if (rain > 0.6)
        return QStringLiteral("light rain.psd");
    if (rain > 0.1)
        return QStringLiteral("showers.psd");
    if (has(t, "cloud"))
        return (has(t, "light") || has(t, "partly")) ? QStringLiteral("mostly cloudy.psd")
               : has(t, "mostly")                    ? QStringLiteral("cloudy.psd")
               : has(t, "heavy")                     ? QStringLiteral("very cloudy.psd")
                                                     : QStringLiteral("cloudy.psd");
    if (has(t, "clear") || has(t, "sunny"))
        return QStringLiteral("sunny.psd");
    if (has(t, "haze") || has(t, "fog") || has(t, "mist"))
        return QStringLiteral("fog.psd");
    if (has(t, "ice") || has(t, "icy"))
        return QStringLiteral("icy.psd");
    if (has(t, "storm") || has(t, "thunder"))
        return QStringLiteral("storm.psd");
    // METAR weather and cloud codes.
    if (has(t, "SNSH"))
        return QStringLiteral("light snow.psd");
    // "SNSH" contains "SN" and has to be tested before it. Snow also comes before "RA", so a mixed
    // "RASN" shows snow.
    if (has(t, "SN"))
        return has(t, "+") ? QStringLiteral("heavy snow.psd")
               : has(t, "-") ? QStringLiteral("light snow.psd")
                             : QStringLiteral("med snow.psd");
    if (has(t, "RA"))
        return has(t, "+") ? QStringLiteral("heavy rain.psd")
               : has(t, "-") ? QStringLiteral("light rain.psd")
                             : QStringLiteral("rain.psd");
    if (has(t, "DZ"))
        return QStringLiteral("showers.psd");
    for (const char* w : {"IC", "PL", "GR", "SG", "GS"})
        if (has(t, w))
            return QStringLiteral("icy.psd");
    for (const char* w : {"BR", "SA", "FU", "HZ", "VA", "PY", "DU"})
        if (has(t, w))
            return QStringLiteral("fog.psd");
    if (has(t, "CLR") || has(t, "SKC"))
        return QStringLiteral("sunny.psd");
    if (has(t, "FEW") || has(t, "SCT"))
        return QStringLiteral("mostly sunny.psd");
    if (has(t, "BKN"))
        return QStringLiteral("mostly cloudy.psd");
    if (has(t, "OVC") || has(t, "TCU") || has(t, "CB"))
        return QStringLiteral("cloudy.psd");
    return QStringLiteral("mostly cloudy.psd");
}

const FloaterSource& floaterView::source() const
{
    // A shared source with the default answers stands in for a null pointer, which spares the
    // callers a null check.
    static const FloaterSource none;
    return m_source ? *m_source : none;
}

QString floaterView::getFloaterImageName() const
{
    const QString text = source().conditions();
    if (text.isEmpty())
        return QStringLiteral("na.jpg");
    const double rain = source().rainRate();
    // An infinite or NaN rate counts as dry, leaving the choice to the text.
    const QString name = getFileNameFromString(text, std::isfinite(rain) ? rain : 0.0);
    const bool night = source().nightTime();
    return night ? QStringLiteral("n ") + name : name;
}

QString floaterView::resourceFor(const QString& name)
{
    // Drops just the last suffix and keeps the night prefix: "n sunny.psd" becomes "floater/n
    // sunny.svg".
    const QString base = QFileInfo(name).completeBaseName();
    return Paths::resource(QStringLiteral("floater/%1.svg").arg(base));
}

QImage floaterView::pictureNamed(const QString& name, qreal dpr)
{
    // Drawn once per name and scale.
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage image;
    QSvgRenderer renderer(resourceFor(name));
    if (renderer.isValid()) {
        // Rounded up so that a fractional scale loses no edge: at 1.1 the picture is 181 x 137
        // pixels. With the ratio set before painting, the renderer still works in 164 x 124 units.
        image = QImage(QSize(qCeil(kWidth * dpr), qCeil(kHeight * dpr)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, kWidth, kHeight));
    }
    // A null image is stored too, so a name without a valid resource is not looked up again.
    cache.insert(key, image);
    return image;
}

void floaterView::paintFloater(QPainter& painter) const
{
    // Cleared before the early returns, so a paint that stops short leaves no rectangles from the
    // one before.
    m_nameRect = QRectF();
    m_tempRect = QRectF();
    m_tinted = false;
    if (!FloaterWindow::floaterOn())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage picture = pictureNamed(getFloaterImageName(), dpr);
    if (picture.isNull())
        return;
    const std::optional<double> temperature = source().temperature();
    // Below 1 in the user's units: a blue tint over the picture's own pixels.
    if (temperature && *temperature < 1) {
        // Painting on this copy detaches it from the cached image, which stays untinted.
        // SourceAtop keeps the picture's alpha, so clear pixels stay clear.
        QPainter tint(&picture);
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(QRectF(0, 0, kWidth, kHeight), QColor::fromRgbF(0.1f, 0.1f, 1.0f, 0.3f));
        m_tinted = true;
    }
    painter.save();
    // paintEvent leaves the painter in Source mode, in which the picture's clear pixels and the
    // soft text edges would replace what lies beneath instead of blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), picture);

    const QString units = source().temperatureUnits();
    const QString station = Settings::stationName();
    if (units.isEmpty() || station.isEmpty()) {
        painter.restore();
        return;
    }
    // The text positions below count up from the picture's bottom left
    // corner; Qt's y grows down, so each is turned over here.
    auto drawShadowed = [&](const QString& text, const QFont& font, double x, double y) -> QRectF {
        // Draws black first, then white one pixel up and to the left, which leaves the black
        // showing as a shadow at the lower right. The returned box is that of the black copy.
        painter.setFont(font);
        const QFontMetricsF fm(font);
        const double h = fm.height();
        const QRectF box(x, kHeight - y - h, fm.horizontalAdvance(text), h);
        painter.setPen(Qt::black);
        painter.drawText(box.topLeft() + QPointF(0, fm.ascent()), text);
        painter.setPen(Qt::white);
        painter.drawText(box.topLeft() + QPointF(-1, fm.ascent() - 1), text);
        return box;
    };
    const QFont nameFont = systemFont(10);
    const QFontMetricsF nm(nameFont);
    const double w = nm.horizontalAdvance(station);
    // Right-aligned with a 10 pixel margin: a name 60 wide starts at 94 and ends at 154. A name
    // wider than 154 starts at 0 and runs off the right side.
    const double x = std::max(0.0, 164.0 - (w + 10));
    // The font height cancels out: the box's top is 124 - (119 - h - 5) - h = 10 for whatever h
    // the font has.
    m_nameRect = drawShadowed(station, nameFont, x, 119.0 - (nm.height() + 5));

    const double d = source().hourDelta();
    double y = 50;
    // The "unknown" mark lies above 100000 and has to be caught before the test for a rise. The
    // box's bottom edge then lies 74 pixels from the top when steady or unknown, 49 after a rise
    // and 99 after a fall.
    if (d > 100000 || d == 0)
        y = 50;
    else if (d > 0)
        y = 75;
    else if (d < 0)
        y = 25;
    const QString text = temperature ? QLocale().toString(*temperature, 'f', 1) + units : QStringLiteral("N/A");
    m_tempText = text;
    m_tempRect = drawShadowed(text, systemFont(18), 60, y);
    painter.restore();
}

void floaterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the transparent colour over the old pixels; blending it would leave them
    // standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintFloater(painter);
}

// ---------------------------------------------------------------------------

FloaterWindow::FloaterWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_view(new floaterView(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the floater does not count as closing the application's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(floaterView::kWidth, floaterView::kHeight);
    // The first place: the bottom-right corner of the screen's free area,
    // kMargin from its edges, away from the top edge where other windows
    // keep their title bars and buttons.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // With a free area of 1920 x 1040 at (0, 0), the window goes to (1732, 892).
        const QRect area = screen->availableGeometry();
        move(area.x() + area.width() - width() - kMargin, area.y() + area.height() - height() - kMargin);
    }
}

bool FloaterWindow::floaterOn()
{
    return Settings::floaterLocation.get();
}

QRegion FloaterWindow::drawnRegion(const floaterView& view)
{
    // Painted at scale 1, so that one image pixel is one unit of the widget's mask. The inner
    // block ends the painter before the image is read.
    QImage drawn(floaterView::kWidth, floaterView::kHeight, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::TextAntialiasing);
        view.paintFloater(painter);
    }
    // A pixel at least half covered belongs to the shape.
    return QRegion(QBitmap::fromImage(drawn.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void FloaterWindow::shapeAndShow()
{
    const QRegion shape = drawnRegion(*m_view);
    if (shape.isEmpty()) {
        // An empty mask would be no mask: the whole window, black where
        // nothing composites it.
        hide();
        return;
    }
    // The mask is set before the first show, so the window does not appear uncut.
    setMask(shape);
    if (!isVisible())
        show();
}

void FloaterWindow::showFloater()
{
    if (!floaterOn()) {
        hide();
        return;
    }
    shapeAndShow();
    // Raising belongs to this call alone; forceRedraw leaves the stacking order as it is.
    raise();
    m_view->forceRedraw();
}

void FloaterWindow::forceRedraw()
{
    if (!floaterOn()) {
        hide();
        return;
    }
    shapeAndShow();
    m_view->forceRedraw();
}

void FloaterWindow::mousePressEvent(QMouseEvent* event)
{
    // The view has no mouse handlers of its own, so Qt passes its presses up to this window.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // On Wayland the compositor moves the window; positions are not global.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    // Keeps the pointer's offset inside the window: pressed at (1000, 500) with the window at
    // (950, 480), it is (50, 20), and a move to (1010, 510) puts the window at (960, 490).
    initialLocation = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragging = true;
}

void FloaterWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    // The top is held at the primary screen's upper edge; the other three sides are not limited.
    QPoint origin = event->globalPosition().toPoint() - initialLocation;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        origin.setY(std::max(origin.y(), screen->geometry().top()));
    move(origin);
}

void FloaterWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
