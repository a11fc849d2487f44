/*
 * Turns a selector code and a snapshot of the user's unit choices into label texts, decimal places
 * and rounded axis bounds. Apart from the Abs and Speech labels, the code first goes through
 * resolveSynthetic, so a synthetic channel takes the label and rounding of the quantity it stands
 * for. After that the first matching range wins, which makes the order of the tests matter. The
 * figure functions join number text and label, and sensibleRange clamps the store's extremes
 * before get_sensible_min_max rounds them. The resolver pointer is the only state.
 */
#include "weather/UnitsLabels.h"

#include "weather/WeatherAlgorithms.h"

#include "platform/NumberFormat.h"

#include <atomic>
#include <cmath>

namespace {

// Null until a resolver is installed. The release store in the setter pairs with the acquire load
// in resolveSynthetic, so a thread that sees the pointer also sees whatever was set up before it
// was installed.
std::atomic<UnitsLabels::SyntheticUnitsResolver> g_syntheticResolver{nullptr};

inline bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }
// Codes that share the precipitation unit, its decimals and the fine axis steps. Code 7 is the
// rate, so it alone gains "/h" in getRateUnitsString.
inline bool isRain(int s) { return s == 7 || s == 8 || s == 14 || in(s, 62, 66); }

// Floor, then down to a multiple of `step` (-3 gives -10 for a step of 10).
inline double roundDown(double x, double step)
{
    // NaN and infinities pass through, so a bound is finite only if its input was.
    if (!std::isfinite(x))
        return x;
    // With a step of 10, 27.4 becomes 27, then 2 whole steps, then 20.
    return std::floor(std::floor(x) / step) * step;
}

// Ceiling, then up to a multiple of `step`.
inline double roundUp(double x, double step)
{
    if (!std::isfinite(x))
        return x;
    // With a step of 10, 20.1 becomes 21 and then 30, while exactly 20 stays 20.
    return std::ceil(std::ceil(x) / step) * step;
}

} // namespace

void UnitsLabels::setSyntheticUnitsResolver(SyntheticUnitsResolver resolver)
{
    g_syntheticResolver.store(resolver, std::memory_order_release);
}

int UnitsLabels::resolveSynthetic(int s)
{
    if (in(s, 200, 204)) {
        // Codes 200-204 ask for channels 503-507, so 202 asks for 505. The answer is returned as
        // it is and not resolved a second time.
        if (auto resolver = g_syntheticResolver.load(std::memory_order_acquire))
            return resolver(503 + (s - 200));
    }
    return s;
}

QString UnitsLabels::getUnitsString(int selector) { return getUnitsString(selector, Units::current()); }
QString UnitsLabels::getUnitsStringAbs(int selector) { return getUnitsStringAbs(selector, Units::current()); }
QString UnitsLabels::getUnitsStringSpeech(int selector) { return getUnitsStringSpeech(selector, Units::current()); }
QString UnitsLabels::getUnitsDeltaString(int selector) { return getUnitsDeltaString(selector, Units::current()); }

QString UnitsLabels::getUnitsString(int s, UnitsChoice u)
{
    s = resolveSynthetic(s);
    // Must stay ahead of the 80-199 temperature test below, which also covers these codes.
    if (in(s, 98, 101))
        return QStringLiteral("ppm");
    // An empty label makes withUnits return the bare number.
    if (in(s, 33, 36))
        return QString();
    if (in(s, 40, 43))
        return QStringLiteral("cb");
    // A distance, which follows the wind speed choice: knots go with nautical miles, m/s with
    // metres.
    if (s == 13) {
        switch (u.w_units_type) {
        case 0: return QStringLiteral("km");
        case 1: return QStringLiteral("miles");
        case 2: return QStringLiteral("NM's");
        case 3: return QStringLiteral("metres");
        default: return QString();
        }
    }
    if (s == 9 || s == 10 || in(s, 70, 77))
        return QStringLiteral("%");
    if (isRain(s))
        return u.precipitation_units_type == 0 ? QStringLiteral("mm") : QStringLiteral("in");
    if (s == 16)
        return u.cb_units_type == 0 ? QStringLiteral("Metres") : QStringLiteral("Feet");
    // With compass names chosen the reading is no number of degrees, so it gets no sign.
    if (s == 6 || s == 21)
        return u.winddirection_units_type == 0 ? QStringLiteral("°") : QString();
    // Temperature and dew point have separate choices, so get_units picks the one that belongs to
    // the code.
    if (s == 1 || s == 2 || s == 3 || s == 11 || s == 15 || in(s, 80, 199))
        return Units::get_units(s, u) == 0 ? QStringLiteral("°C") : QStringLiteral("°F");
    if (s == 4) {
        switch (u.p_units_type) {
        case 0: return QStringLiteral("mb");
        case 1: return QStringLiteral("inHg");
        default: return QStringLiteral("hPa");
        }
    }
    if (s == 5 || s == 12) {
        switch (u.w_units_type) {
        case 0: return QStringLiteral("km/h");
        case 1: return QStringLiteral("MPH");
        case 2: return QStringLiteral("Knots");
        case 3: return QStringLiteral("m/s");
        default: return QString();
        }
    }
    if (s == 17)
        return QStringLiteral("W/m^2");
    // A code still in this range is a custom unit, or a synthetic code with no resolver installed.
    // Neither has a label.
    if (s == 18 || in(s, 200, 203))
        return QString();
    if (s == 50)
        return QStringLiteral("hrs");
    return QStringLiteral("Bad Selector to SkyloomController:getUnitsString:selector");
}

