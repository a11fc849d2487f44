/*
 * Gives the rule engine its weather values, drawn from a source object that offers the channel
 * interface, the newest sample and the stored history. channel() answers for one row of the
 * quantity menu, and collect() fills the values of the text tokens. A reading that is missing
 * becomes kUnknown on the way, so the engine never sees the store's own markers for it.
 */
#include "alerts/ChannelLiveData.h"

#include <cmath>

#include "station/ChannelInterface.h"
#include "weather/SampleValues.h"

namespace {

constexpr double kUnknown = RuleTestValues::kUnknown;

// The store's and the channel interface's answers for "no value".
bool isNoValue(double x)
{
    // fabs() catches the marker with either sign: -9999999 counts as no value too.
    return !std::isfinite(x) || std::fabs(x) >= 9999999.0;
}

} // namespace

qint64 ChannelLiveData::numberOfChannels() const
{
    const ChannelInterface* c = m_source.channels();
    // With no channel interface the count is 0, so firstChannelOfType() finds nothing and answers
    // -1.
    return c ? c->getNumberOfChannels() : 0;
}

ChannelType ChannelLiveData::channelType(qint64 channel) const
{
    const ChannelInterface* c = m_source.channels();
    return c ? c->getChannelType(channel) : 0;
}

QString ChannelLiveData::channelName(qint64 channel) const
{
    const ChannelInterface* c = m_source.channels();
    return c ? c->getChannelLocalisedName(channel) : QString();
}

QString ChannelLiveData::conditionsText()
{
    return m_source.conditionsText();
}

LiveReading ChannelLiveData::channel(qint64 channel)
{
    LiveReading r;
    const ChannelInterface* c = m_source.channels();
    // Only the interface's own channels: the fallback rows (500, 501) of a
    // station without them read as unknown.
    if (!c || channel < 0 || channel >= c->getNumberOfChannels())
        return r;
    const ChannelType type = c->getChannelType(channel);
    // A quantity the sample holds is the newest sample's (calibrated once,
    // missing where the station gave none); the channel is read only for
    // the few the sample has no place for.
    if (sampleHoldsChannel(type)) {
        // When the sample lacks the quantity the value stays unknown; the channel is not tried
        // instead.
        if (const WeatherSample::Value now = sampleChannelValue(m_source.stationSample(), type))
            r.value = c->convertToUserUnits(type, *now);
    } else if (c->getChannelStatus(channel)) {
        const double now = c->getChannelValue(channel);
        if (!isNoValue(now))
            r.value = c->convertToUserUnits(type, now);
    }
    // Filled independently of the current value. If either is missing it stays NaN, and so does
    // change().
    if (const std::optional<double> then = m_source.hourAgo(type))
        r.hourAgo = c->convertToUserUnits(type, *then);
    return r;
}

LiveReading ChannelLiveData::dailyRain()
{
    LiveReading r;
    // No conversion happens here: the source has to answer in the user's units already.
    r.value = m_source.dailyRain().value_or(kUnknown);
    r.hourAgo = m_source.dailyRain1HourAgo().value_or(kUnknown);
    return r;
}

RuleTestValues ChannelLiveData::collect()
{
    RuleTestValues v;
    // One copy of the sample serves all the values taken from it below, so they belong to the same
    // reading.
    const WeatherSample w = m_source.stationSample();
    auto convert = [this](const WeatherSample::Value& x, int selector) {
        if (!x || isNoValue(*x))
            return kUnknown;
        return m_source.convert(*x, selector);
    };
    // For quantities passed on in the sample's own unit, such as degrees of direction or the UV
    // index.
    auto plain = [](const WeatherSample::Value& x) { return x ? *x : kUnknown; };
    auto delta = [this](int selector) {
        const double d = m_source.hourDelta(selector);
        return isNoValue(d) ? kUnknown : d;
    };
    v.currentTemperature = convert(w.temperature_C, 1);
    v.currentDewpoint = convert(w.dewpoint_C, 2);
    v.currentPressure = convert(w.pressure_mB, 4);
    v.currentWindspeed = convert(w.windspeed_kmh, 5);
    v.currentWinddirection = plain(w.averageWinddirection_degrees);
    v.currentInternalTemperature = convert(w.insideTemperature_C, 1);
    v.currentInternalHumidity = convert(w.insideRh, 9);
    v.currentRainRate = convert(w.rainRate_mmh, 7);
    v.currentDailyRain = dailyRain().value;
    v.currentSolar = plain(w.solar_WM2);
    v.currentUV = plain(w.uvIndex);
    v.currentHumidity = plain(w.rh);
    v.currentHeatIndex = convert(w.heatIndex_C, 15);
    v.deltaTemperature = delta(1);
    v.deltaDewpoint = delta(2);
    v.deltaPressure = delta(4);
    v.deltaWindspeed = delta(5);
    // For a change the selector picks the quantity whose history is read, so inside temperature
    // needs 11 here, although its value above is converted with 1 like the outside one. Using 1
    // here would give the outside change.
    v.deltaInternalTemperature = delta(11);
    v.deltaInternalHumidity = delta(10);
    v.deltaHeatIndex = delta(15);
    v.deltaHumidity = delta(9);
    v.currentConditionsStr = conditionsText();
    return v;
}
