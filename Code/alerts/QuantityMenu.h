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
// The row that an older rules file's fixed menu row (1-12) now is; -1 when
// the quantity has no row (or the old row is not one of those).
int convertOlderRow(int oldRow, const QVector<QuantityRow>& rows, const AlertChannels& channels);

} // namespace QuantityMenu
