/*
 * Turns weather values, settings and a date into positioned texts, then paints them on a picture.
 * layout() settles wording and place without touching the picture, and draw() paints what it is
 * given, so the two need the same height for the texts to land where planned. An error text
 * replaces the header, weather and date altogether. An empty layout means that nothing is drawn.
 */
#include "webcam/WebcamOverlay.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

#include "platform/Strings.h"

namespace {

QFont overlayFont(int pixels, QFontDatabase::SystemFont kind = QFontDatabase::GeneralFont)
{
    QFont font = QFontDatabase::systemFont(kind);
    font.setPixelSize(pixels);
    return font;
}

// A line with its value (and change); a value the station does not have
// (not finite) is shown as "N/A" in place of its number.
QString line(const char* plain, const char* withDelta, bool deltas, double value, double delta)
{
    QString text = QString::fromLatin1(deltas ? withDelta : plain);
    QVariantList args{value};
    if (deltas)
        args.append(delta);
    // Finds the next printf-style number, such as %3.1f. The search moves on past each one, so the
    // n-th match belongs to the n-th argument.
    static const QRegularExpression number(QStringLiteral("%[0-9.]*f"));
    qsizetype from = 0;
    for (QVariant& arg : args) {
        const QRegularExpressionMatch m = number.match(text, from);
        if (!m.hasMatch())
            break;
        if (std::isfinite(arg.toDouble())) {
            from = m.capturedEnd();
            continue;
        }
        // The number format cannot take text, so it becomes %@ and the argument a string. With a
        // NaN value, "Temperature:%3.1f (%3.1f)" turns into "Temperature:%@ (%3.1f)", and the
        // search resumes at 12 + 2 = 14, ready for the change.
        text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("%@"));
        arg = Strings::get(QStringLiteral("N/A"));
        from = m.capturedStart() + 2;
    }
    return Strings::formatList(text, args);
}

int centredX(const QFontMetrics& metrics, int width, const QString& text)
{
    // Two pixels are added to the text width: a 101-pixel text on a 640-pixel picture starts at
    // (640 - 103) / 2 = 268.5, cut to 268. A text well wider than the picture gets a negative x.
    return int(std::trunc((width - (metrics.horizontalAdvance(text) + 2)) / 2.0));
}

} // namespace

WebcamOverlay::SizeClass WebcamOverlay::sizeClass(int width)
{
    if (width < 600)
        return {9, 11, 95};
    if (width < 1000)
        return {12, 14, 120};
    return {16, 18, 160};
}

QString WebcamOverlay::errorText(const OverlaySettings& s)
{
    // This test comes first, so a disabled webcam is reported only while sourceError is 1 or more.
    if (s.sourceError < 1)
        return {};
    if (s.disabled)
        return Strings::get(QStringLiteral("Webcam is disabled"));
    switch (s.sourceError) {
    case 1: return Strings::get(QStringLiteral("No Video From Camera"));
    case 2: return Strings::get(QStringLiteral("Couldn't Read Local File"));
    default: return Strings::get(QStringLiteral("Couldn't Read Remote File"));
    }
}

std::vector<QString> WebcamOverlay::weatherLines(const OverlaySettings& s, const OverlayWeather& w)
{
    const bool d = s.deltas;
    const auto& v = w.values;
    const auto& c = w.deltas;
    std::vector<QString> lines;
    lines.push_back(line("Temperature:%3.1f", "Temperature:%3.1f (%3.1f)", d, v[0], c[0]));
    lines.push_back(line("Dew Point:%3.1f", "Dew Point:%3.1f (%3.1f)", d, v[1], c[1]));
    lines.push_back(line("Humidity:%2.0f", "Humidity:%2.0f (%2.0f)", d, v[2], c[2]));
    lines.push_back(line("Pressure:%4.2f", "Pressure:%4.2f (%3.2f)", d, v[3], c[3]));
    lines.push_back(line("Av. Wind Speed:%3.2f", "Av. Wind Speed:%3.2f (%3.2f)", d, v[4], c[4]));
    lines.push_back(line("10 Min Gust:%3.0f", "10 Min Gust:%3.0f (%3.0f)", d, v[5], c[5]));
    if (s.windUnits != 0)
        lines.push_back(Strings::format(QStringLiteral("Wind Direction:%@"), w.compass));
    else
        lines.push_back(line("Wind Direction:%3.0f", "Wind Direction:%3.0f (%3.0f)", d, v[6], c[6]));
    lines.push_back(line("Rain Rate:%3.2f", "Rain Rate:%3.2f (%3.2f)", d, v[7], c[7]));
    lines.push_back(line("Daily Rain:%3.2f", "Daily Rain:%3.2f (%3.2f)", d, v[8], c[8]));
    if (w.hasSolar)
        lines.push_back(line("Solar Radiation:%4.0f", "Solar Radiation:%4.0f (%4.0f)", d, v[9], c[9]));
    return lines;
}

