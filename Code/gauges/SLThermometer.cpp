/*
 * Draws one upright bar thermometer and remembers its scale and its lowest and highest readings
 * between calls. Draw() converts the reading, updates those extremes and widens the scale before
 * it paints, because the tick labels, column and markers all take their positions or text from
 * min_val and max_val. The painter must already have y pointing up, as GaugeCanvas::beginYUp()
 * leaves it. Painting runs from back to front, so the order of the steps decides what covers what.
 */
#include "gauges/SLThermometer.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "gauges/GaugeCanvas.h"
#include "gauges/GaugeColours.h"
#include "gauges/GaugeScales.h"
#include "platform/Strings.h"

namespace {

// The result only decides whether the column may turn blue; it does not affect the scale or the
// number format.
bool isTemperatureType(int type)
{
    return type == 1 || type == 2 || type == 3 || type == 15;
}

// The larger (or smaller) of two values, ignoring one that is not finite.
double finiteMax(double a, double b)
{
    if (!std::isfinite(a))
        return b;
    if (!std::isfinite(b))
        return a;
    return std::max(a, b);
}

double finiteMin(double a, double b)
{
    if (!std::isfinite(a))
        return b;
    if (!std::isfinite(b))
        return a;
    return std::min(a, b);
}

} // namespace

SLThermometer::SLThermometer(const QRectF& rect, double bottom, double top, double /*current*/, const QString& text,
                             double factor, int type)
    : min_val(bottom * factor),
      max_val(top * factor),
      min_measured_val(bottom),
      max_measured_val(top),
      bounds(rect),
      label(text),
      conversion_factor(factor),
      thermometer_type(type),
      temperature_flag(isTemperatureType(type)),
      font(GaugeCanvas::font())
{
}

// Clearing the flag stops the extremes from following the bar, and hides the markers except for
// type 7, until Draw() finds the bar settled again. The new values still count when the next
// Draw() widens the scale.
void SLThermometer::resetMinMax(double lowest, double highest)
{
    min_measured_val = lowest;
    max_measured_val = highest;
    enable_min_max = false;
}

// The area is larger than the frame by 15 on the left, 10 on the right, 10 below and 2 above, so a
// 60 by 200 frame clears 85 by 212.
QRectF SLThermometer::drawnArea(QPointF point) const
{
    const double W = std::trunc(bounds.width());
    const double H = std::trunc(bounds.height());
    return QRectF(bounds.x() + point.x() - 15, bounds.y() + point.y() - 10, W + 25, H + 12);
}

// Height above the column base, not limited to the scale: a value below min_val gives a negative
// result, so callers clamp or test it. With H 240 and a scale of 0 to 100, a value of 50 gives
// 100. Equal ends count as a range of 1 to avoid dividing by zero.
double SLThermometer::heightOf(double u) const
{
    const double H = std::trunc(bounds.height());
    const double range = max_val == min_val ? 1.0 : max_val - min_val;
    return (u - min_val) / range * (H - 40.0);
}

QPointF SLThermometer::columnBase(QPointF point) const
{
    return QPointF(bounds.x() + point.x() + 20.0, bounds.y() + point.y() + 20.0);
}

// The range picks the format: 5 gives two decimals, 50 whole numbers and 55 one decimal. A
// multiple of 10 divides into ten whole steps, which is why those labels need no fraction.
SLThermometer::LabelStyle SLThermometer::labelStyle() const
{
    const double range = max_val == min_val ? 1.0 : max_val - min_val;
    if (range < 10.0)
        return LabelStyle::TwoDecimals;
    if (std::fmod(range, 10.0) == 0.0)
        return LabelStyle::Whole;
    return LabelStyle::OneDecimal;
}

QStringList SLThermometer::scaleLabels() const
{
    const double range = max_val == min_val ? 1.0 : max_val - min_val;
    const LabelStyle style = labelStyle();
    QStringList labels;
    float value = float(min_val);
    const float step = float(range) / 10.0f;
    // Eleven labels mark ten equal steps, so both ends of the scale are labelled.
    for (int i = 0; i < 11; ++i, value += step) {
        switch (style) {
        case LabelStyle::TwoDecimals:
            labels << QString::asprintf("%.2f", value > 9.9f ? 9.9 : double(value));
            break;
        case LabelStyle::Whole:
            labels << QString::asprintf("%i", int(value));
            break;
        case LabelStyle::OneDecimal:
            labels << QString::asprintf("%.1f", double(value));
            break;
        }
    }
    return labels;
}

