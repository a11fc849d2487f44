#include "alerts/QuantityMenu.h"

#include "alerts/AlertLiveData.h"
#include "station/ChannelInterface.h"
#include "platform/QuantityChoices.h"
#include "platform/Strings.h"

namespace QuantityMenu {

QVector<QuantityRow> build(const AlertChannels& ch)
{
    QVector<QuantityRow> rows;
    rows.append({kConditionsText, Strings::get(QStringLiteral("Current Conditions"))});
    QVector<ChannelType> types;
    for (qint64 i = 0; i < ch.numberOfChannels(); ++i)
        types.append(ch.channelType(i));
    for (const QuantityChoice& q : QuantityChoices::rows(types)) {
        if (q.channel >= 0)
            rows.append({q.channel, ch.channelName(q.channel)});
        else if (!q.fallback.isEmpty())
            rows.append({q.type == kChannelDailyRain ? kDailyRain : qint64(q.type), q.fallback});
        else if (q.type == 1 || q.type == 2 || q.type == 3 || q.type == 4 || q.type == 9)
            // Named by the channel interface even when the station has no
            // such channel; the row then stands for the conditions text.
            rows.append({q.channel, ch.channelName(q.channel)});
    }
    return rows;
}

int convertOlderRow(int oldRow, const QVector<QuantityRow>& rows, const AlertChannels& channels)
{
    static const ChannelType kOlderMenu[13] = {0, 1, 2, 5, 4, 14, 501, 9, kChannelDailyRain, 23, 24, 12, 13};
    if (oldRow < 1 || oldRow > 12)
        return oldRow;
    // The station's first channel of the quantity; without one, the heat
    // index and today's rain have the rows of the program's own figures.
    qint64 selector = channels.firstChannelOfType(kOlderMenu[oldRow]);
    if (selector == -1 && oldRow == 6)
        selector = kChannelHeatIndex;
    if (selector == -1 && oldRow == 8)
        selector = kDailyRain;
    if (selector == -1)
        return kNoRow;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].selector == selector)
            return i;
    return kNoRow;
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
