/*
 * Computes weather figures from single readings with fixed equations; the felt temperatures share
 * one vapour pressure helper, and no state is kept between calls.
 */
#include "store/StoreFormulas.h"

namespace StoreFormulas {

double heatIndexF(double t, double rh)
{
    if (rh < 3)
        rh = 3;
    // Below 80 F the polynomial is not used and the temperature itself is the answer.
    if (t < 80)
        return t;
    const double hi = -42.379 + 2.04901523 * t + 10.14333127 * rh - 0.22475541 * t * rh - 0.00683783 * t * t
        - 0.05481717 * rh * rh + 0.00122874 * t * t * rh + 0.00085282 * t * rh * rh
        - 0.00000199 * t * t * rh * rh;
    return hi >= t ? hi : t;
}

bool isBrightSunshine(double solar, double humidity) { return solar >= 70 + 2.1 * humidity; }

}

#include <cmath>

namespace StoreFormulas {

double cloudBaseFeet(double t, double td)
{
    // 70 F with a dew point of 61 F gives 9 / 4.5 * 1000 = 2000 feet.
    const double b = (t - td) / 4.5 * 1000;
    return b < 0 ? 0 : b;
}

static double vapourPressure(double t, double rh) { return rh / 100 * 6.105 * std::exp(17.27 * t / (237.7 + t)); }

double apparentTemperatureAus(double t, double wind, double rh)
{
    // The factor turns km/h into m/s: 36 km/h counts as 10.
    return t + 0.33 * vapourPressure(t, rh) - 0.70 * (wind * 0.277777778) - 4.00;
}

double apparentTemperatureUS(double t, double wind, double rh)
{
    return 1.04 * t + 0.2 * vapourPressure(t, rh) - 0.65 * (wind * 0.277777778) - 2.7;
}

double humidex(double t, double, double rh) { return t + 0.5555 * (vapourPressure(t, rh) - 10); }

}
