/*
 * Converts stored metric readings to the user's units and back, and keeps the chosen units for the
 * whole process. Menu settings become a UnitsChoice, which set_units() packs into one atomic word
 * and current() unpacks, loading the settings on first use. The overloads without a UnitsChoice
 * fetch that shared one and hand over to the pure forms, which work from the choice they are
 * given. Each form picks its formula by the same integer quantity codes.
 */
#include "weather/Units.h"

#include "platform/Diagnostics.h"
#include "platform/Settings.h"

#include <atomic>

namespace {

// The process-wide choices, packed in one word so that readers on any thread
// see a whole set of choices without a lock.
std::atomic<std::uint64_t> g_units{0};
// Kept apart from the packed word because 0 there is a valid set of choices (every field 0) and so
// cannot also mean that nothing was loaded.
std::atomic<bool> g_unitsSet{false};
std::atomic<void (*)()> g_unitsChangedListener{nullptr};

constexpr double kFahrenheitToCelsius = 0.5555555555555556;

inline bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

inline double toFahrenheit(double c) { return c * 9.0 / 5.0 + 32.0; }

// Wind speed from km/h: with choice 3, 36 becomes 10 m/s.
inline double speed(double v, int w)
{
    switch (w) {
    case 1: return v * 0.621371;
    case 2: return v * 0.5399568;
    case 3: return v * 1000.0 / 3600.0;
    default: return v;
    }
}

// Differs from speed() only in choice 3, where kilometres become metres: 2.5 gives 2500.
inline double windRun(double v, int w)
{
    switch (w) {
    case 1: return v * 0.621371;
    case 2: return v * 0.5399568;
    case 3: return v * 1000.0;
    default: return v;
    }
}

// 1000 mb gives 29.53 inHg. Choice 4, hectopascal, needs no factor because it equals the millibar.
inline double pressure(double v, int p) { return p == 1 ? v * 0.02953 : v; }
inline double rain(double v, int r) { return r == 1 ? v / 25.4 : v; }
// Cloud base is stored in feet, so here the metric choice is the one that converts: 1000 ft gives
// 304.8 m.
inline double height(double v, int cb) { return cb == 0 ? v * 0.3048 : v; }

} // namespace

// ---------------------------------------------------------------------------
// UnitsChoice

UnitsChoice UnitsChoice::fromMenuValues(qint64 temperature, qint64 dewpoint, qint64 pressure, qint64 windspeed,
                                        qint64 winddirection, qint64 precipitation, qint64 height,
                                        const UnitsChoice& previous)
{
    // Starting from the previous choices matters only for the two wind fields, which keep their
    // old value when the menu number is out of range. The others map every number to a valid
    // choice, so a temperature menu value of 7 gives Fahrenheit.
    UnitsChoice u = previous;
    u.t_units_type = temperature == 0 ? 0 : 1;
    u.d_units_type = dewpoint == 0 ? 0 : 1;
    // The menu's third entry, and any other number, becomes code 4 and not 2.
    u.p_units_type = pressure == 0 ? 0 : (pressure == 1 ? 1 : 4);
    if (windspeed >= 0 && windspeed <= 3)
        u.w_units_type = int(windspeed);
    if (winddirection >= 0 && winddirection <= 2)
        u.winddirection_units_type = int(winddirection);
    u.precipitation_units_type = precipitation == 0 ? 0 : 1;
    u.cb_units_type = height == 0 ? 0 : 1;
    u.rh_units_type = 0;
    return u;
}

UnitsChoice UnitsChoice::fromSettings(const UnitsChoice& previous)
{
    // Read in this order: temperature, dew point, pressure, wind speed, wind
    // direction, rain, height.
    const qint64 t = Settings::temperatureUnitsMenu.get();
    const qint64 dp = Settings::dewpointUnitsMenu.get();
    const qint64 p = Settings::pressureUnitsMenu.get();
    const qint64 w = Settings::windspeedUnitsMenu.get();
    const qint64 wd = Settings::winddirectionUnitsMenu.get();
    const qint64 r = Settings::precipitationUnitsMenu.get();
    const qint64 h = Settings::heightUnitsMenu.get();
    return fromMenuValues(t, dp, p, w, wd, r, h, previous);
}

