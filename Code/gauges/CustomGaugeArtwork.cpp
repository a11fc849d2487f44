/*
 * Draws the dial faces and glass of the custom gauges. paintBase looks up the name's position in
 * baseNames, fits a square into the rectangle and paints from the outside in: the bezel, its
 * groove, then one of the face styles. paintGlass looks its name up in glassNames and lays
 * translucent white shapes over the face area. No state is stored and nothing is random, so a
 * repaint gives the same picture. Both save the painter before they change it and restore it at
 * the end.
 */
#include "gauges/CustomGaugeArtwork.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace CustomGaugeArtwork {

namespace {

struct Palette
{
    // The bezel's metal, sampled round the ring (light, dark, light ...).
    QColor bezelLight, bezelDark;
    // The face from its centre to its rim.
    QColor faceCentre, faceRim;
};

// The largest square centred in the rectangle: 300 by 200 gives a side of 200 with 50 left free at
// either side.
QRectF square(const QRectF& rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

// Scales about the centre. The margin comes from the width alone, so the rectangle has to be
// square to keep its shape: 600 at 0.9 loses 30 on each side and becomes 540.
QRectF shrink(const QRectF& r, double factor)
{
    const double d = r.width() * (1.0 - factor) / 2.0;
    return r.adjusted(d, d, -d, -d);
}

// Fills the whole disc, not just a ring; the groove and later the face cover its middle. It also
// sets NoPen, without which the ellipses would get an outline.
void paintBezel(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark)
{
    QConicalGradient metal(r.center(), 45);
    metal.setColorAt(0.00, light);
    metal.setColorAt(0.12, dark);
    metal.setColorAt(0.25, light.lighter(115));
    metal.setColorAt(0.40, dark.darker(115));
    metal.setColorAt(0.55, light);
    metal.setColorAt(0.70, dark);
    metal.setColorAt(0.85, light.lighter(110));
    // The same colour as at 0.00, so no seam shows where the sweep closes.
    metal.setColorAt(1.00, light);
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawEllipse(r);
    // A thin dark groove between the bezel and the face.
    const QRectF groove = shrink(r, 0.915);
    p.setBrush(dark.darker(180));
    // The face is painted next at 0.9 of the dial, so only the band from 0.9 to 0.915 stays
    // visible: 4.5 wide on a dial of 600.
    p.drawEllipse(groove);
}

void paintRadialFace(QPainter& p, const QRectF& face, const QColor& centre, const QColor& rim)
{
    // The focal point lies above the centre by 0.15 of the height, which moves the bright spot up
    // as if lit from above.
    QRadialGradient g(face.center(), face.width() / 2, face.center() - QPointF(0, face.height() * 0.15));
    g.setColorAt(0.0, centre);
    g.setColorAt(0.75, rim);
    g.setColorAt(1.0, rim.darker(130));
    p.setBrush(g);
    p.drawEllipse(face);
}

// Brushed metal: a conical sheen over a radial face.
void paintBrushedFace(QPainter& p, const QRectF& face, const QColor& base)
{
    paintRadialFace(p, face, base.lighter(112), base.darker(108));
    QConicalGradient sheen(face.center(), 30);
    // Thirteen stops, white at even and black at odd steps. The first and the last are both white,
    // so the sheen closes without a seam.
    for (int i = 0; i <= 12; ++i) {
        QColor c = (i % 2 == 0) ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 40);
        sheen.setColorAt(i / 12.0, c);
    }
    p.setBrush(sheen);
    p.drawEllipse(face);
}

void paintCarbonFace(QPainter& p, const QRectF& face)
{
    p.save();
    QPainterPath clip;
    clip.addEllipse(face);
    p.setClipPath(clip);
    p.fillRect(face, QColor(22, 22, 24));
    // About 40 tiles across at any size, but none under 3 wide: a face of 540 gets tiles of 13.5,
    // one of 100 gets tiles of 3.
    const double cell = std::max(3.0, face.width() / 40.0);
    for (double y = face.top(); y < face.bottom(); y += cell) {
        for (double x = face.left(); x < face.right(); x += cell) {
            // Column plus row, odd or even, as on a chessboard. Neighbouring tiles shade in
            // directions at right angles, which gives the look of a weave.
            const bool across = (int(std::floor((x - face.left()) / cell)) + int(std::floor((y - face.top()) / cell))) % 2;
            const QRectF tile(x, y, cell, cell);
            QLinearGradient g(across ? tile.topLeft() : tile.topLeft(), across ? tile.topRight() : tile.bottomLeft());
            g.setColorAt(0.0, QColor(18, 18, 20));
            g.setColorAt(0.5, QColor(62, 62, 68));
            g.setColorAt(1.0, QColor(18, 18, 20));
            // Half a unit is left off each side, so the dark fill shows as a thin line between
            // tiles. Tiles that run past the rim are cut by the clip.
            p.fillRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), g);
        }
    }
    QRadialGradient vignette(face.center(), face.width() / 2);
    vignette.setColorAt(0.0, QColor(255, 255, 255, 25));
    vignette.setColorAt(0.8, QColor(0, 0, 0, 40));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 140));
    p.fillRect(face, vignette);
    p.restore();
}

