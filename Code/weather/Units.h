#pragma once
#include "weather/DataSelector.h"

#include <QtGlobal>

#include <cstdint>

// The user's unit choices, one small integer per kind of unit. A plain value:
// cheap to copy, safe to hand to any thread, and everything the conversions
// need, so a hot loop (one conversion per graph point or report cell) takes
// one snapshot and converts with it, with no settings lookup, lock or
// allocation.
struct UnitsChoice
{
    int t_units_type = 0;              // temperature: 0 °C, 1 °F
    int d_units_type = 0;              // dew point: 0 °C, 1 °F
    int p_units_type = 0;              // pressure: 0 mb, 1 inHg, 4 hPa
    int w_units_type = 0;              // wind speed / wind run: 0 km/h, 1 mph, 2 knots, 3 m/s
    int winddirection_units_type = 0;  // 0 degrees, 1 and 2 compass names
    int precipitation_units_type = 0;  // 0 mm, 1 inches
    int cb_units_type = 0;             // cloud base: 0 metres, 1 feet
    int rh_units_type = 0;             // always 0 (percent)

    // The choices read from the settings store. `previous` supplies the wind
    // speed and wind direction fields when their setting is out of range.
    static UnitsChoice fromSettings(const UnitsChoice& previous);
    // Maps the raw menu values of the seven unit settings the way the
    // settings are read (the pure part of fromSettings).
    static UnitsChoice fromMenuValues(qint64 temperature, qint64 dewpoint, qint64 pressure, qint64 windspeed,
                                      qint64 winddirection, qint64 precipitation, qint64 height,
                                      const UnitsChoice& previous);

    // One word holding every field, for lock-free publication between threads.
    std::uint64_t pack() const;
    static UnitsChoice unpack(std::uint64_t word);

    bool operator==(const UnitsChoice&) const = default;
};

// Units service: which unit applies to a DataSelector, and conversions
// between the metric values that are stored and the user's units.
//
// Two forms of each operation:
//   - with an explicit UnitsChoice (pure arithmetic, for hot loops and tests);
//   - without one, using the process-wide choices last loaded by set_units()
//     (loaded on first use). Reading them is one atomic load.
class Units
{
public:
    // Reads the seven unit settings into the process-wide choices and then
    // calls the listener set with setUnitsChangedListener (if any).
    // Main thread only (the preferences window and the store's set-up).
    static void set_units();
    // The process-wide choices (loads them on first use).
    static UnitsChoice current();
    // True once set_units has run.
    static bool areUnitsSet();
    // Called at the end of every set_units (the store drops its cached answers
    // that depend on units). nullptr removes it.
    static void setUnitsChangedListener(void (*listener)());

    // The user's unit choice for a code, or -1 for a code without one
    // (unknown codes also write a diagnostics line).
    static int get_units(int selector);
    static int get_units(int selector, UnitsChoice units);

    // A stored (metric) value in the user's units.
    static double convert(double value, int selector);
    static double convert(double value, int selector, UnitsChoice units);
    // A change (difference, offset, rate per hour) in the user's units:
    // temperatures without the 32 offset.
    static double convertSingleUnit(double value, int selector);
    static double convertSingleUnit(double value, int selector, UnitsChoice units);
    // A value in the user's units back to metric.
    static double reverseConvert(double value, int selector);
    static double reverseConvert(double value, int selector, UnitsChoice units);
    // Same result as reverseConvert for every code (temperatures keep the
    // 32 offset); used to turn an already converted absolute value back.
    static double reverseConvertSingleUnit(double value, int selector);
    static double reverseConvertSingleUnit(double value, int selector, UnitsChoice units);
};