std::uint64_t UnitsChoice::pack() const
{
    // The position in this array is the byte position in the word, and unpack() must read the
    // fields in the same order.
    const int fields[8] = {t_units_type, d_units_type, p_units_type, w_units_type,
                           winddirection_units_type, precipitation_units_type, cb_units_type, rh_units_type};
    std::uint64_t word = 0;
    // Each field must fit a signed byte. Going through the unsigned byte keeps a negative one
    // inside its own eight bits: -1 is stored as 255, where plain sign extension would overwrite
    // all the higher fields. Wind speed choice 3 lands as 3 shifted by 24.
    for (int i = 0; i < 8; ++i)
        word |= std::uint64_t(std::uint8_t(std::int8_t(fields[i]))) << (8 * i);
    return word;
}

UnitsChoice UnitsChoice::unpack(std::uint64_t word)
{
    // The signed cast restores negative fields, so a byte of 255 reads as -1 again.
    auto field = [word](int i) { return int(std::int8_t(std::uint8_t(word >> (8 * i)))); };
    UnitsChoice u;
    u.t_units_type = field(0);
    u.d_units_type = field(1);
    u.p_units_type = field(2);
    u.w_units_type = field(3);
    u.winddirection_units_type = field(4);
    u.precipitation_units_type = field(5);
    u.cb_units_type = field(6);
    u.rh_units_type = field(7);
    return u;
}

// ---------------------------------------------------------------------------
// Process-wide choices

void Units::set_units()
{
    // Before the first load the word is 0, so an invalid wind menu value then falls back to km/h
    // or degrees.
    const UnitsChoice previous = UnitsChoice::unpack(g_units.load(std::memory_order_acquire));
    g_units.store(UnitsChoice::fromSettings(previous).pack(), std::memory_order_release);
    // Set only after the word is stored; with the release and acquire pair, a thread that sees
    // true also sees the loaded choices.
    g_unitsSet.store(true, std::memory_order_release);
    // Called last, so a listener that asks for current() gets the new choices and does not start
    // another load. It runs on the thread that called set_units(), which may be one whose first
    // current() triggered the load.
    if (auto listener = g_unitsChangedListener.load(std::memory_order_acquire))
        listener();
}

UnitsChoice Units::current()
{
    if (!g_unitsSet.load(std::memory_order_acquire))
        set_units();
    return UnitsChoice::unpack(g_units.load(std::memory_order_acquire));
}

bool Units::areUnitsSet()
{
    return g_unitsSet.load(std::memory_order_acquire);
}

void Units::setUnitsChangedListener(void (*listener)())
{
    // There is one listener at a time: a new one replaces the old, and a null pointer turns the
    // call off.
    g_unitsChangedListener.store(listener, std::memory_order_release);
}

// Each of these overloads reads the shared choices anew. Code that needs several results in
// matching units should take current() once and pass it to the pure forms.
int Units::get_units(int selector) { return get_units(selector, current()); }
double Units::convert(double value, int selector) { return convert(value, selector, current()); }
double Units::convertSingleUnit(double value, int selector) { return convertSingleUnit(value, selector, current()); }
double Units::reverseConvert(double value, int selector) { return reverseConvert(value, selector, current()); }
double Units::reverseConvertSingleUnit(double value, int selector)
{
    return reverseConvertSingleUnit(value, selector, current());
}

// ---------------------------------------------------------------------------
// Pure forms

int Units::get_units(int s, UnitsChoice u)
{
    // The order of the tests matters: every code from 80 up (CO2, synthetic
    // channels and the statistics total codes included) answers the
    // temperature choice.
    if (s == 1 || s == 11 || s >= 80)
        return u.t_units_type;
    if (s == 3 || s == 15)
        return u.t_units_type;
    if (s == 9 || s == 10 || in(s, 70, 77))
        return u.rh_units_type;
    if (s == 2)
        return u.d_units_type;
    if (s == 4)
        return u.p_units_type;
    if (s == 16)
        return u.cb_units_type;
    if (s == 5 || s == 12)
        return u.w_units_type;
    if (s == 7 || s == 8 || in(s, 62, 66))
        return u.precipitation_units_type;
    if (s == 6)
        return u.winddirection_units_type;
    // Known quantities without a unit choice are listed here so that they return before the
    // diagnostic below.
    if (in(s, 33, 36) || in(s, 40, 43) || s == 17 || s == 18)
        return UnitsCode::kNoUnits;
    SL_DIAG(QStringLiteral("Error in SkyloomDatamanager:get_units. Unknown selector"));
    return UnitsCode::kNoUnits;
}

