/*
 * Paints a two-row key: the colour patch and station name, when location 1 is in use, above the
 * time of printing. The drawing is a static function that takes any painter, and paintEvent()
 * calls it with the widget's own area and the current time. Rows are placed from the bottom edge,
 * so extra height stays empty at the top.
 */
#include "history/simpleKey.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

simpleKey::simpleKey(QWidget* parent) : QWidget(parent) {}

void simpleKey::drawKey(QPainter& painter, const QRectF& bounds, const QDateTime& printedAt)
{
    painter.save();
    QFont font = QGuiApplication::font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    // Positions count up from the bottom edge of the key.
    auto up = [&bounds](double x, double y) { return QPointF(bounds.left() + x, bounds.bottom() - y); };
    if (Settings::Location1InUse.get()) {
        auto part = [](const Setting<double>& s) { return std::clamp(s.get(), 0.0, 1.0); };
        const QColor colour =
            QColor::fromRgbF(float(part(Settings::Location1ColourRed)), float(part(Settings::Location1ColourGreen)),
                             float(part(Settings::Location1ColourBlue)), 1.0f);
        // The patch spans 25 to 20 above the bottom edge: with the bottom at 40, y runs from 15 to
        // 20.
        painter.fillRect(QRectF(up(0, 25), QSizeF(4, 5)), colour);
        // drawText() places the baseline, so lifting it by the descent keeps letter tails above
        // the 17 mark.
        painter.drawText(up(9, 17) - QPointF(0, fm.descent()), Settings::stationName());
    }
    const QLocale locale;
    const QString when = locale.toString(printedAt.time(), QLocale::ShortFormat) + u' '
        + locale.toString(printedAt.date(), QLocale::ShortFormat);
    painter.drawText(up(0, 2) - QPointF(0, fm.descent()),
                     Strings::format(QStringLiteral("Printed by Skyloom at %@"), when));
    painter.restore();
}

void simpleKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawKey(painter, QRectF(rect()), Clock::current().nowAsDate().toLocalTime());
}
