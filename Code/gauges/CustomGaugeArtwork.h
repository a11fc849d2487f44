#pragma once
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The dial faces and glass overlays of the custom gauges, painted with
// gradients at any size. They are known by their image names
// ("BlueChromeBase1_600.png" ...), the names the gauge settings use.
namespace CustomGaugeArtwork {

// The base images by code 0-6 and the glass images by code 0-2.
QStringList baseNames();
QStringList glassNames();

// Paints the named picture into `rect` (a square dial fills it). Unknown
// names paint nothing and return false.
bool paintBase(QPainter& painter, const QRectF& rect, const QString& name);
bool paintGlass(QPainter& painter, const QRectF& rect, const QString& name);

} // namespace CustomGaugeArtwork
