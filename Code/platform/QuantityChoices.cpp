/*
 * Builds the menu rows from a fixed sequence of channel types and looks up the station's first
 * channel for each. A type the station lacks still gets its row, with -1 as the channel.
 */
#include "platform/QuantityChoices.h"

#include "platform/Strings.h"

namespace QuantityChoices {

QVector<QuantityChoice> rows(const QVector<ChannelType>& channelTypes, int leftOutSynthetic)
{
    QVector<ChannelType> types = {1, 2, 3, kChannelHeatIndex, 4, 5, 17, 7, 8, 12, 14, 13, 23, 24, 9,
                                  kChannelDailyRain, kChannelCloudBase};
    auto range = [&types](ChannelType from, ChannelType to) {
        for (ChannelType t = from; t <= to; ++t)
            types << t;
    };
    // The order of these calls is the menu order, which is why 49 to 52 stand before 45 to 48.
    range(25, 32);
    range(33, 40);
    range(41, 44);
    range(49, 52);
    range(45, 48);
    range(53, 56);
    range(62, 65);
    range(57, 61);
    // With leftOutSynthetic = 2 the offsets 0, 1, 3 and 4 are added; -1 equals no k, so all five
    // are.
    for (int k = 0; k < 5; ++k)
        if (k != leftOutSynthetic)
            types << ChannelType(kChannelSynthetic1 + k);

    QVector<QuantityChoice> out;
    for (ChannelType type : types) {
        const qint64 channel = channelTypes.indexOf(type);
        QString fallback;
        if (channel < 0 && type == kChannelHeatIndex)
            fallback = Strings::get(QStringLiteral("Heat Index"));
        else if (channel < 0 && type == kChannelDailyRain)
            fallback = Strings::get(QStringLiteral("Rain/day"));
        else if (channel < 0 && type == kChannelCloudBase)
            fallback = Strings::get(QStringLiteral("Cloud Base"));
        out.append({type, channel, fallback});
    }
    return out;
}

} // namespace QuantityChoices