// Takes the code as given, without resolveSynthetic, and accepts the rain codes except 14.
QString UnitsLabels::getUnitsStringAbs(int s, UnitsChoice u)
{
    if (s == 7 || s == 8 || in(s, 62, 66))
        return u.precipitation_units_type == 0 ? QStringLiteral("mm") : QStringLiteral("inches");
    return QStringLiteral("Bad Selector to SkyloomController:getUnitsStringAbs:selector");
}

QString UnitsLabels::getUnitsStringSpeech(int s, UnitsChoice u)
{
    // Stays null for a code or unit choice without a spoken form, which leads to the fallback text
    // below.
    const char* key = nullptr;
    if (s == 1 || s == 2) {
        const int c = Units::get_units(s, u);
        key = c == 0 ? "degrees centigrade" : c == 1 ? "degrees faarenheit" : nullptr;
    } else if (s == 4) {
        switch (u.p_units_type) {
        case 0: key = "millibars"; break;
        case 1: key = "inches of mercury"; break;
        case 4: key = "hecto pascals"; break;
        default: break;
        }
    } else if (s == 5) {
        switch (u.w_units_type) {
        case 0: key = "kilometres per hour"; break;
        case 1: key = "miles per hour"; break;
        case 2: key = "knots"; break;
        case 3: key = " meters per second"; break;
        default: break;
        }
    }
    if (!key)
        return QStringLiteral("Bad Selector to SkyloomController:getUnitsStringSpeech:selector");
    // Each literal above is a table key as well as the text used when no lookup is installed, so
    // editing one changes which entry is found.
    return WeatherAlgorithms::text(QString::fromLatin1(key));
}

QString UnitsLabels::getUnitsDeltaString(int s, UnitsChoice u)
{
    s = resolveSynthetic(s);
    if (in(s, 33, 36))
        return QStringLiteral("/h");
    if (in(s, 40, 43))
        return QStringLiteral("cb/h");
    if (s == 13) {
        switch (u.w_units_type) {
        case 0: return QStringLiteral("km/h");
        case 1: return QStringLiteral("Miles/h");
        case 2: return QStringLiteral("NM's/h");
        case 3: return QStringLiteral("Metres/h");
        default: return QString();
        }
    }
    if (s == 9 || s == 10 || in(s, 70, 77))
        return QStringLiteral("%/h");
    // A change of direction is in degrees even when readings are shown as compass names.
    if (s == 6 || s == 21)
        return QStringLiteral("°/h");
    // The reading is already per hour, so its change per hour carries "/h" twice.
    if (s == 7)
        return u.precipitation_units_type == 0 ? QStringLiteral("mm/h/h") : QStringLiteral("in/h/h");
    if (s == 8 || s == 14 || in(s, 62, 66))
        return u.precipitation_units_type == 0 ? QStringLiteral("mm/h") : QStringLiteral("in/h");
    if (s == 16)
        return u.cb_units_type == 0 ? QStringLiteral("Metres/h") : QStringLiteral("Feet/h");
    // The range leaves out 98-101, so the ppm test may follow it here, unlike in getUnitsString.
    if (s == 1 || s == 2 || s == 3 || s == 11 || s == 15 || in(s, 80, 97) || in(s, 102, 199))
        return Units::get_units(s, u) == 0 ? QStringLiteral("°C/h") : QStringLiteral("°F/h");
    if (in(s, 98, 101))
        return QStringLiteral("ppm/h");
    if (s == 4) {
        switch (u.p_units_type) {
        case 0: return QStringLiteral("mb/h");
        case 1: return QStringLiteral("inHg/h");
        default: return QStringLiteral("hPa/h");
        }
    }
    if (s == 5 || s == 12) {
        switch (u.w_units_type) {
        case 0: return QStringLiteral("km/h/h");
        case 1: return QStringLiteral("MPH/h");
        case 2: return QStringLiteral("Knots/h");
        case 3: return QStringLiteral("m/s/h");
        default: return QString();
        }
    }
    if (s == 17)
        return QStringLiteral("W/m^2/h");
    if (s == 18 || in(s, 200, 203))
        return QStringLiteral("/h");
    return QStringLiteral("Bad Selector to SkyloomController:getUnitsDeltaString:selector");
}