WebcamOverlay::Layout WebcamOverlay::layout(int width, int height, const OverlaySettings& s,
                                            const OverlayWeather& w, const QString& date)
{
    Layout out;
    if (s.resizing)
        return out;
    const SizeClass size = sizeClass(width);
    const int a = size.step;
    const int b = size.base;
    // A tenth line starts the block one step higher, so that the last line stays in place: at
    // width 640, nine lines run from 120 down to 120 - 8 * 14 = 8, and ten from 134 down to 134 -
    // 9 * 14 = 8.
    const int r = w.hasSolar ? b + a : b;

    const QString error = errorText(s);
    if (!error.isEmpty()) {
        out.font = overlayFont(12, QFontDatabase::TitleFont);
        const QFontMetrics metrics(out.font);
        out.texts.push_back({error, centredX(metrics, width, error), int(std::trunc(height / 2.0)) - 14});
        return out;
    }
    out.font = overlayFont(size.fontPixels);
    const QFontMetrics metrics(out.font);
    if (!s.header.isEmpty())
        out.texts.push_back({s.header, centredX(metrics, width, s.header), height - (a + 4)});
    if (s.weather) {
        const std::vector<QString> lines = weatherLines(s, w);
        for (size_t k = 0; k < lines.size(); ++k)
            out.texts.push_back({lines[k], 10, r - int(k) * a});
    }
    // The date sits right-aligned at the height of the last weather line, 120 - 8 * 14 = 8 at
    // width 640.
    if (s.time)
        out.texts.push_back({date, int(std::trunc(width - (metrics.horizontalAdvance(date) + 2))), b - 8 * a});
    return out;
}

void WebcamOverlay::draw(QPainter& painter, int height, const Layout& layout)
{
    if (layout.texts.empty())
        return;
    painter.save();
    painter.setFont(layout.font);
    const int descent = QFontMetrics(layout.font).descent();
    // The bottom of the line box at y (counted upwards) is the baseline
    // `descent` above it.
    auto drawString = [&](int x, int y, const QString& text) {
        // White goes second so that it covers the black except for a rim at the upper right: y
        // counts upwards, so y - 1 is one pixel lower on the picture.
        painter.setPen(Qt::black);
        painter.drawText(QPoint(x, height - y - descent), text);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(x - 1, height - (y - 1) - descent), text);
    };
    for (const Text& t : layout.texts)
        drawString(t.x, t.y, t.text);
    painter.restore();
}

void WebcamOverlay::drawInto(QImage& picture, const OverlaySettings& settings, const OverlayWeather& weather,
                             const QString& date)
{
    if (picture.isNull())
        return;
    const Layout l = layout(picture.width(), picture.height(), settings, weather, date);
    if (l.texts.empty())
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter, picture.height(), l);
}

void WebcamOverlay::warmFonts()
{
    QImage scratch(64, 64, QImage::Format_RGB32);
    scratch.fill(Qt::gray);
    OverlaySettings s;
    s.header = QStringLiteral("Skyloom");
    OverlayWeather w;
    w.hasSolar = true;
    // One width for each size class, as the classes change at 600 and 1000 pixels, so all three
    // font sizes get used.
    for (int width : {320, 640, 1280}) {
        const Layout l = layout(width, 480, s, w, QStringLiteral("01 Jan 2000 00:00"));
        QPainter painter(&scratch);
        draw(painter, 64, l);
    }
    // An error switches layout() to the title font, which the loop above does not reach.
    s.sourceError = 1;
    QPainter painter(&scratch);
    draw(painter, 64, layout(320, 240, s, w, QString()));
}
