#pragma once
// The quantities a channel menu offers (an alert condition's quantity, a
// synthetic channel's inputs), in menu order: one row per channel type,
// standing for the station's first channel of that type. Heat index, rain
// per day and cloud base have a row of their own when the station has no
// such channel (the program derives them).
#include "StationDriver.h"

#include <QString>
#include <QVector>

struct QuantityChoice
{
    ChannelType type;
    qint64 channel;    // the first channel of the type; -1 when there is none
    QString fallback;  // without a channel: the derived quantity's name, else empty
};

namespace QuantityChoices {

// The rows for a station whose channel i has the type `channelTypes[i]`;
// the synthetic channels 1 to 5 come last, but for `leftOutSynthetic`
// (0 to 4; -1 none).
QVector<QuantityChoice> rows(const QVector<ChannelType>& channelTypes, int leftOutSynthetic = -1);

} // namespace QuantityChoices
