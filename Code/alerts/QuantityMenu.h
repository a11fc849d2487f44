#pragma once
// The rows of a condition's quantity menu: what a stored `varmenu` row
// stands for with the station's channels as they are now.
#include <QString>
#include <QVector>

class AlertChannels;

struct QuantityRow
{
    qint64 selector;   // -1 conditions text, -100 today's rain, else a channel index (or 500/501)
    QString name;
};

namespace QuantityMenu {

constexpr qint64 kConditionsText = -1;
constexpr qint64 kDailyRain = -100;

QVector<QuantityRow> build(const AlertChannels& channels);
// A clause's row that no menu has: the clause counts as false.
constexpr int kNoRow = -1;

// The row that an older rules file's fixed menu row (1-12) now is; kNoRow
// when the station has no such quantity. Any other old row is returned as it
// is.
int convertOlderRow(int oldRow, const QVector<QuantityRow>& rows, const AlertChannels& channels);
// The DataSelector whose units a clause selector's values have; -1 for the
// conditions text and for a selector that is no channel of `channels`. The
// fallback rows "Heat Index" and "Cloud Base" (selector 501, 500, shown only
// without such a channel) take their ChannelType from the selector itself.
int dataSelectorOf(qint64 selector, const AlertChannels& channels);

} // namespace QuantityMenu
