#pragma once
#include <QString>

#include <functional>

struct WindRunData;

// Where a custom gauge takes its values from: the plug-in host's channels,
// the sample store and today's statistics. Each is a hook so that a gauge
// can be driven by the program (the controller fills them) or by a test. A missing hook
// answers as "no data" (0, or false).
struct CustomGaugeSources
{
    // Host channels: the current value in metric units, its ChannelType (-1
    // for a negative index) and the conversion into the user's units.
    std::function<double(int channel)> channelValue;
    std::function<int(int channel)> channelType;
    std::function<double(double value, int channelType)> convertToUserUnits;

    // The display range of a quantity (DataSelector), in user units.
    std::function<void(int selector, double* min, double* max)> displayRange;
    // A rounded range for `selector` around min..max (where[0] min, where[1] max).
    std::function<void(double max, double min, double where[2], int selector)> sensibleMinMax;
    // The units type the user chose for a quantity (0 mb / mm, 1 inHg / in ...).
    std::function<int(int selector)> unitsType;
    // The DataSelector of the units of synthetic channel type 503-507.
    std::function<int(int channelType)> syntheticUnitsType;
    // A metric value in the user's units (the store's convert:type:).
    std::function<double(double value, int selector)> convert;

    // Today so far.
    std::function<double()> dailyRainUnconverted;  // mm
    std::function<double()> dailyRainConverted;    // user units
    std::function<double()> dailyWindRun;          // user units
    // Maximum (1), minimum (2) or average (3) of a daily-statistics item, user units.
    std::function<bool(int statsItem, int which, double* value)> todayStatistic;
    // Today's lowest and highest cloud base, unconverted; false without a store.
    std::function<bool(double* min, double* max)> todayCloudBase;
    // Today's wind run by bearing (without the live wind).
    std::function<void(WindRunData& data)> todayWindRun;
};
