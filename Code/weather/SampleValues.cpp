#include "weather/SampleValues.h"

#include "weather/DataSelector.h"

namespace {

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
    switch (type) {
    case 1: return &s.temperature_C;
    case 2: return &s.dewpoint_C;
    case 3: return &s.windchill_C;
    case 4: return &s.pressure_mB;
    case 5: return &s.windspeed_kmh;
    case 6: return &s.averageWindspeed_kmh;
    case 7: return &s.winddirection_degrees;
    case 8: return &s.averageWinddirection_degrees;
    case 9: return &s.rainRate_mmh;
    case 10: return &s.dailyRain_mm;
    case 11: return &s.rainTotal_mm;
    case 12: return &s.rh;
    case 13: return &s.insideRh;
    case 14: return &s.insideTemperature_C;
    case 15: return &s.gust1m_kmh;
    case 17: return &s.gust10m_kmh;
    case 18: return &s.gust15m_kmh;
    case 19: return &s.gustDirection1m_degrees;
    case 21: return &s.gustDirection10m_degrees;
    case 23: return &s.solar_WM2;
    case 24: return &s.uvIndex;
    case 57: return &s.monthlyRain_mm;
    case 58: return &s.yearlyRain_mm;
    case 59: return &s.dailyET_mm;
    case 60: return &s.monthlyET_mm;
    case 61: return &s.yearlyET_mm;
    case 500: return &s.cloudBase_ft;
    case 501: return &s.heatIndex_C;
    default: break;
    }
    auto in = [type](const auto& values, int first) -> const WeatherSample::Value* {
        const int k = type - first;
        return k >= 0 && size_t(k) < values.size() ? &values[size_t(k)] : nullptr;
    };
    for (const auto* slot : {in(s.extraTemperature_C, 25), in(s.extraRh, 33), in(s.leafWetness, 41),
                             in(s.soilMoisture, 45), in(s.leafTemperature_C, 49), in(s.soilTemperature_C, 53),
                             in(s.co2, 62), in(s.synthetic, 503)})
        if (slot)
            return slot;
    return nullptr;
}

} // namespace

bool sampleHoldsChannel(int channelType)
{
    static const WeatherSample kEmpty;
    return channelSlot(kEmpty, channelType) != nullptr;
}

WeatherSample::Value sampleChannelValue(const WeatherSample& sample, int channelType)
{
    const WeatherSample::Value* slot = channelSlot(sample, channelType);
    return slot ? *slot : std::nullopt;
}
