#pragma once
// The channel interface: how application plug-ins and the program's own
// displays and editors see the station's channels. It keeps no state: every
// channel read goes to the station driver host, every conversion to the store
// (through the host's context), and the code mappings are fixed tables.
//
// Callable from any thread.
#include <QString>

#include <optional>

#include "StationDriver.h"

class StationPlugInManager;

// The fields of a stored minute that a channel's past value can come from.
enum class SampleField {
    temperature_C, dewpoint_C, windchill_C, pressure_mB, windgust, windspeed_kmh, winddirection_degrees,
    precipitation_mm, total_rain_in_mm, rh, int_rh, int_temp, solar_radiation_WM2, uv_index,
    aux_temperature_C, aux_rh, leaf_wetness, soil_moisture, leaf_temperature, soil_temperature,
    monthly_rain, yearly_rain, daily_et, monthly_et, yearly_et, CO2, synthetic,
};

// What the channel interface needs beyond the host. Every method has a
// default body giving the answer noted beside it (the interface without a
// store or units labels). Called from any thread that reads the channels.
class ChannelInterfaceContext
{
public:
    virtual ~ChannelInterfaceContext() = default;
    // The controller's units label of a DataSelector. Default: "".
    virtual QString getUnitsString(int selector);
    // The store's compass name of a direction for direction units 1 or 2.
    // Default: none, and the number is shown.
    virtual std::optional<QString> directionAsCompass(double degrees, int units);
    // The store's change over the last hour, in user units, of a DataSelector
    // (1 temperature, 2 dew point, 3 wind chill, 4 pressure, 5 wind speed,
    // 7 rain rate, 9 humidity, 10 inside humidity, 11 inside temperature,
    // 12 gust, 16 cloud base, 17 solar, 18 UV): the newest sample less the
    // stored reading an hour ago. Default: kNoChange (none).
    static constexpr double kNoChange = 10000000.0;
    virtual double hourChangeConverted(int selector);
    // The store's wind direction (degrees) of the stored reading an hour ago;
    // none without one. Default: none.
    virtual std::optional<double> windDirectionHourAgo();
    // A field (and array member) of the stored minute `minutes` ago; NaN when
    // that minute holds no reading of it. Default: NaN.
    virtual double sampleValueMinutesAgo(SampleField field, int member, qint64 minutes);
    // The store's cloud base (feet) and heat index (degC) at a sample index;
    // NaN without the readings they are made from. Default: NaN.
    virtual double cloudBaseAtIndex(qint64 index);
    virtual double heatIndexAtIndexInC(qint64 index);
};

class ChannelInterface
{
public:
    // `context` belongs to the caller and outlives the interface; nullptr gives
    // the context's default answers.
    explicit ChannelInterface(StationPlugInManager* host, ChannelInterfaceContext* context = nullptr);

    qint64 getNumberOfChannels() const;
    ChannelType getChannelType(qint64 channel) const;
    double getChannelValue(qint64 channel) const;
    bool getChannelStatus(qint64 channel) const;
    qint64 getChannelSensorErrorCount(qint64 channel) const;
    QString getChannelLocalisedName(qint64 channel) const;
    qint64 getFirstChannelOfType(ChannelType type) const;

    static int convertFromChannelTypeToDataSel(ChannelType type);
    static int convertFromChannelTypeToBaseType(ChannelType type) { return convertFromChannelTypeToDataSel(type); }
    int convertChannelTypeToBaseType(ChannelType type) const;
    static int convertFromChannelTypeToStatsType(ChannelType type);
    bool channelType(ChannelType a, ChannelType b) const;   // channelType:isOfType:

    double convertToUserUnits(ChannelType type, double value) const;
    double convertFromUserUnits(ChannelType type, double value) const;
    QString getUnitsLocalisedString(ChannelType type) const;
    // "N/A" for a channel without a valid reading.
    QString getChannelConvertedValueAsLocalisedString(qint64 channel, bool withUnits) const;
    // None when the channel has no valid reading now; 0 for a type without
    // an hourly change.
    std::optional<double> getChannelDelta(qint64 channel) const;
    // Metric; NaN when that minute holds no reading of the channel's quantity.
    double getUnconvertedChannelDataXMinutesAgo(qint64 channel, qint64 minutes) const;

    // The number of fraction digits of a type's number pattern.
    int fractionDigits(ChannelType type) const;

private:
    // The channel's current metric value; none unless it is valid.
    std::optional<double> currentValue(qint64 channel) const;
    // The conversion class of a type: the DataSelector it converts with, 0 for none.
    int conversionClass(ChannelType type) const;
    int syntheticUnits(ChannelType type) const;
    int units(int selector) const;

    StationPlugInManager* m_host;
    ChannelInterfaceContext& m_context;
};