void paintWoodFace(QPainter& p, const QRectF& face, const QColor& light, const QColor& dark)
{
    p.save();
    QPainterPath clip;
    clip.addEllipse(face);
    p.setClipPath(clip);
    paintRadialFace(p, face, light, dark);
    // Growth rings round a heart a little off the centre, gently wavy.
    const QPointF heart = face.center() + QPointF(-face.width() * 0.18, face.height() * 0.22);
    // The farthest rim point is about 0.78 of the width from the heart. Rings are flattened to 0.8
    // in height and wobble inwards by up to 4 per cent, so a radius of 1.1 still reaches 0.84 and
    // no corner stays bare.
    const double maxR = face.width() * 1.1;
    const double ring = std::max(2.0, face.width() / 36.0);
    p.setBrush(Qt::NoBrush);
    int n = 0;
    // The step varies between 0.7 and 1.3 of `ring`, and uses n before it is raised: with a ring
    // of 15 the first radius is 15 and the second 25.5.
    for (double r = ring; r < maxR; r += ring * (0.7 + 0.6 * std::fabs(std::sin(n * 1.7))), ++n) {
        QColor c = dark;
        c.setAlpha(40 + (n % 3) * 25);
        // The remainder runs 0, 2, 4, 1, 3, so widths go from 0.15 to 0.35 of `ring` in a mixed
        // order, never under 0.8.
        p.setPen(QPen(c, std::max(0.8, ring * (0.15 + 0.2 * ((n * 7) % 5) / 4.0))));
        QPainterPath path;
        for (int a = 0; a <= 72; ++a) {
            const double t = a * 2 * M_PI / 72;
            // 5 and 11 are whole numbers of waves per turn, so the point at step 72 falls on the
            // one at step 0 and the ring closes. The shift by n keeps neighbouring rings from
            // running parallel.
            const double wobble = 1.0 + 0.025 * std::sin(5 * t + n) + 0.015 * std::sin(11 * t + 2 * n);
            const QPointF pt = heart + QPointF(std::cos(t) * r * wobble, std::sin(t) * r * wobble * 0.8);
            a == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    QRadialGradient shade(face.center(), face.width() / 2);
    // Clear out to 0.7 of the radius; only the outer part darkens towards the rim.
    shade.setColorAt(0.7, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.fillRect(face, shade);
    p.restore();
}

} // namespace

// The position in the list is the code that the switch in paintBase uses, so a new name goes at
// the end together with a new case.
QStringList baseNames()
{
    return {QStringLiteral("BlueChromeBase1_600.png"),     QStringLiteral("CarbonFibreBase1_600.png"),
            QStringLiteral("AluminiumRadialBase1_600.png"), QStringLiteral("BronzeRadialBase1_600.png"),
            QStringLiteral("WoodRadialBase1_600.png"),      QStringLiteral("DarkWoodRadialBase1_600.png"),
            QStringLiteral("CreamRadialBase1_600.png")};
}

// The order is tied to the switch in paintGlass in the same way.
QStringList glassNames()
{
    return {QStringLiteral("Glass1_600.png"), QStringLiteral("Glass2_600.png"), QStringLiteral("Glass3_600.png")};
}

bool paintBase(QPainter& p, const QRectF& rect, const QString& name)
{
    // The name has to match exactly, case included. An unknown one returns before the painter is
    // touched.
    const int code = baseNames().indexOf(name);
    if (code < 0)
        return false;
    const QRectF r = square(rect);
    const QRectF face = shrink(r, 0.9);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (code) {
    case 0:  // blue chrome
        paintBezel(p, r, QColor(225, 235, 250), QColor(60, 80, 120));
        paintRadialFace(p, face, QColor(70, 120, 200), QColor(12, 30, 72));
        break;
    case 1:  // carbon fibre
        paintBezel(p, r, QColor(170, 170, 178), QColor(40, 40, 46));
        paintCarbonFace(p, face);
        break;
    case 2:  // aluminium
        paintBezel(p, r, QColor(245, 245, 245), QColor(120, 122, 126));
        paintBrushedFace(p, face, QColor(200, 202, 206));
        break;
    case 3:  // bronze
        paintBezel(p, r, QColor(240, 200, 140), QColor(110, 64, 24));
        paintBrushedFace(p, face, QColor(176, 120, 60));
        break;
    case 4:  // wood
        paintBezel(p, r, QColor(235, 215, 170), QColor(120, 90, 40));
        paintWoodFace(p, face, QColor(222, 178, 118), QColor(150, 96, 46));
        break;
    case 5:  // dark wood
        paintBezel(p, r, QColor(200, 170, 130), QColor(60, 36, 18));
        paintWoodFace(p, face, QColor(120, 70, 36), QColor(58, 30, 14));
        break;
    case 6:  // cream
        paintBezel(p, r, QColor(250, 230, 160), QColor(150, 110, 40));
        paintRadialFace(p, face, QColor(255, 252, 236), QColor(236, 226, 196));
        break;
    }
    p.restore();
    return true;
}

bool paintGlass(QPainter& p, const QRectF& rect, const QString& name)
{
    const int code = glassNames().indexOf(name);
    if (code < 0)
        return false;
    // The same square and factor as the face in paintBase, so with the same rectangle the glass
    // covers the face and leaves the bezel free.
    const QRectF r = shrink(square(rect), 0.9);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath dial;
    dial.addEllipse(r);
    p.setClipPath(dial);
    const double w = r.width();
    switch (code) {
    case 0: {  // a soft highlight over the upper half
        // Centred from left to right, and from 0.02 to 0.58 of the height, so its faint lower edge
        // falls just below the middle.
        const QRectF band(r.left() + w * 0.08, r.top() + w * 0.02, w * 0.84, w * 0.56);
        QLinearGradient g(band.topLeft(), band.bottomLeft());
        g.setColorAt(0.0, QColor(255, 255, 255, 235));
        g.setColorAt(1.0, QColor(255, 255, 255, 20));
        p.setBrush(g);
        p.drawEllipse(band);
        break;
    }
    case 1: {  // a curved sweep from the upper left
        QPainterPath sweep;
        sweep.moveTo(r.left(), r.center().y());
        sweep.cubicTo(r.left() + w * 0.25, r.top() + w * 0.30, r.left() + w * 0.70, r.top() + w * 0.25, r.right(),
                      r.top() + w * 0.18);
        // Closed along the top of the square; the corners outside the dial are cut by the clip.
        sweep.lineTo(r.right(), r.top());
        sweep.lineTo(r.left(), r.top());
        sweep.closeSubpath();
        QLinearGradient g(r.topLeft(), QPointF(r.center().x(), r.center().y()));
        // The gradient ends at the centre, and beyond it the faint last colour carries on.
        g.setColorAt(0.0, QColor(255, 255, 255, 240));
        g.setColorAt(1.0, QColor(255, 255, 255, 40));
        p.setBrush(g);
        p.drawPath(sweep);
        break;
    }
    case 2: {  // a dome: a bright rim, a crescent on top and a glow below
        QRadialGradient dome(r.center(), w / 2);
        dome.setColorAt(0.0, QColor(255, 255, 255, 0));
        dome.setColorAt(0.85, QColor(255, 255, 255, 30));
        dome.setColorAt(1.0, QColor(255, 255, 255, 200));
        p.setBrush(dome);
        p.drawEllipse(r);
        const QRectF crescent(r.left() + w * 0.15, r.top() + w * 0.04, w * 0.70, w * 0.36);
        QLinearGradient g(crescent.topLeft(), crescent.bottomLeft());
        g.setColorAt(0.0, QColor(255, 255, 255, 230));
        g.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.drawEllipse(crescent);
        // Lies from 0.72 to 0.94 of the height, clear of the crescent, which ends at 0.40.
        const QRectF glow(r.left() + w * 0.25, r.top() + w * 0.72, w * 0.5, w * 0.22);
        QRadialGradient low(glow.center(), glow.width() / 2);
        low.setColorAt(0.0, QColor(255, 255, 255, 120));
        low.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(low);
        p.drawEllipse(glow);
        break;
    }
    }
    p.restore();
    return true;
}

} // namespace CustomGaugeArtwork
