#pragma once
#include <QString>

#include <functional>

// The station's channels as the gauge window's channel and pointer menus
// list them (the plug-in host's channel interface). Hooks, so that tests can
// give their own channel table; a missing hook answers "no channel".
struct CustomGaugeChannels
{
    std::function<qint64()> numberOfChannels;
    // The index of the first channel of a ChannelType, or -1.
    std::function<qint64(int type)> firstChannelOfType;
    std::function<QString(qint64 channel)> channelName;
    // The ChannelType of a channel index, or -1.
    std::function<int(qint64 channel)> channelType;
    // Whether a channel of type `a` can be shown on a dial of type `b`.
    std::function<bool(int a, int b)> isOfType;

    qint64 count() const { return numberOfChannels ? numberOfChannels() : 0; }
    qint64 first(int type) const { return firstChannelOfType ? firstChannelOfType(type) : -1; }
    QString name(qint64 channel) const { return channelName ? channelName(channel) : QString(); }
    int type(qint64 channel) const { return channelType ? channelType(channel) : -1; }
    bool compatible(int a, int b) const { return isOfType && isOfType(a, b); }
};
