#pragma once
// The rules' live data as the program reads it: the channel interface for
// the channels, the station's newest sample and the sample store for the
// values of the text tokens. Validity is taken from the channel interface
// and the sample; a value that is not valid or missing reads as unknown.
#include <functional>

#include "alerts/AlertLiveData.h"
#include "weather/WeatherSample.h"

class ChannelInterface;

class ChannelLiveData final : public AlertLiveData
{
public:
    struct Hooks
    {
        std::function<const ChannelInterface*()> channels;   // null: no channels
        std::function<QString()> conditionsText;
        std::function<WeatherSample()> stationSample;  // the station's newest reading
        // The store's conversion to the user's units, by DataSelector.
        std::function<double(double value, int selector)> convert;
        // The store's change over the last hour by DataSelector (its
        // no-value answer for none).
        std::function<double(int selector)> hourDelta;
        // Whether the stored minute 60 minutes ago holds data.
        std::function<bool()> hourAgoUsable;
        // Today's rain now and up to one hour ago, user units.
        std::function<double()> dailyRain;
        std::function<double()> dailyRain1HourAgo;
    };

    explicit ChannelLiveData(Hooks hooks) : m_hooks(std::move(hooks)) {}

    qint64 numberOfChannels() const override;
    ChannelType channelType(qint64 channel) const override;
    QString channelName(qint64 channel) const override;
    QString conditionsText() override;
    LiveReading channel(qint64 channel) override;
    LiveReading dailyRain() override;
    RuleTestValues collect() override;

private:
    Hooks m_hooks;
};
