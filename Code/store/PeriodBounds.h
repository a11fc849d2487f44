#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

// Periods asked for from outside (graphs, web tags, remote requests, plug-ins)
// arrive as hours and sample indexes of any size. These bound them before
// any arithmetic, so that no request overflows an index or walks for ever.
namespace PeriodBounds {

// Far beyond any store: 200 years of minutes.
constexpr int64_t kMaxIndex = int64_t(200) * 366 * 1440;

// A start index: negative counts as 0.
inline int64_t startIndex(int64_t index) { return std::clamp<int64_t>(index, 0, kMaxIndex); }

// The minutes of a period of `hours`, truncated (a representation error of
// the hours does not lose a minute). Negative hours give -1: an empty period.
inline int64_t minutes(double hours)
{
    if (std::isnan(hours))
        return 0;
    const double m = std::clamp(hours * 60.0 + 1e-9, -1.0, double(kMaxIndex));
    return int64_t(std::trunc(m));
}

} // namespace PeriodBounds
