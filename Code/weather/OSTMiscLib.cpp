#include "weather/OSTMiscLib.h"

#include <cmath>

double OSTMiscLib::GVroundf(double x)
{
    if (std::isnan(x))
        return 0.0;
    // Beyond 2^63 every double is whole; a 64-bit truncation would overflow.
    if (!(std::fabs(x) < 9223372036854775808.0))
        return x;
    const double t = std::trunc(x) + 0.0;   // + 0.0 turns -0 into 0, as the integer truncation does
    if (std::fabs(x - t) > 0.5)
        return x > 0 ? t + 1.0 : t - 1.0;
    return t;
}