int UnitsLabels::usualDecimals(int selector)
{
    return usualDecimals(selector, Units::current());
}

int UnitsLabels::usualDecimals(int selector, UnitsChoice u)
{
    const int s = resolveSynthetic(selector);
    if (s == 4)
        return u.p_units_type == 1 ? 2 : 1;  // inches of mercury in hundredths, millibars in tenths
    // A hundredth of an inch is 0.254 mm, so inches need the second place to come near the detail
    // of tenths of a millimetre.
    if (isRain(s))
        return u.precipitation_units_type == 0 ? 1 : 2;
    if (s == 6 || s == 21 || s == 9 || s == 10 || in(s, 70, 77) || s == 16 || s == 17 || in(s, 98, 101))
        return 0;  // degrees of direction, percent, heights, W/m², ppm
    return 1;
}

QString UnitsLabels::numberText(double value, int decimals, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QStringLiteral("N/A");
    // Works on a copy and adds to its options, so the caller's locale and its other number options
    // are kept: 1024.0, not 1,024.0.
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // The places are passed along because they decide what rounds to zero: -0.04 would print as
    // "-0.0" with one place but as "-0.04" with two.
    return plain.toString(NumberFormat::withoutNegativeZero(value, decimals), 'f', decimals);
}

QString UnitsLabels::withUnits(const QString& number, const QString& units)
{
    if (units.isEmpty())
        return number;
    // "55" and "%" give "55%", and "%/h" is joined the same way. A label that brings its own
    // leading space gets no second one.
    if (units.startsWith(QLatin1Char('%')) || units.startsWith(QLatin1Char(' ')))
        return number + units;
    return number + QLatin1Char(' ') + units;
}

QString UnitsLabels::getRateUnitsString(int selector, UnitsChoice units)
{
    const QString label = getUnitsString(selector, units);
    // The code is resolved here too, so a synthetic channel that carries a rain rate also gets
    // "/h". The endsWith test prevents a doubled suffix.
    return resolveSynthetic(selector) == 7 && !label.endsWith(QLatin1String("/h")) ? label + QStringLiteral("/h")
                                                                                   : label;
}

QString UnitsLabels::figure(int selector, double value, UnitsChoice units, const QLocale& locale)
{
    // "N/A" stands alone, without units.
    if (!std::isfinite(value))
        return numberText(value, 0, locale);
    return withUnits(numberText(value, usualDecimals(selector, units), locale), getRateUnitsString(selector, units));
}

QString UnitsLabels::changeFigure(int selector, double change, UnitsChoice units, const QLocale& locale)
{
    if (!std::isfinite(change))
        return numberText(change, 0, locale);
    return withUnits(numberText(change, usualDecimals(selector, units), locale), getUnitsDeltaString(selector, units));
}

double UnitsLabels::clampTo0(double x)
{
    // Keeps tiny noise from opening a whole axis step: -0.003 would otherwise round down to a
    // lower bound of -10. NaN fails both tests and is returned unchanged.
    if ((x > 0.0 && x <= 0.009) || (x < 0.0 && x >= -0.009))
        return 0.0;
    return x;
}

void UnitsLabels::get_sensible_min_max(double max, double min, double where[2], int selector)
{
    get_sensible_min_max(max, min, where, selector, Units::current());
}

