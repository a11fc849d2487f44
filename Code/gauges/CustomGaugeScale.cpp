/*
 * Turns a gauge's settings into tick, numeral and arc positions, and a value into a pointer angle,
 * with no state kept between calls. layout sizes the dial from the view, lets adjustSpacings
 * choose the spacings, then converts the range to whole numbers and walks it from the top value
 * down, so that no rounding error builds up and major ticks can be found by remainder. When the
 * range or spacing is out of bounds it returns what it has so far, with the reason in problem.
 */
#include "gauges/CustomGaugeScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CustomGaugeScale {

namespace {

// Values that should be whole numbers but carry a rounding error (0.1 x 100)
// are taken as the whole number; others are cut toward zero.
double cutToWhole(double x)
{
    // 0.29 x 100 comes out just under 29 and must not be cut to 28. The tolerance grows with the
    // value, so above 500000 everything goes to the nearest whole number.
    const double r = std::round(x);
    if (std::fabs(x - r) < 1e-6 * std::max(1.0, std::fabs(x)))
        return r;
    return std::trunc(x);
}

bool usable(double x, double bound)
{
    return std::isfinite(x) && std::fabs(x) <= bound;
}

} // namespace

double clampTo0(double x)
{
    if ((x > 0.0 && x <= 0.009) || (x < 0.0 && x >= -0.009))
        return 0.0;
    return x;
}

int numeralDecimals(double range)
{
    if (range <= 0.11)
        return 2;
    if (range <= 5.0)
        return 1;
    return 0;
}

// Later rules overwrite earlier ones, so their order matters. Range 200, radius 150, major 10:
// twenty divisions are too many, 10 is added, major becomes 20 and minor 20 / 10 = 2.
void adjustSpacings(double range, double radius, int drawType, double& major, double& minor)
{
    if (!(major > 0.0) || !std::isfinite(major))
        major = 1.0;
    if (!(minor > 0.0) || !std::isfinite(minor))
        minor = 1.0;
    if (radius < 350.0 && drawType == 1) {
        major *= 2.0;
        minor *= 2.0;
    } else if (radius < 350.0 && range / major > 10.0) {
        // Whole steps added to both until at most ten major divisions remain.
        const double add = std::ceil(range / 10.0 - major);
        major += add;
        minor += add;
        while (range / major > 10.0) {
            major += 1.0;
            minor += 1.0;
        }
    }
    if (radius < 90.0) {
        major *= 2.0;
        minor *= 2.0;
    }
    if (major > 10.0)
        minor = std::trunc(major / 10.0);
    // From here the narrowest matching range wins: a range of 20 sets minor to 1, then to 0.2.
    if (range <= 100.0)
        minor = 1.0;
    if (range <= 30.0)
        minor = range / 100.0;
    if (range <= 10.0)
        minor = 0.1;
    if (range <= 2.0) {
        major = 0.2;
        minor = 0.02;
    }
    if (range <= 1.0) {
        major = 0.1;
        minor = 0.01;
    }
}

