#pragma once
// How the current-conditions scales widen to fit a value. Each widening is
// computed in one step rather than by stepping until the value fits: a value
// that is not finite is refused (the scale stays), a step of 0 or less
// changes nothing, and a value beyond kScaleLimit widens the scale only as
// far as the limit.
namespace GaugeScales {

constexpr double kScaleLimit = 1.0e7;

// Thermometer top: grows by `factor` while it is 9.99 or less, then by
// 10 x `factor`, until `value` is no longer above it.
double widenThermometerTop(double top, double value, double factor);
// Thermometer bottom: falls by 10 x `factor` until `value` is no longer below it.
double widenThermometerBottom(double bottom, double value, double factor);

// Barometer: while `low` is below the bottom, the bottom falls and the top
// rises by one step; then the same while `high` is above the top.
void widenBarometer(double& bottom, double& top, double low, double high, double step);

// Cloud base: the top rises by 400 until `value` and `pointerMax` fit below
// it, the bottom falls by 1000 while `value` or `pointerMin` is at or below
// it; a negative bottom becomes 0, and a span below 400 becomes 400 (from 0,
// or from the bottom once the bottom is 400 or more), so the scale never
// inverts or closes.
void fitCloudBase(double& bottom, double& top, double value, double pointerMax, double pointerMin);

}