void SLThermometer::Draw(QPainter& painter, QPointF point, double current, double actual,
                         const GaugeColours::Scheme& scheme)
{
    const double x = point.x();
    const double y = point.y();
    const double W = std::trunc(bounds.width());
    const double H = std::trunc(bounds.height());
    const double c = conversion_factor;
    painter.setFont(GaugeCanvas::font());

    double v = current * c;
    double a = actual * c;
    if (thermometer_type == 8) {
        // The order of the arguments matters: std::max returns its first one when the comparison
        // fails, so a NaN stays NaN and is still shown as missing instead of turning into 0.
        v = std::max(v, 0.0);
        a = std::max(a, 0.0);
    }

    // The markers follow the bar once it has settled on its target.
    if (std::fabs(v - a) < 0.01 && (v != 0.0 || thermometer_type == 18))
        enable_min_max = true;
    // A bar resting at exactly 0 does not switch this on, except for type 18. Once on, it stays on
    // until resetMinMax(), so later movements of the bar extend the extremes too.
    if (enable_min_max && std::isfinite(v)) {
        max_measured_val = std::max(max_measured_val, v);
        min_measured_val = std::min(min_measured_val, v);
    }

    // The scale has to hold the extremes as well as the reading, or their markers would fall
    // outside it. A missing reading leaves the extremes alone to decide.
    max_val = GaugeScales::widenThermometerTop(max_val, finiteMax(v, max_measured_val), c);
    min_val = GaugeScales::widenThermometerBottom(min_val, finiteMin(v, min_measured_val), c);

    painter.fillRect(drawnArea(point), scheme.background);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QPainterPath frame = GaugeColours::createRoundedRect(QRectF(bounds.x() + x, bounds.y() + y, W, H), 15.0);
    painter.setPen(QPen(scheme.frame, scheme.frameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    // Filling after the outline covers the inner half of the frame's line wherever a gradient is
    // in use.
    scheme.fillWithGradient(painter, frame);

    const QPointF base = columnBase(point);
    const double X = base.x();
    const double Y = base.y();

    // Scale labels with their ticks.
    const LabelStyle style = labelStyle();
    // Labels with decimals are wider, so they start 5 further left. The ticks run from there
    // across the column's line, and the column painted later covers their middle.
    const double labelX = style == LabelStyle::Whole ? X + 12.0 : X + 7.0;
    const QStringList labels = scaleLabels();
    const QPen tickPen(scheme.frame, 0.5);
    const QColor text = scheme.text;
    for (int i = 0; i < labels.size(); ++i) {
        const double stepHeight = Y - 4.0 + i * (H - 36.0) / 10.0;
        painter.setPen(tickPen);
        painter.drawLine(QPointF(labelX, stepHeight + 4.0), QPointF(X - 10.0, stepHeight + 4.0));
        painter.setPen(text);
        GaugeCanvas::drawText(painter, labelX, stepHeight - 1.0, labels.at(i));
    }

    // The column: blue below freezing for temperatures when asked for.
    const bool freezing = temperature_flag && scheme.blueThermometers && a < (scheme.fahrenheit ? 32.0 : 0.0);
    // The colour is chosen from the target a, not the drawn value v, so it does not flip while the
    // bar is still moving.
    const QColor column = freezing ? QColor(Qt::blue) : scheme.mercury;
    // A missing value has no column.
    m_columnShown = std::isfinite(v);
    // Widening stops at kScaleLimit, so an extreme reading can still lie off the scale and needs
    // this limit. The base is 20 above the frame's bottom edge, which makes -20 that edge.
    const double top = m_columnShown ? std::clamp(heightOf(v), -20.0, H) : 0.0;
    if (m_columnShown && scheme.shadows) {
        // A wide faint stroke under a narrower, darker one gives the shadow a soft edge.
        painter.setPen(QPen(QColor(0, 0, 0, 40), 8.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(X + 3, Y - 3), QPointF(X + 3, Y - 3 + top));
        painter.setPen(QPen(QColor(0, 0, 0, 77), 6.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(X + 3, Y - 3), QPointF(X + 3, Y - 3 + top));
    }
    if (m_columnShown) {
        painter.setPen(QPen(column, 6.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(X, Y), QPointF(X, Y + top));
    }
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(text);
    const bool twoDecimals = style == LabelStyle::TwoDecimals || thermometer_type == 7;
    if (!m_columnShown)
        m_valueText = Strings::get(QStringLiteral("N/A"));
    else
        m_valueText = QString::asprintf(twoDecimals ? "%.2f" : "%.1f", v);
    GaugeCanvas::drawText(painter, x + (twoDecimals ? 12.0 : 13.0), y + 5.0, m_valueText);

    // Type 7 shows its markers from the first drawing, without waiting for the bar to settle.
    if (enable_min_max || thermometer_type == 7) {
        const double baseY = bounds.y() + y + 21.0;
        auto marker = [&](double value, const QColor& colour) {
            if (!std::isfinite(value) || value < min_val || value > max_val)
                return;  // off the scale: a day without data
            painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
            const double h = baseY + heightOf(value);
            painter.drawLine(QPointF(X - 20.0, h), QPointF(X - 5.0, h));
        };
        // Blue is drawn second, so it covers red while the highest and lowest are equal.
        marker(max_measured_val, Qt::red);
        marker(min_measured_val, Qt::blue);
    }

    painter.setPen(text);
    // The label comes last because the painter is moved and turned for it; it reads from bottom to
    // top, and the restore undoes both changes.
    painter.translate(x - 3.0, y + 10.0);
    painter.rotate(90.0);
    GaugeCanvas::drawText(painter, 0.0, 0.0, label);
    painter.restore();
}
