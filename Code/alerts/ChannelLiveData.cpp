#include "alerts/ChannelLiveData.h"

#include <cmath>

#include "station/ChannelInterface.h"
#include "weather/WeatherAlgorithms.h"

namespace {

constexpr double kUnknown = RuleTestValues::kUnknown;

// The store's and the channel interface's answers for "no value".
bool isNoValue(double x)
{
    return !std::isfinite(x) || std::fabs(x) >= 9999999.0;
}

} // namespace

qint64 ChannelLiveData::numberOfChannels() const
{
    const ChannelInterface* c = m_hooks.channels ? m_hooks.channels() : nullptr;
    return c ? c->getNumberOfChannels() : 0;
}

ChannelType ChannelLiveData::channelType(qint64 channel) const
{
    const ChannelInterface* c = m_hooks.channels ? m_hooks.channels() : nullptr;
    return c ? c->getChannelType(channel) : 0;
}

QString ChannelLiveData::channelName(qint64 channel) const
{
    const ChannelInterface* c = m_hooks.channels ? m_hooks.channels() : nullptr;
    return c ? c->getChannelLocalisedName(channel) : QString();
}

QString ChannelLiveData::conditionsText()
{
    return m_hooks.conditionsText ? m_hooks.conditionsText() : QString();
}

LiveReading ChannelLiveData::channel(qint64 channel)
{
    LiveReading r;
    const ChannelInterface* c = m_hooks.channels ? m_hooks.channels() : nullptr;
    // Only the interface's own channels: the fallback rows (500, 501) of a
    // station without them read as unknown.
    if (!c || channel < 0 || channel >= c->getNumberOfChannels())
        return r;
    const ChannelType type = c->getChannelType(channel);
    if (c->getChannelStatus(channel)) {
        const double now = c->getChannelValue(channel);
        if (!isNoValue(now))
            r.value = c->convertToUserUnits(type, now);
    }
    if (!m_hooks.hourAgoUsable || m_hooks.hourAgoUsable()) {
        const double then = c->getUnconvertedChannelDataXMinutesAgo(channel, 60);
        if (!isNoValue(then))
            r.hourAgo = c->convertToUserUnits(type, then);
    }
    return r;
}

LiveReading ChannelLiveData::dailyRain()
{
    LiveReading r;
    if (m_hooks.dailyRain)
        r.value = m_hooks.dailyRain();
    if (m_hooks.dailyRain1HourAgo && (!m_hooks.hourAgoUsable || m_hooks.hourAgoUsable()))
        r.hourAgo = m_hooks.dailyRain1HourAgo();
    if (isNoValue(r.value))
        r.value = kUnknown;
    if (isNoValue(r.hourAgo))
        r.hourAgo = kUnknown;
    return r;
}

RuleTestValues ChannelLiveData::collect()
{
    RuleTestValues v;
    HWWeatherRecord w = emptyHWWeatherRecord();
    if (m_hooks.stationRecord)
        m_hooks.stationRecord(&w);
    auto convert = [this](bool valid, double x, int selector) {
        if (!valid || isNoValue(x))
            return kUnknown;
        return m_hooks.convert ? m_hooks.convert(x, selector) : x;
    };
    auto delta = [this](int selector) {
        const double d = m_hooks.hourDelta ? m_hooks.hourDelta(selector) : kUnknown;
        return isNoValue(d) ? kUnknown : d;
    };
    v.currentTemperature = convert(w.got_ext_temperature, w.ext_temperature_in_C, 1);
    v.currentDewpoint = convert(w.got_dewpoint, w.dewpoint_in_C, 2);
    v.currentPressure = convert(w.got_rel_pressure, w.rel_pressure_in_MB, 4);
    v.currentWindspeed = convert(w.got_windspeed, w.windspeed_in_KMH, 5);
    v.currentWinddirection = w.got_winddirection ? w.average_winddirection : kUnknown;
    v.currentInternalTemperature = convert(w.got_int_temperature, w.int_temperature_in_C, 1);
    v.currentInternalHumidity = convert(w.got_int_hum, double(w.int_humidity), 9);
    v.currentRainRate = convert(w.got_precipitation_per_hour, w.precipitation_in_mm_per_hour, 7);
    v.currentDailyRain = dailyRain().value;
    v.currentSolar = w.got_solar_radiation ? w.solar_radiation_WM2 : kUnknown;
    v.currentUV = w.got_uv_index ? w.uv_index : kUnknown;
    v.currentHumidity = w.got_ext_hum ? double(w.ext_humidity) : kUnknown;
    if (w.got_ext_temperature && w.got_ext_hum) {
        v.currentHeatIndex =
            convert(true, WeatherAlgorithms::calcHeatIndexInC(w.ext_temperature_in_C, double(w.ext_humidity)), 15);
    }
    v.deltaTemperature = delta(1);
    v.deltaDewpoint = delta(2);
    v.deltaPressure = delta(4);
    v.deltaWindspeed = delta(5);
    v.deltaInternalTemperature = delta(11);
    v.deltaInternalHumidity = delta(10);
    v.deltaHeatIndex = delta(15);
    v.deltaHumidity = delta(9);
    v.currentConditionsStr = conditionsText();
    return v;
}
