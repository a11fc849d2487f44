/*
 * Works out new scale ends arithmetically, counting the whole steps needed instead of looping, so
 * a huge reading costs no more than a small one. The functions keep no state: the thermometer pair
 * returns the new end, while the other two change the caller's variables. Ends only move outward
 * in the thermometer and barometer functions.
 */
#include "gauges/GaugeScales.h"

#include <algorithm>
#include <cmath>

namespace GaugeScales {

namespace {

bool usable(double v)
{
    return std::isfinite(v);
}

double capped(double v)
{
    return std::clamp(v, -kScaleLimit, kScaleLimit);
}

// Steps of `step` that take `from` up to at least `to` (0 when it is there).
double stepsUp(double from, double to, double step)
{
    return to > from ? std::ceil((to - from) / step) : 0.0;
}

} // namespace

double widenThermometerTop(double top, double value, double factor)
{
    if (!usable(top) || !usable(value) || !usable(factor) || factor <= 0.0)
        return top;
    value = capped(value);
    if (!(value > top))
        return top;
    if (top <= 9.99) {
        // Small steps last until the top has passed 9.99.
        const double smallSteps = std::floor((9.99 - top) / factor) + 1.0;
        const double needed = stepsUp(top, value, factor);
        if (needed <= smallSteps)
            return top + needed * factor;
        // Here the small steps were not enough. With top 5, factor 1 and value 12, five steps
        // reach 10, then one step of 10 gives 20; a value of 8 would have stopped at 8 above.
        top += smallSteps * factor;
    }
    return top + stepsUp(top, value, 10.0 * factor) * 10.0 * factor;
}

double widenThermometerBottom(double bottom, double value, double factor)
{
    if (!usable(bottom) || !usable(value) || !usable(factor) || factor <= 0.0)
        return bottom;
    value = capped(value);
    if (!(value < bottom))
        return bottom;
    // With bottom 0, factor 1 and value -3, one step of 10 is needed and the result is -10.
    return bottom - std::ceil((bottom - value) / (10.0 * factor)) * 10.0 * factor;
}

void widenBarometer(double& bottom, double& top, double low, double high, double step)
{
    if (!usable(bottom) || !usable(top) || !usable(step) || step <= 0.0)
        return;
    if (usable(low) && capped(low) < bottom) {
        // Both ends move by the same amount, which keeps the middle of the scale in place. For 29
        // to 31 with step 0.5, a low of 28.2 needs two steps and gives 28 to 32; a high of 31.8
        // then changes nothing.
        const double k = std::ceil((bottom - capped(low)) / step);
        bottom -= k * step;
        top += k * step;
    }
    if (usable(high) && capped(high) > top) {
        const double k = std::ceil((capped(high) - top) / step);
        bottom -= k * step;
        top += k * step;
    }
}

void fitCloudBase(double& bottom, double& top, double value, double pointerMax, double pointerMin)
{
    if (!usable(top))
        top = 400.0;
    if (!usable(bottom))
        bottom = 0.0;
    top = capped(top);
    bottom = capped(bottom);
    auto raise = [&top](double v) {
        if (usable(v))
            top += stepsUp(top, capped(v), 400.0) * 400.0;
    };
    auto lower = [&bottom](double v) {
        // A value exactly on the bottom still takes a step, hence floor plus one: at bottom 2000,
        // a value of 2000 gives 1000 and a value of 500 gives 0.
        if (usable(v) && capped(v) <= bottom)
            bottom -= (std::floor((bottom - capped(v)) / 1000.0) + 1.0) * 1000.0;
    };
    raise(value);
    lower(value);
    raise(pointerMax);
    lower(pointerMin);
    if (bottom < 0.0)
        bottom = 0.0;
    if (top - bottom < 400.0)
        top = bottom >= 400.0 ? bottom + 400.0 : 400.0;
}

}
