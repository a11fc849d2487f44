/*
 * Draws the stored history of one quantity as a graph, on screen, as an image or as JPEG bytes. A
 * view is first wired to a source, through initWithStore or setSource. paintEvent, renderImage and
 * getAsJPEG then all end in drawRect, which builds a request from the view's fields, hands it to a
 * new HistoryGraphDrawing and copies the results back into the view. webPicture takes a separate
 * path that touches no view, so it reads its span from the settings itself.
 */
#include "history/BasicGraph.h"

#include "history/HistoryGraphSource.h"
#include "history/HistoryPosition.h"
#include "platform/Settings.h"
#include "station/StationPlugInManager.h"
#include "weather/DataSelector.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>

namespace {

// The quantities a station may lack altogether (optional sensors), by the
// channel type that the station host reports.
ChannelType optionalChannel(int selector)
{
    // A quantity not listed here yields kChannelNone, which storeSource treats as present whatever
    // the station reports.
    switch (selector) {
    case kSelInsideHumidity: return kChannelInsideHumidity;
    case kSelInsideTemperature: return kChannelInsideTemperature;
    case kSelSolarRadiation: return kChannelSolarRadiation;
    case kSelUVIndex: return kChannelUVIndex;
    default: return kChannelNone;
    }
}

} // namespace

BasicGraph::BasicGraph(QWidget* parent) : QWidget(parent)
{
    set_font(graphFont());
    text_colour = Qt::white;
    set_display_length();
}

BasicGraph::~BasicGraph() = default;

void BasicGraph::initWithStore(const std::function<SkyloomDataManager*(int location)>& storeFor,
                               StationPlugInManager* host, int64_t dataType, int64_t location)
{
    data_type = dataType;
    // Must come before the store is chosen, because it limits the location: 5 becomes 2, and -1
    // stays -1 but asks for store 0.
    setWebGraph(location);
    SkyloomDataManager* store = storeFor ? storeFor(int(std::max<int64_t>(webGraph, 0))) : nullptr;
    current_SLDataManager = storeSource(store, host);
}

std::shared_ptr<HistoryGraphSource> BasicGraph::storeSource(SkyloomDataManager* store, StationPlugInManager* host)
{
    // A station without one of the optional sensors has no line for it; while
    // no station is connected every quantity keeps its stored history.
    auto hasQuantity = [host](int selector) {
        const ChannelType type = optionalChannel(selector);
        // A host that reports no channels counts as not connected, so old readings of an optional
        // sensor can still be drawn. The lambda keeps the plain host pointer, so the host must
        // outlive the source.
        if (type == kChannelNone || !host || host->getNumberOfChannels() <= 0)
            return true;
        return host->channelExists(type);
    };
    return std::make_shared<StoreHistoryGraphSource>(store, hasQuantity);
}

QFont BasicGraph::graphFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(9);
    return f;
}

QByteArray BasicGraph::webPicture(HistoryGraphSource& source, int64_t dataType, int64_t location, const QSize& size,
                                  const QFont& font)
{
    HistoryGraphRequest request;
    request.dataType = int(dataType);
    request.webGraph = location < 0 ? -1 : std::min<int64_t>(location, 2);
    request.displayLength = HistoryPosition::spanMinutesForDays(Settings::Scale.get());
    request.scrollIndex = 0;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is converted and saved below.
        QPainter painter(&image);
        HistoryGraphDrawing drawing(source, HistoryGraphSettings::fromDefaults(), font);
        drawing.draw(painter, QRectF(QPointF(0, 0), QSizeF(size)), request);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the alpha channel is dropped first.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90);
    return data;
}

void BasicGraph::setSource(std::shared_ptr<HistoryGraphSource> source)
{
    current_SLDataManager = std::move(source);
}

void BasicGraph::set_display_length()
{
    // Scale 2 gives 2879 minutes. The value is kept until the next call, so a changed setting has
    // no effect on it before then.
    display_length = HistoryPosition::spanMinutesForDays(
        Settings::Scale.get());
}

void BasicGraph::setScrollIndex(int64_t index, bool redraw)
{
    // Only the lower end is limited here; drawRect later takes over the index the drawing reports.
    scroll_index = std::max<int64_t>(index, 0);
    if (redraw)
        forceRedraw();
}

void BasicGraph::forceRedraw()
{
    // A visible view is painted before this returns, while a hidden one only gets a request for a
    // later paint.
    if (isVisible())
        repaint();
    else
        update();
}

void BasicGraph::set_font(const QFont& font)
{
    m_font = font;
    update();
}

void BasicGraph::set_text_colour(double red, double green, double blue)
{
    // The arguments are the background's colour. One channel above 0.8 is enough for black text:
    // (0.9, 0.2, 0.2) gives black, (0.8, 0.8, 0.8) white.
    text_colour = (red > 0.8 || green > 0.8 || blue > 0.8) ? QColor(Qt::black) : QColor(Qt::white);
}

QDateTime BasicGraph::getScrolledDateFromSampleDate() const
{
    if (!current_SLDataManager)
        return {};
    return current_SLDataManager->dateOfIndex(scroll_index);
}

void BasicGraph::drawRect(QPainter& painter, const QRectF& bounds)
{
    HistoryGraphSettings settings = HistoryGraphSettings::fromDefaults();
    set_text_colour(settings.background.redF(), settings.background.greenF(), settings.background.blueF());
    if (!current_SLDataManager) {
        painter.fillRect(bounds, settings.background);
        return;
    }
    HistoryGraphRequest request;
    request.dataType = int(data_type);
    request.webGraph = webGraph;
    request.displayLength = display_length;
    request.scrollIndex = scroll_index;
    // A shared position overrides the view's own span and index, but not for web pictures.
    if (webGraph == -1 && m_position) {
        request.displayLength = m_position->spanMinutes();
        request.scrollIndex = m_position->scrollIndex();
    }
    // Replaces the previous drawing, so a pointer from lastDrawing() is valid only until the next
    // drawRect with a source.
    m_last = std::make_unique<HistoryGraphDrawing>(*current_SLDataManager, settings, m_font);
    m_last->draw(painter, bounds, request);
    scroll_index = m_last->scrollIndex();
    draw_step = m_last->drawStep();
    plotted_location1 = m_last->plottedLocation1();
    text_colour = m_last->textColour();
}

void BasicGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawRect(painter, QRectF(rect()));
}

QImage BasicGraph::renderImage(const QSize& size, qreal devicePixelRatio)
{
    const qreal dpr = std::clamp<qreal>(devicePixelRatio, 1.0, 4.0);
    const QSize bounded(std::clamp(size.width(), 1, 8192), std::clamp(size.height(), 1, 8192));
    // A 300 x 200 size at ratio 2 makes 600 x 400 pixels, still drawn in 300 x 200 coordinates.
    QImage image(bounded * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawRect(painter, QRectF(QPointF(0, 0), QSizeF(bounded)));
    painter.end();
    return image;
}

QByteArray BasicGraph::getAsJPEG()
{
    const QImage image = renderImage(size()).convertToFormat(QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}
