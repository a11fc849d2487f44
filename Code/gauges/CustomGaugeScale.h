#pragma once
#include <QPointF>
#include <QString>
#include <QVector>

// The scale of a custom gauge as plain geometry: which ticks a range gets on
// a dial of a given size, where they stand and what their numerals say, and
// how a value becomes a pointer angle. CustomGaugeView paints what this
// computes; nothing here draws.
namespace CustomGaugeScale {

// What the view knows about its scale when it draws it.
struct Settings
{
    double width = 300, height = 300;  // the view, in points
    double minNumber = 0, maxNumber = 10;
    double tickIncrement = 1, minorTickIncrement = 1;
    double tickLength = 15, minorTickLength = 5;
    double tickInset = 32;
    double startAngle = 0, arcLength = 0;  // radians, counter-clockwise from the right, y up
    double lineWidth = 1;
    int drawType = 0;  // 0: 270-degree dial, 1: full-circle direction dial
};

struct Tick
{
    double angle = 0;  // radians, counter-clockwise from the right, y up
    double outer = 0, inner = 0;  // radii of the two ends
    bool major = false;
};

struct Numeral
{
    double angle = 0;
    double radius = 0;  // where the numeral's centre stands
    QString text;
};

struct Layout
{
    double cx = 0, cy = 0, radius = 0, k = 1;  // centre, dial radius, size factor
    double fontSize = 10;
    double lineWidth = 1;
    double majorStep = 0, minorStep = 0;  // the spacings after the size rules
    QVector<Tick> ticks;
    QVector<Numeral> numerals;
    double arcRadius = 0, arcFrom = 0, arcTo = 0;  // radians
    bool drawArc = false;
    // The whole-number point count the range asked for before any thinning,
    // and whether the ticks had to be thinned to stay within kMaxPoints.
    qint64 requestedPoints = 0;
    // The whole-number walk: first and last value, step and major spacing
    // (the values times 1 / minor spacing when that is below 1).
    qint64 top = 0, bottom = 0, step = 0;
    double majorWhole = 0;
    bool thinned = false;
    // Filled when the scale could not be laid out as asked (for the log).
    QString problem;
};

// The most tick end points one scale may have.
constexpr qint64 kMaxPoints = 1000;
// Scale values beyond this are not drawn at all.
constexpr double kMaxMagnitude = 1e9;

Layout layout(const Settings& settings);

// The spacings of the drawing step (size rules), exposed for the tests.
void adjustSpacings(double range, double radius, int drawType, double& major, double& minor);

// The numeral format for a range: "%.2f", "%.1f" or "%.0f".
int numeralDecimals(double range);

// A pointer's angle in degrees of counter-clockwise turn from straight up.
// On a 270-degree dial the value is clamped to the range first (`clamped`
// receives the value shown); a direction dial turns to 360 - value.
double angleForValue(double value, double minNumber, double maxNumber, int drawType, double* clamped = nullptr);

// 0 for values within 0.009 of zero, the value otherwise.
double clampTo0(double x);

// The end of a 2-second turn: across north the short way.
double shortWayEnd(double previous, double target);

} // namespace CustomGaugeScale
