#pragma once
#include "weather/Units.h"

#include <QLocale>
#include <QString>

// Units labels of the quantities in the user's units, and tidy axis ranges
// for graphs and gauges. The controller answers these questions for the rest
// of the program and forwards to the functions here; the range functions take
// the current minimum and maximum of the store so that they stay pure.
//
// Every function has a form that uses the process-wide unit choices
// (Units::current()) and one that takes a UnitsChoice snapshot.
class UnitsLabels
{
public:
    // The units type of synthetic channel `channelType` (503-507): a
    // DataSelector or one of the custom units 200-203. The program installs
    // the synthetic channel manager's getChannelUnitsType here; without one,
    // codes 200-204 stay as they are.
    using SyntheticUnitsResolver = int (*)(int channelType);
    static void setSyntheticUnitsResolver(SyntheticUnitsResolver resolver);
    // 200-204 replaced by the units type of their synthetic channel.
    static int resolveSynthetic(int selector);

    static QString getUnitsString(int selector);
    static QString getUnitsString(int selector, UnitsChoice units);
    // The label of a rain total in words ("mm" or "inches").
    static QString getUnitsStringAbs(int selector);
    static QString getUnitsStringAbs(int selector, UnitsChoice units);
    // Spoken units, looked up in the string table.
    static QString getUnitsStringSpeech(int selector);
    static QString getUnitsStringSpeech(int selector, UnitsChoice units);
    // The label of a change per hour.
    static QString getUnitsDeltaString(int selector);
    static QString getUnitsDeltaString(int selector, UnitsChoice units);

    // The places a quantity's figures carry in the windows and reports:
    // tenths, hundredths for inches (rain, inches of mercury), whole numbers
    // for percent, directions, heights, solar radiation and ppm.
    static int usualDecimals(int selector);
    static int usualDecimals(int selector, UnitsChoice units);
    // A number as people write it: `decimals` places in `locale`, no
    // thousands separator, never "-0.0"; "N/A" when it is no number.
    static QString numberText(double value, int decimals, const QLocale& locale);
    // A number and its units: a space between them, none before "%".
    static QString withUnits(const QString& number, const QString& units);
    // The units of a reading as a figure shows them: getUnitsString, with
    // "/h" for the rain rate ("mm/h").
    static QString getRateUnitsString(int selector, UnitsChoice units);
    // A reading or a change per hour with its usual places and its units:
    // "1024.0 hPa", "10.0 hPa/h", "0.0 mm/h".
    static QString figure(int selector, double value, UnitsChoice units, const QLocale& locale);
    static QString changeFigure(int selector, double change, UnitsChoice units, const QLocale& locale);

    // 0 for values within 0.009 of zero, the value otherwise.
    static double clampTo0(double x);

    // Writes a rounded axis range for values from `min` to `max`: where[0]
    // the lower bound, where[1] the upper bound.
    static void get_sensible_min_max(double max, double min, double where[2], int selector);
    static void get_sensible_min_max(double max, double min, double where[2], int selector, UnitsChoice units);

    // The bounds operations: the store's current minimum and maximum of the
    // code (in user units) passed through clampTo0 (the minimum only when
    // `clampMinimum`), then get_sensible_min_max.
    static double lowerBound(double storeMin, double storeMax, int selector, bool clampMinimum = true);
    static double upperBound(double storeMin, double storeMax, int selector);
    static void sensibleRange(double storeMin, double storeMax, int selector, bool clampMinimum, UnitsChoice units,
                              double where[2]);
};
