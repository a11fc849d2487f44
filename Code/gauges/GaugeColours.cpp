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

QColor rgb(const Setting<double>& r, const Setting<double>& g, const Setting<double>& b, double alpha = 1.0)
{
    return QColor::fromRgbF(float(component(r)), float(component(g)), float(component(b)), float(alpha));
}

} // namespace

QColor backgroundColor()
{
    return rgb(Settings::gaugeBackgroundColourRed, Settings::gaugeBackgroundColourGreen,
               Settings::gaugeBackgroundColourBlue);
}

QColor frameColor()
{
    return rgb(Settings::frameColourRed, Settings::frameColourGreen, Settings::frameColourBlue);
}

QColor textColor()
{
    return rgb(Settings::gaugeTextColourRed, Settings::gaugeTextColourGreen, Settings::gaugeTextColourBlue);
}

QColor mercuryColor()
{
    return rgb(Settings::mercuryColourRed, Settings::mercuryColourGreen, Settings::mercuryColourBlue);
}

QColor pointerColor()
{
    return rgb(Settings::gaugePointerColourRed, Settings::gaugePointerColourGreen, Settings::gaugePointerColourBlue);
}

QColor pointerColorLowAlpha()
{
    return rgb(Settings::gaugePointerColourRed, Settings::gaugePointerColourGreen, Settings::gaugePointerColourBlue,
               0.4);
}

QColor pointer2Color()
{
    return rgb(Settings::gaugePointer2ColourRed, Settings::gaugePointer2ColourGreen, Settings::gaugePointer2ColourBlue);
}

QColor fillColor()
{
    return rgb(Settings::frameFillColourRed, Settings::frameFillColourGreen, Settings::frameFillColourBlue);
}

std::optional<QBrush> fillGradient(const QRectF& rect)
{
    const qint64 kind = qint64(real(Settings::gaugeFillGradient));
    if (kind < 0 || kind > 4)
        return std::nullopt;
    const QColor base = fillColor();
    const QColor light = QColor::fromRgbF(std::min(1.0f, base.redF() + 0.2f), std::min(1.0f, base.greenF() + 0.2f),
                                          std::min(1.0f, base.blueF() + 0.2f));
    // 135 degrees, drawn with y up: from the lower right corner (the smaller
    // y, Qt's "top") to the upper left.
    QLinearGradient g(rect.topRight(), rect.bottomLeft());
    switch (kind) {
    case 0: g.setColorAt(0, base); g.setColorAt(1, base); break;
    case 1: g.setColorAt(0, base); g.setColorAt(1, light); break;
    case 2: g.setColorAt(0, light); g.setColorAt(1, base); break;
    case 3: g.setColorAt(0, base); g.setColorAt(0.5, light); g.setColorAt(1, base); break;
    default: g.setColorAt(0, light); g.setColorAt(0.5, base); g.setColorAt(1, light); break;
    }
    return QBrush(g);
}

void fillWithGradient(QPainter& painter, const QPainterPath& path)
{
    if (auto brush = fillGradient(path.boundingRect()))
        painter.fillPath(path, *brush);
}

QPainterPath createRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
    if (!(r > 0.0)) {
        path.addRect(rect);
        return path;
    }
    path.addRoundedRect(rect, r, r);
    return path;
}

double frameWidth()
{
    const double w = real(Settings::gaugeFrameWidth);
    return w > 0.0 && w < 20.0 ? w : Settings::gaugeFrameWidth.factoryValue();
}

bool shadows()
{
    return flag(Settings::GaugeShadowsCB);
}

bool blueThermometers()
{
    return flag(Settings::blueThermometersCB);
}

}
