#pragma once
// Where the rules read the weather: the station's channels (for the quantity
// menu and the live values) and the values of the text tokens. A reading
// may be slow (it can reach the sample store), so the rule engine reads each
// quantity once per pass, before it takes the rules lock.
#include <QString>

#include <cmath>

#include "StationDriver.h"
#include "alerts/RuleTestValues.h"

// A quantity now and 60 minutes ago, in the user's units; NaN when invalid
// or unknown.
struct LiveReading
{
    double value = RuleTestValues::kUnknown;
    double hourAgo = RuleTestValues::kUnknown;
    double change() const { return value - hourAgo; }
};

class AlertChannels
{
public:
    virtual ~AlertChannels() = default;
    virtual qint64 numberOfChannels() const = 0;
    virtual ChannelType channelType(qint64 channel) const = 0;
    virtual QString channelName(qint64 channel) const = 0;
    // The first channel of a type, -1 when there is none.
    qint64 firstChannelOfType(ChannelType type) const
    {
        const qint64 n = numberOfChannels();
        for (qint64 i = 0; i < n; ++i)
            if (channelType(i) == type)
                return i;
        return -1;
    }
};

class AlertLiveData : public AlertChannels
{
public:
    // The current conditions text.
    virtual QString conditionsText() = 0;
    // A channel of the channel interface; a channel it does not have reads
    // as unknown.
    virtual LiveReading channel(qint64 channel) = 0;
    // Today's rain so far and up to one hour ago.
    virtual LiveReading dailyRain() = 0;
    // The values of the text tokens (the rain rate, solar and UV changes are
    // the engine's, between its own collections).
    virtual RuleTestValues collect() = 0;
};
