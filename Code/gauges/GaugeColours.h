#pragma once
// The colour scheme shared by the current-conditions dials and bar
// thermometers, and the two shapes they share: the face fill gradient and the
// rounded frame. The scheme is read from the settings in one go (fromSettings)
// and kept by the panel, which takes it again when the gauges' settings or
// the units change; the drawing takes the scheme it is given.
#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QBrush;
class QPainter;

namespace GaugeColours {

struct Scheme
{
    QColor background;             // gaugeBackgroundColour*
    QColor frame;                  // frameColour*
    QColor text;                   // gaugeTextColour*
    QColor mercury;                // mercuryColour*
    QColor pointer;                // gaugePointerColour*
    QColor pointer2;               // gaugePointer2Colour*
    QColor fill;                   // frameFillColour*
    qint64 gradient = 0;           // gaugeFillGradient: 0 to 4, anything else no fill
    double frameWidth = 0;         // gaugeFrameWidth
    bool shadows = false;          // GaugeShadowsCB
    bool blueThermometers = false; // blueThermometersCB
    // temperatureUnitsMenu (group Units) is 1: where a temperature column
    // turns blue, at 32 rather than 0.
    bool fahrenheit = true;

    bool operator==(const Scheme&) const = default;

    // The pointer colour at alpha 0.4.
    QColor pointerLowAlpha() const;
    // The face and frame fill chosen by `gradient` for `rect`, running at
    // 135 degrees across it (drawn with y pointing up). Nothing for a value
    // outside 0 to 4: the face is then left unfilled.
    std::optional<QBrush> fillGradient(const QRectF& rect) const;
    // Fills `path` with the fill gradient (nothing when there is none).
    void fillWithGradient(QPainter& painter, const QPainterPath& path) const;
};

// The scheme the settings hold now. Each colour component is limited to 0 to
// 1; a value that is missing or not a number is its factory value, and so is
// a frame width outside 0 to 20 (both ends excluded).
Scheme fromSettings();

// A rectangle with rounded corners; the radius is limited to half the smaller
// side; a radius of 0 or less gives the plain rectangle, an empty rectangle
// an empty path.
QPainterPath createRoundedRect(const QRectF& rect, double radius);

}
