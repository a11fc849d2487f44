#include "alerts/QuantityMenu.h"

#include "alerts/AlertLiveData.h"
#include "station/ChannelInterface.h"
#include "platform/Strings.h"

namespace QuantityMenu {

QVector<QuantityRow> build(const AlertChannels& ch)
{
    QVector<QuantityRow> rows;
    rows.append({kConditionsText, Strings::get(QStringLiteral("Current Conditions"))});
    // A row named by the channel interface even when the station has no
    // such channel; it then stands for the conditions text.
    auto always = [&](ChannelType type) {
        const qint64 c = ch.firstChannelOfType(type);
        rows.append({c, ch.channelName(c)});
    };
    auto ifPresent = [&](ChannelType type) {
        const qint64 c = ch.firstChannelOfType(type);
        if (c >= 0)
            rows.append({c, ch.channelName(c)});
    };
    auto orFallback = [&](ChannelType type, qint64 fallback, const char* key) {
        const qint64 c = ch.firstChannelOfType(type);
        if (c >= 0)
            rows.append({c, ch.channelName(c)});
        else
            rows.append({fallback, Strings::get(QString::fromLatin1(key))});
    };
    always(1);
    always(2);
    always(3);
    orFallback(501, 501, "Heat Index");
    always(4);
    for (ChannelType t : {5, 17, 7, 8, 12, 14, 13, 23, 24})
        ifPresent(t);
    always(9);
    orFallback(10, kDailyRain, "Rain/day");
    orFallback(500, 500, "Cloud Base");
    auto range = [&](ChannelType from, ChannelType to) {
        for (ChannelType t = from; t <= to; ++t)
            ifPresent(t);
    };
    range(25, 32);
    range(33, 40);
    range(41, 44);
    range(49, 52);
    range(45, 48);
    range(53, 56);
    range(62, 65);
    range(57, 61);
    range(503, 507);
    return rows;
}

int convertOlderRow(int oldRow, const QVector<QuantityRow>& rows, const AlertChannels& channels)
{
    static const ChannelType kOlderMenu[13] = {0, 1, 2, 5, 4, 14, 501, 9, 0, 23, 24, 12, 13};
    qint64 selector;
    if (oldRow == 8)
        selector = kDailyRain;
    else if (oldRow >= 1 && oldRow <= 12)
        selector = channels.firstChannelOfType(kOlderMenu[oldRow]);
    else
        return -1;
    if (selector == -1)
        return -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].selector == selector)
            return i;
    return -1;
}

int dataSelectorOf(qint64 selector, const AlertChannels& channels)
{
    ChannelType type;
    if (selector == kDailyRain)
        type = 10;
    else if (selector >= 0 && selector < channels.numberOfChannels())
        type = channels.channelType(selector);
    else if (selector == 500 || selector == 501)
        type = ChannelType(selector);
    else
        return -1;
    return ChannelInterface::convertFromChannelTypeToDataSel(type);
}

} // namespace QuantityMenu