void UnitsLabels::get_sensible_min_max(double max, double min, double where[2], int s, UnitsChoice u)
{
    s = resolveSynthetic(s);
    // A flat series needs an axis with some height: 20 and 20 become 19 and 21, then 10 to 30.
    // Codes 7 and 8 are left alone because the rain steps below already give them a smallest upper
    // bound.
    if (min == max && s != 7 && s != 8) {
        min -= 1.0;
        max += 1.0;
    }

    double lower;
    double upper;
    if (s == 6) {
        lower = min;
        upper = max;
    } else if (s == 4 && u.p_units_type == 1) {
        // Inches of mercury vary by fractions, so whole inches are used: 29.7 to 30.1 gives 29 to
        // 31, where tens would flatten the curve.
        lower = std::floor(min);
        upper = std::ceil(max);
    } else if (s == 16 || in(s, 98, 101)) {
        const double c = std::ceil(max);
        lower = 0.0;
        // Goes to the next thousand even from an exact one: 1200 gives 2000, and 2000 gives 3000.
        upper = c + 1000.0 - std::fmod(c, 1000.0);
    } else if (s == 13) {
        lower = 0.0;
        upper = roundUp(max, 100.0);
    } else if (s == 17) {
        const double c = std::ceil(max);
        double h = c + 100.0 - std::fmod(c, 100.0);
        double floorOfMin = roundDown(min, 100.0);
        if (floorOfMin < 0.0)
            floorOfMin = 0.0;
        // When the minimum is in the lowest hundred, a top above 500 jumps to a fixed scale: a
        // maximum of 620 gives 700 and then 1000, while 950 gives 1000 and then 2000.
        if (floorOfMin == 0.0 && h > 500.0)
            h = h < 1000.0 ? 1000.0 : 2000.0;
        lower = 0.0;
        upper = h;
    } else {
        // Pressure in mb or hPa, and every other code.
        lower = roundDown(min, 10.0);
        upper = roundUp(max, 10.0);
    }

    // These quantities have no use for a negative axis. A flat zero series was widened to -1 and 1
    // and rounded to -10 and 10, and ends here as 0 to 10.
    if (s == 5 || s == 12 || s == 18 || in(s, 33, 36) || in(s, 70, 77)) {
        if (lower < 0.0)
            lower = 0.0;
    } else if (isRain(s)) {
        // Rain replaces the tens computed above with finer steps, starting from a minimum of at
        // least 0.
        const double m = min < 0.0 ? 0.0 : min;
        if (u.precipitation_units_type == 1) {
            const double M = max < 0.1 ? 0.1 : max;
            lower = 0.0;
            if (M <= 0.1)
                upper = 0.1;
            else if (M <= 0.2)
                upper = 0.2;
            else if (M <= 0.5)
                upper = 0.5;
            else if (M <= 1.0)
                upper = 1.0;
            else if (M <= 2.0)
                upper = 2.0;
            else {
                // Above 2 inches the lower bound follows the minimum: 1.2 to 2.4 gives 1 to 3.
                lower = std::floor(m);
                upper = std::ceil(M);
            }
        } else if (u.precipitation_units_type == 0) {
            const double M = max < 1.0 ? 1.0 : max;
            static constexpr double steps[] = {1.0, 2.0, 5.0, 10.0, 20.0, 30.0};
            bool done = false;
            // The fixed steps apply only to an axis from zero: 0 to 12 mm gives 0 to 20.
            if (m == 0.0) {
                for (double step : steps) {
                    if (M <= step) {
                        lower = 0.0;
                        upper = step;
                        done = true;
                        break;
                    }
                }
            }
            // Reached with a minimum above zero or a maximum above 30 mm: 14 to 45 gives 10 to 50.
            if (!done) {
                lower = roundDown(m, 10.0);
                if (lower < 0.0)
                    lower = 0.0;
                upper = roundUp(M, 10.0);
            }
        }
    }
    where[0] = lower;
    where[1] = upper;
}

void UnitsLabels::sensibleRange(double storeMin, double storeMax, int selector, bool clampMinimum, UnitsChoice units,
                                double where[2])
{
    const double min = clampMinimum ? clampTo0(storeMin) : storeMin;
    const double max = clampTo0(storeMax);
    // The callee takes the maximum first.
    get_sensible_min_max(max, min, where, selector, units);
}

double UnitsLabels::lowerBound(double storeMin, double storeMax, int selector, bool clampMinimum)
{
    double where[2];
    sensibleRange(storeMin, storeMax, selector, clampMinimum, Units::current(), where);
    return where[0];
}

double UnitsLabels::upperBound(double storeMin, double storeMax, int selector)
{
    double where[2];
    // The minimum matters for the upper bound as well: equal extremes are widened, and code 17
    // chooses its top by the minimum.
    sensibleRange(storeMin, storeMax, selector, true, Units::current(), where);
    return where[1];
}
