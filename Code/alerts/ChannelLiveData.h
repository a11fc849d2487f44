#pragma once
// The rules' live data as the program reads it: the channel interface for
// the channels, the station's newest sample and the sample store for the
// values of the text tokens. Validity is taken from the channel interface
// and the sample; a value that is not valid or missing reads as unknown.
#include "alerts/AlertLiveData.h"
#include "weather/WeatherSample.h"

class ChannelInterface;

// What the live data reads of the program. Each default is the answer
// when there is nothing to ask: no channels, no text, values kept in the
// station's units, no change and no rain known, and the minute an hour ago
// usable. The newest sample has none: every present value comes from it.
class ChannelLiveSource
{
public:
    virtual ~ChannelLiveSource() = default;
    virtual const ChannelInterface* channels() const { return nullptr; }   // null: no channels
    virtual QString conditionsText() { return {}; }
    // The station's newest sample.
    virtual WeatherSample stationSample() = 0;
    // The store's conversion to the user's units, by DataSelector.
    virtual double convert(double value, int selector)
    {
        Q_UNUSED(selector);
        return value;
    }
    // The store's change over the last hour by DataSelector (its no-value
    // answer for none).
    virtual double hourDelta(int selector)
    {
        Q_UNUSED(selector);
        return RuleTestValues::kUnknown;
    }
    // The store's reading of a channel type's quantity an hour ago (metric,
    // the one reading at the start of an hour's change); none (the default)
    // when that minute holds no reading of it.
    virtual std::optional<double> hourAgo(int channelType)
    {
        Q_UNUSED(channelType);
        return std::nullopt;
    }
    // Today's rain now and up to one hour ago, user units (the store's);
    // none (the default) for a day without a reading of the rain counter.
    virtual std::optional<double> dailyRain() { return std::nullopt; }
    virtual std::optional<double> dailyRain1HourAgo() { return std::nullopt; }
};

class ChannelLiveData final : public AlertLiveData
{
public:
    // `source` is the caller's and outlives this.
    explicit ChannelLiveData(ChannelLiveSource& source) : m_source(source) {}

    qint64 numberOfChannels() const override;
    ChannelType channelType(qint64 channel) const override;
    QString channelName(qint64 channel) const override;
    QString conditionsText() override;
    LiveReading channel(qint64 channel) override;
    LiveReading dailyRain() override;
    RuleTestValues collect() override;

private:
    ChannelLiveSource& m_source;
};
