#pragma once
#include <QString>

#include <optional>

struct WindRunData;

// Where a custom gauge takes its values from: the station's newest sample
// and the plug-in host's channels, the sample store and today's statistics.
// The program answers through the controller, a test through its own
// subclass. Every method but the current value has a body that answers "no
// data" (0, -1, false, the value unconverted, the output left as it was), so
// a subclass overrides only what it has.
class CustomGaugeSources
{
public:
    virtual ~CustomGaugeSources() = default;

    // Host channels: the current value in metric units (the newest sample's
    // for a quantity it holds; none when there is no reading), its
    // ChannelType (-1 for a negative index) and the conversion into the
    // user's units.
    virtual std::optional<double> channelValue(int channel) const = 0;
    virtual int channelType(int /*channel*/) const { return -1; }
    virtual double convertToUserUnits(double value, int /*channelType*/) const { return value; }

    // The display range of a quantity (DataSelector), in user units.
    virtual void displayRange(int /*selector*/, double* /*min*/, double* /*max*/) const {}
    // A rounded range for `selector` around min..max (where[0] min, where[1] max).
    virtual void sensibleMinMax(double /*max*/, double /*min*/, double /*where*/[2], int /*selector*/) const {}
    // The units type the user chose for a quantity (0 mb / mm, 1 inHg / in ...).
    virtual int unitsType(int /*selector*/) const { return 0; }
    // The DataSelector of the units of synthetic channel type 503-507; none:
    // the gauge keeps the synthetic selector.
    virtual std::optional<int> syntheticUnitsType(int /*channelType*/) const { return std::nullopt; }
    // A metric value in the user's units (the store's convert:type:).
    virtual double convert(double value, int /*selector*/) const { return value; }

    // Today so far, user units. Today's rain is none when the day holds no
    // reading of the rain counter.
    virtual std::optional<double> dailyRainConverted() const { return std::nullopt; }
    virtual double dailyWindRun() const { return 0.0; }
    // Maximum (1), minimum (2) or average (3) of a daily-statistics item, user units.
    virtual bool todayStatistic(int /*statsItem*/, int /*which*/, double* /*value*/) const { return false; }
    // Today's lowest and highest cloud base, unconverted; false without a store.
    virtual bool todayCloudBase(double* /*min*/, double* /*max*/) const { return false; }
    // Today's wind run by bearing (without the live wind).
    virtual void todayWindRun(WindRunData& /*data*/) const {}
};

// The sources of a gauge without an owner: nothing at all.
inline const CustomGaugeSources& noGaugeSources()
{
    struct None final : CustomGaugeSources
    {
        std::optional<double> channelValue(int) const override { return std::nullopt; }
    };
    static const None none;
    return none;
}
