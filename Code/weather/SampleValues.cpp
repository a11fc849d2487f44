/*
 * Looks up one quantity of a weather sample by either of two separate numberings, the DataSelector
 * codes or the driver interface's channel types. Each lookup tries the single quantities in a
 * switch first and then the numbered sensors, whose place in an array is the code minus the first
 * code of their range. The selector path returns values directly, while the channel path goes
 * through channelSlot(), which returns an address so that both channel functions can share one
 * table. No conversion is done here.
 */
#include "weather/SampleValues.h"

#include "weather/DataSelector.h"

#include "StationDriver.h"

namespace {

// Selector 35 with first 33 gives index 2, the third sensor. The limit is the array's own size, so
// a code range wider than the array yields nothing instead of a read past its end.
template <size_t N>
WeatherSample::Value element(const std::array<WeatherSample::Value, N>& values, int selector, int first)
{
    const int k = selector - first;
    return k >= 0 && size_t(k) < N ? values[size_t(k)] : std::nullopt;
}

} // namespace

WeatherSample::Value sampleValue(const WeatherSample& s, int selector)
{
    switch (selector) {
    case kSelTemperature: return s.temperature_C;
    case kSelDewpoint: return s.dewpoint_C;
    case kSelWindchill: return s.windchill_C;
    case kSelPressure: return s.pressure_mB;
    case kSelWindspeed: return s.windspeed_kmh;
    case kSelWindDirection: return s.winddirection_degrees;
    case kSelRainRate: return s.rainRate_mmh;
    case kSelRainTotal: return s.rainTotal_mm;
    case kSelHumidity: return s.rh;
    case kSelInsideHumidity: return s.insideRh;
    case kSelInsideTemperature: return s.insideTemperature_C;
    // The wind gust selector stands for the ten-minute gust; the one-minute and fifteen-minute
    // gusts can be reached only by channel type.
    case kSelWindGust: return s.gust10m_kmh;
    case kSelDailyRain: return s.dailyRain_mm;
    case kSelHeatIndex: return s.heatIndex_C;
    case kSelCloudBase: return s.cloudBase_ft;
    case kSelSolarRadiation: return s.solar_WM2;
    case kSelUVIndex: return s.uvIndex;
    case kSelAverageWindDirection: return s.averageWinddirection_degrees;
    case kSelAverageWindspeed: return s.averageWindspeed_kmh;
    case kSelApparentTempAus: return s.apparentTemperatureAus_C;
    case kSelApparentTempUS: return s.apparentTemperatureUS_C;
    case kSelHumidex: return s.humidex_C;
    case kSelMonthlyRain: return s.monthlyRain_mm;
    case kSelYearlyRain: return s.yearlyRain_mm;
    case kSelDailyET: return s.dailyET_mm;
    case kSelMonthlyET: return s.monthlyET_mm;
    case kSelYearlyET: return s.yearlyET_mm;
    default: break;
    }
    // The first code of a range appears both in the test and as the base of the index, so the two
    // must change together.
    if (selector >= 33 && selector <= 36)
        return element(s.leafWetness, selector, 33);
    if (selector >= 40 && selector <= 43)
        return element(s.soilMoisture, selector, 40);
    if (selector >= 70 && selector <= 77)
        return element(s.extraRh, selector, 70);
    if (selector >= 80 && selector <= 87)
        return element(s.extraTemperature_C, selector, 80);
    if (selector >= 90 && selector <= 93)
        return element(s.soilTemperature_C, selector, 90);
    if (selector >= 98 && selector <= 101)
        return element(s.co2, selector, 98);
    if (selector >= 200 && selector <= 204)
        return element(s.synthetic, selector, 200);
    return std::nullopt;
}

namespace {

// The sample's place for a channel type, nullptr when it has none.
const WeatherSample::Value* channelSlot(const WeatherSample& s, int type)
{
    // The address separates two cases that a value could not: nullptr means the sample has no
    // place for the type, while a pointer to an empty value means the reading is absent. It points
    // into the sample and is valid only as long as that sample is.
    switch (type) {
    case kChannelOutsideTemperature: return &s.temperature_C;
    case kChannelDewPoint: return &s.dewpoint_C;
    case kChannelWindChill: return &s.windchill_C;
    case kChannelPressure: return &s.pressure_mB;
    case kChannelWindSpeed: return &s.windspeed_kmh;
    case kChannelAverageWindSpeed: return &s.averageWindspeed_kmh;
    case kChannelWindDirection: return &s.winddirection_degrees;
    case kChannelAverageWindDirection: return &s.averageWinddirection_degrees;
    case kChannelRainRate: return &s.rainRate_mmh;
    case kChannelDailyRain: return &s.dailyRain_mm;
    case kChannelTotalRain: return &s.rainTotal_mm;
    case kChannelOutsideHumidity: return &s.rh;
    case kChannelInsideHumidity: return &s.insideRh;
    case kChannelInsideTemperature: return &s.insideTemperature_C;
    case kChannelGust1Minute: return &s.gust1m_kmh;
    case kChannelGust10Minutes: return &s.gust10m_kmh;
    case kChannelGust15Minutes: return &s.gust15m_kmh;
    case kChannelGustDirection1Minute: return &s.gustDirection1m_degrees;
    case kChannelGustDirection10Minutes: return &s.gustDirection10m_degrees;
    case kChannelSolarRadiation: return &s.solar_WM2;
    case kChannelUVIndex: return &s.uvIndex;
    case kChannelMonthlyRain: return &s.monthlyRain_mm;
    case kChannelYearlyRain: return &s.yearlyRain_mm;
    case kChannelDailyET: return &s.dailyET_mm;
    case kChannelMonthlyET: return &s.monthlyET_mm;
    case kChannelYearlyET: return &s.yearlyET_mm;
    case kChannelCloudBase: return &s.cloudBase_ft;
    case kChannelHeatIndex: return &s.heatIndex_C;
    default: break;
    }
    // The array is taken by reference because the returned address must lie in the sample itself;
    // a copy would be gone when the lambda returns.
    auto in = [type](const auto& values, int first) -> const WeatherSample::Value* {
        const int k = type - first;
        return k >= 0 && size_t(k) < values.size() ? &values[size_t(k)] : nullptr;
    };
    // All eight lookups are made before the loop begins, and the first one that found a place is
    // used.
    for (const auto* slot :
         {in(s.extraTemperature_C, kChannelExtraTemperature1), in(s.extraRh, kChannelExtraHumidity1),
          in(s.leafWetness, kChannelLeafWetness1), in(s.soilMoisture, kChannelSoilMoisture1),
          in(s.leafTemperature_C, kChannelLeafTemperature1), in(s.soilTemperature_C, kChannelSoilTemperature1),
          in(s.co2, kChannelCO2_1), in(s.synthetic, kChannelSynthetic1)})
        if (slot)
            return slot;
    return nullptr;
}

} // namespace

bool sampleHoldsChannel(int channelType)
{
    // One empty sample is enough, since only the existence of a place is asked for and its value
    // is never read.
    static const WeatherSample kEmpty;
    return channelSlot(kEmpty, channelType) != nullptr;
}

WeatherSample::Value sampleChannelValue(const WeatherSample& sample, int channelType)
{
    // A missing place and an empty reading both come back as nothing; sampleHoldsChannel() tells
    // them apart.
    const WeatherSample::Value* slot = channelSlot(sample, channelType);
    return slot ? *slot : std::nullopt;
}
