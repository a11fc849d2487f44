#include "gauges/GaugeColours.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/Defaults.h"

namespace GaugeColours {

namespace {

// A setting read as a real, or `factory` when the key has no value at all.
double real(const char* key, double factory)
{
    const QVariant v = Defaults::sharedInstance().objectForKey(QLatin1String(key));
    if (!v.isValid())
        return factory;
    const double d = Defaults::toReal(v);
    return std::isfinite(d) ? d : factory;
}

bool flag(const char* key, bool factory)
{
    const QVariant v = Defaults::sharedInstance().objectForKey(QLatin1String(key));
    return v.isValid() ? Defaults::toBool(v) : factory;
}

double component(const char* key, double factory)
{
    return std::clamp(real(key, factory), 0.0, 1.0);
}

QColor rgb(const char* r, const char* g, const char* b, double fr, double fg, double fb, double alpha = 1.0)
{
    return QColor::fromRgbF(float(component(r, fr)), float(component(g, fg)), float(component(b, fb)), float(alpha));
}

} // namespace

QColor backgroundColor()
{
    return rgb("gaugeBackgroundColourRed", "gaugeBackgroundColourGreen", "gaugeBackgroundColourBlue", 1.0, 1.0, 1.0);
}

QColor frameColor()
{
    return rgb("frameColourRed", "frameColourGreen", "frameColourBlue", 0.0, 0.0, 0.0);
}

QColor textColor()
{
    return rgb("gaugeTextColourRed", "gaugeTextColourGreen", "gaugeTextColourBlue", 0.0, 0.0, 0.0);
}

QColor mercuryColor()
{
    return rgb("mercuryColourRed", "mercuryColourGreen", "mercuryColourBlue", 1.0, 0.0, 0.0);
}

QColor pointerColor()
{
    return rgb("gaugePointerColourRed", "gaugePointerColourGreen", "gaugePointerColourBlue", 0.0, 0.0, 1.0);
}

QColor pointerColorLowAlpha()
{
    return rgb("gaugePointerColourRed", "gaugePointerColourGreen", "gaugePointerColourBlue", 0.0, 0.0, 1.0, 0.4);
}

QColor pointer2Color()
{
    return rgb("gaugePointer2ColourRed", "gaugePointer2ColourGreen", "gaugePointer2ColourBlue", 1.0, 0.0, 0.0);
}

QColor fillColor()
{
    return rgb("frameFillColourRed", "frameFillColourGreen", "frameFillColourBlue", 0.8793302, 0.8914027, 0.846028);
}

std::optional<QBrush> fillGradient(const QRectF& rect)
{
    const qint64 kind = qint64(real("gaugeFillGradient", 3.0));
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
    const double w = real("gaugeFrameWidth", 0.6384615);
    return w > 0.0 && w < 20.0 ? w : 0.6384615;
}

bool shadows()
{
    return flag("GaugeShadowsCB", true);
}

bool blueThermometers()
{
    return flag("blueThermometersCB", true);
}

}