double Units::convert(double v, int s, UnitsChoice u)
{
    switch (s) {
    case 1: case 3: case 11: case 15: case 24: case 25: case 26:
        return u.t_units_type == 1 ? toFahrenheit(v) : v;
    case 2:
        return u.d_units_type == 1 ? toFahrenheit(v) : v;
    case 4:
        return pressure(v, u.p_units_type);
    case 5: case 12: case 22:
        return speed(v, u.w_units_type);
    case 13:
        return windRun(v, u.w_units_type);
    case 7: case 8: case 14:
        return rain(v, u.precipitation_units_type);
    case 16:
        return height(v, u.cb_units_type);
    default:
        // Narrower than the test in get_units(): CO2 (98 to 101) and the synthetic channels pass
        // unchanged although that function answers the temperature choice for them.
        if (in(s, 80, 87) || in(s, 90, 97))
            return u.t_units_type == 1 ? toFahrenheit(v) : v;
        // 62-66 (monthly and yearly rain, evapotranspiration) stay in mm.
        return v;
    }
}

double Units::convertSingleUnit(double v, int s, UnitsChoice u)
{
    // Temperatures are scaled without the offset of 32, as a difference needs: 10 gives 18 here,
    // while convert() gives 50.
    switch (s) {
    case 1: case 3: case 11: case 15:
        return u.t_units_type == 1 ? v * 9.0 / 5.0 : v;
    case 2:
        return u.d_units_type == 1 ? v * 9.0 / 5.0 : v;
    case 4:
        return pressure(v, u.p_units_type);
    case 5: case 12: case 22:
        return speed(v, u.w_units_type);
    case 13:
        return windRun(v, u.w_units_type);
    case 7: case 8: case 14:
        return rain(v, u.precipitation_units_type);
    case 16:
        return height(v, u.cb_units_type);
    default:
        return v;
    }
}

double Units::reverseConvert(double v, int s, UnitsChoice u)
{
    switch (s) {
    case 1: case 3: case 11: case 15:
        // 50 °F gives 18 times 5/9, which is 10 °C.
        return u.t_units_type == 1 ? (v - 32.0) * kFahrenheitToCelsius : v;
    case 2:
        return u.d_units_type == 1 ? (v - 32.0) * kFahrenheitToCelsius : v;
    case 4:
        // The factors of the two directions are rounded separately, so a value converted and
        // converted back comes out close but not always identical.
        return u.p_units_type == 1 ? v * 33.8639 : v;
    case 5: case 12:
        switch (u.w_units_type) {
        case 1: return v * 1.609344;
        case 2: return v * 1.852;
        case 3: return v * 3.6;
        default: return v;
        }
    case 13:
        switch (u.w_units_type) {
        case 1: return v * 1.609344;
        case 2: return v * 1.852;
        case 3: return v / 1000.0; // metres back to kilometres
        default: return v;
        }
    case 7: case 8: case 14:
        return u.precipitation_units_type == 1 ? v * 25.4 : v;
    case 16:
        return u.cb_units_type == 0 ? v * 3.2808399 : v;
    // Codes that need no conversion must be named here or in the ranges below; otherwise they end
    // at 0.0, which a caller cannot tell from a real zero.
    case 6: case 9: case 17: case 18: case 19: case 20: case 45:
        return v;
    default:
        if (in(s, 33, 36) || in(s, 40, 43) || in(s, 98, 101) || in(s, 200, 203))
            return v;
        // No reverse conversion exists for the other codes.
        return 0.0;
    }
}

double Units::reverseConvertSingleUnit(double v, int s, UnitsChoice u)
{
    return reverseConvert(v, s, u);
}
