/*
 * Turns the stored gauge settings into one Scheme value and supplies the gradient fill and rounded
 * outline drawn with it. fromSettings() passes every number through real(), which replaces
 * unusable values, and colour parts also through component(), which limits them. The drawing
 * functions read only the Scheme and their arguments, so a changed setting has no effect until
 * fromSettings() is called again.
 */
#include "gauges/GaugeColours.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/Defaults.h"
#include "platform/Settings.h"

namespace GaugeColours {

namespace {

// A setting read as a real; its declared factory value when the key has no
// value at all or no finite one.
double real(const SettingKey& s)
{
    const QVariant v = s.valueOrFactory();
    const double d = Defaults::toReal(v);
    // The finite test has to come before the clamp in component(): comparisons with NaN are false,
    // so std::clamp would hand a NaN straight on.
    if (v.isValid() && std::isfinite(d))
        return d;
    return s.factory() ? Defaults::toReal(QString::fromUtf8(s.factory())) : 0.0;
}

bool flag(const SettingKey& s)
{
    return Defaults::toBool(s.valueOrFactory());
}

double component(const Setting<double>& s)
{
    return std::clamp(real(s), 0.0, 1.0);
}

QColor rgb(const Setting<double>& r, const Setting<double>& g, const Setting<double>& b)
{
    return QColor::fromRgbF(float(component(r)), float(component(g)), float(component(b)));
}

} // namespace

Scheme fromSettings()
{
    Scheme s;
    s.background = rgb(Settings::gaugeBackgroundColourRed, Settings::gaugeBackgroundColourGreen,
                       Settings::gaugeBackgroundColourBlue);
    s.frame = rgb(Settings::frameColourRed, Settings::frameColourGreen, Settings::frameColourBlue);
    s.text = rgb(Settings::gaugeTextColourRed, Settings::gaugeTextColourGreen, Settings::gaugeTextColourBlue);
    s.mercury = rgb(Settings::mercuryColourRed, Settings::mercuryColourGreen, Settings::mercuryColourBlue);
    s.pointer =
        rgb(Settings::gaugePointerColourRed, Settings::gaugePointerColourGreen, Settings::gaugePointerColourBlue);
    s.pointer2 =
        rgb(Settings::gaugePointer2ColourRed, Settings::gaugePointer2ColourGreen, Settings::gaugePointer2ColourBlue);
    s.fill = rgb(Settings::frameFillColourRed, Settings::frameFillColourGreen, Settings::frameFillColourBlue);
    // The conversion drops any fraction, so a stored 4.7 selects gradient 4, while 5 selects none.
    s.gradient = qint64(real(Settings::gaugeFillGradient));
    const double w = real(Settings::gaugeFrameWidth);
    s.frameWidth = w > 0.0 && w < 20.0 ? w : Settings::gaugeFrameWidth.factoryValue();
    s.shadows = flag(Settings::GaugeShadowsCB);
    s.blueThermometers = flag(Settings::blueThermometersCB);
    const QVariant units = Settings::temperatureUnitsMenu.value();
    // This reads value() rather than valueOrFactory(), and units that were never set count as
    // Fahrenheit. Once set, only 1 means Fahrenheit.
    s.fahrenheit = units.isValid() ? Defaults::toInteger(units) == 1 : true;
    return s;
}

QColor Scheme::pointerLowAlpha() const
{
    QColor c = pointer;
    c.setAlphaF(0.4f);
    return c;
}

std::optional<QBrush> Scheme::fillGradient(const QRectF& rect) const
{
    // This check also means that the default branch of the switch below stands for gradient 4
    // alone.
    if (gradient < 0 || gradient > 4)
        return std::nullopt;
    const QColor base = fill;
    // Each part is raised by 0.2 and stopped at 1, the top of the range fromRgbF accepts: 0.5
    // becomes 0.7 and 0.9 becomes 1.
    const QColor light = QColor::fromRgbF(std::min(1.0f, base.redF() + 0.2f), std::min(1.0f, base.greenF() + 0.2f),
                                          std::min(1.0f, base.blueF() + 0.2f));
    // 135 degrees, drawn with y up: from the lower right corner (the smaller
    // y, Qt's "top") to the upper left.
    QLinearGradient g(rect.topRight(), rect.bottomLeft());
    switch (gradient) {
    case 0: g.setColorAt(0, base); g.setColorAt(1, base); break;
    case 1: g.setColorAt(0, base); g.setColorAt(1, light); break;
    case 2: g.setColorAt(0, light); g.setColorAt(1, base); break;
    case 3: g.setColorAt(0, base); g.setColorAt(0.5, light); g.setColorAt(1, base); break;
    default: g.setColorAt(0, light); g.setColorAt(0.5, base); g.setColorAt(1, light); break;
    }
    return QBrush(g);
}

void Scheme::fillWithGradient(QPainter& painter, const QPainterPath& path) const
{
    // The gradient spans the path's own bounds, so its end colours fall at the corners of whatever
    // shape is filled.
    if (auto brush = fillGradient(path.boundingRect()))
        painter.fillPath(path, *brush);
}

QPainterPath createRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // A 100 by 20 rectangle with radius 15 gets 10, half its height, so opposite corners never
    // overlap.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
    // Written as a negated test so that a NaN radius also ends in the plain rectangle.
    if (!(r > 0.0)) {
        path.addRect(rect);
        return path;
    }
    path.addRoundedRect(rect, r, r);
    return path;
}

}