Layout layout(const Settings& s)
{
    Layout out;
    out.cx = s.width / 2.0;
    out.cy = s.height / 2.0;
    out.radius = std::min(s.width, s.height) / 2.0;
    // Everything scales with the dial, the circle that fits the view: a view
    // wider than it is tall (the settings panel open) keeps its numerals on
    // the dial's rim.
    out.k = 2.0 * out.radius / 300.0;
    const double R = out.radius;
    const double k = out.k;
    const double inset = s.tickInset * k;
    if (!(R > 0.0) || !std::isfinite(R) || !std::isfinite(k))
        return out;

    // Above the 300-point size text grows at half the rate of the dial: k = 2 gives 21 points, not
    // 28. Small dials stop at 10.
    const double t = k > 1.0 ? 1.0 + (k - 1.0) / 2.0 : k;
    out.fontSize = std::max(10.0, 14.0 * t);
    out.lineWidth = s.lineWidth * k;
    const double numeralInset = s.tickLength * 3.4 * k + out.fontSize;

    out.arcRadius = R - inset;
    const double p = s.lineWidth / (2.0 * M_PI * R);
    out.arcFrom = s.startAngle - p;
    out.arcTo = s.startAngle + s.arcLength + p;
    out.drawArc = out.arcRadius > 0.0;

    // The arc is already set at this point, so a scale refused here still has its arc, without
    // ticks.
    if (!usable(s.maxNumber, kMaxMagnitude) || !usable(s.minNumber, kMaxMagnitude)) {
        out.problem = QStringLiteral("scale range out of bounds");
        return out;
    }
    const double range = s.maxNumber - s.minNumber;
    double major = s.tickIncrement;
    double minor = s.minorTickIncrement;
    adjustSpacings(range, R, s.drawType, major, minor);
    out.majorStep = major;
    out.minorStep = minor;
    if (!(range > 0.0) || !(minor > 0.0))
        return out;  // an empty or inverted range has no ticks

    const double steps = std::trunc(range / minor);
    if (!(steps >= 1.0))
        return out;
    const double angleStep = s.arcLength / steps;

    // Whole numbers from here on: every value is bounded before conversion.
    const double m = minor < 1.0 ? 1.0 / minor : 1.0;
    // Multiplied by m, one minor step becomes a whole number: 0 to 10 with minor 0.1 gives m = 10,
    // top 100, step 1 and, for major 1, majorI 10.
    const double topD = cutToWhole(s.maxNumber * m);
    const double bottomD = cutToWhole(s.minNumber * m);
    double stepD = cutToWhole(minor * m);
    double majorD = cutToWhole(major * m);
    constexpr double kWholeBound = 1e15;
    if (!usable(topD, kWholeBound) || !usable(bottomD, kWholeBound) || !usable(stepD, kWholeBound)
        || !usable(majorD, kWholeBound)) {
        out.problem = QStringLiteral("scale spacing out of bounds");
        return out;
    }
    const qint64 top = qint64(topD);
    const qint64 bottom = qint64(bottomD);
    // A step of 0 would divide by zero below and never end the walk.
    const qint64 step0 = stepD < 1.0 ? 1 : qint64(stepD);
    qint64 majorI = majorD < 1.0 ? step0 : qint64(majorD);
    out.top = top;
    out.bottom = bottom;
    out.step = step0;
    out.majorWhole = double(majorI);
    if (top < bottom)
        return out;
    out.requestedPoints = 2 * ((top - bottom) / step0);

    qint64 step = step0;
    if (out.requestedPoints > kMaxPoints) {
        // Thin the ticks by a round factor (majors by the same) so that the
        // scale keeps its look with at most kMaxPoints end points.
        qint64 f = 1;
        // 3000 steps ask for 6000 points; factors 2 and 5 leave 3000 and 1200, factor 10 leaves
        // 600 and ends the search.
        for (int i = 0; 2 * ((top - bottom) / (step0 * f)) > kMaxPoints; ++i)
            f = (i % 3 == 1) ? f / 2 * 5 : f * 2;  // 2, 5, 10, 20, 50, 100 ...
        step = step0 * f;
        out.step = step;
        majorI = majorI <= std::numeric_limits<qint64>::max() / f ? majorI * f : step;
        out.thinned = true;
        out.problem = QStringLiteral("too many ticks");
    }

    const int decimals = numeralDecimals(range);
    const double majorLength = std::max(8.0, s.tickLength * k);
    const double minorLength = s.minorTickLength * k;
    const double numeralRadius = R - numeralInset + out.fontSize / 4.0;
    out.ticks.reserve(int((top - bottom) / step + 1));
    // On a full circle the last tick would stand on the first one.
    const bool fullCircle = std::fabs(std::fabs(s.arcLength) - 2.0 * M_PI) < 1e-9;
    for (qint64 v = top; v >= bottom; v -= step) {
        Tick tick;
        // Counts original steps, not thinned ones, so the remaining ticks keep their angles.
        tick.angle = s.startAngle + double((top - v) / step0) * angleStep;
        if (fullCircle && v != top && std::fabs(tick.angle - s.startAngle - s.arcLength) < 1e-9)
            break;
        tick.outer = R - inset;
        // Taken from the value itself, not the distance from the top: with majorI 10, step 1 and
        // top 95 the first major tick stands at 90.
        tick.major = majorI != 0 && v % majorI == 0;
        tick.inner = R - (tick.major ? majorLength : minorLength) - inset;
        out.ticks.push_back(tick);
        if (tick.major) {
            double value = double(v) / m;
            if (s.drawType == 1 && value == 360.0)
                value = 0.0;
            if (value == 0.0)
                value = 0.0;  // no "-0"
            out.numerals.push_back({tick.angle, numeralRadius, QString::number(value, 'f', decimals)});
        }
    }
    return out;
}

double angleForValue(double value, double minNumber, double maxNumber, int drawType, double* clamped)
{
    if (drawType == 1) {
        if (clamped)
            *clamped = value;
        return 360.0 - value;
    }
    double v = value;
    if (v > maxNumber)
        v = maxNumber;
    if (v < minNumber)
        v = minNumber;
    if (clamped)
        *clamped = v;
    const double span = maxNumber - minNumber;
    // NaN passes both clamps unchanged, and like an empty range it puts the pointer at the low
    // end, 135 degrees. Otherwise, on 0 to 10, the value 5 gives 0 and 10 gives -135.
    if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(v))
        return 135.0;
    return 135.0 - (v - minNumber) / span * 270.0;
}

double shortWayEnd(double previous, double target)
{
    // From 350 to 10 the end is 370, a turn of 20 degrees instead of 340; from 10 to 350 it is
    // -10.
    if (previous > 270.0 && target < 90.0)
        return target + 360.0;
    if (previous < 90.0 && target > 270.0)
        return target - 360.0;
    return target;
}

} // namespace CustomGaugeScale
