#pragma once
// The colour scheme shared by the current-conditions dials and bar
// thermometers, and the two shapes they share: the face fill gradient and the
// rounded frame. Every colour is read from the settings at the moment of use,
// so a change in the preferences shows at the next drawing.
#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QBrush;
class QPainter;

namespace GaugeColours {

QColor backgroundColor();      // gaugeBackgroundColour*
QColor frameColor();           // frameColour*
QColor textColor();            // gaugeTextColour*
QColor mercuryColor();         // mercuryColour*
QColor pointerColor();         // gaugePointerColour*
QColor pointerColorLowAlpha(); // the pointer colour at alpha 0.4
QColor pointer2Color();        // gaugePointer2Colour*
QColor fillColor();            // frameFillColour*

// The face and frame fill chosen by `gaugeFillGradient` for `rect`, running at
// 135 degrees across it (drawn with y pointing up). Nothing for a value
// outside 0 to 4: the face is then left unfilled.
std::optional<QBrush> fillGradient(const QRectF& rect);
// Fills `path` with the fill gradient (nothing when there is none).
void fillWithGradient(QPainter& painter, const QPainterPath& path);

// A rectangle with rounded corners; the radius is limited to half the smaller
// side; a radius of 0 or less gives the plain rectangle, an empty rectangle
// an empty path.
QPainterPath createRoundedRect(const QRectF& rect, double radius);

// The settings that the drawing reads, each with its factory value.
double frameWidth();           // gaugeFrameWidth
bool shadows();                // GaugeShadowsCB
bool blueThermometers();       // blueThermometersCB

}
