#pragma once
#include <QString>

// The station's channels as the gauge window's channel and pointer menus
// list them (the plug-in host's channel interface). The program answers
// from the host, a test from its own table; every method has a body that
// answers "no channel" (none, -1, an empty name, not compatible).
class CustomGaugeChannels
{
public:
    virtual ~CustomGaugeChannels() = default;
    virtual qint64 numberOfChannels() const { return 0; }
    // The index of the first channel of a ChannelType, or -1.
    virtual qint64 firstChannelOfType(int /*type*/) const { return -1; }
    virtual QString channelName(qint64 /*channel*/) const { return {}; }
    // The ChannelType of a channel index, or -1.
    virtual int channelType(qint64 /*channel*/) const { return -1; }
    // Whether a channel of type `a` can be shown on a dial of type `b`.
    virtual bool isOfType(int /*a*/, int /*b*/) const { return false; }
};
