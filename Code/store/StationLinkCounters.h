#pragma once
#include <QtGlobal>

// The driver's counts of its exchanges with the station, as the station
// record carries them.
struct StationLinkCounters
{
    quint64 good = 0;         // good exchanges
    quint64 bad = 0;          // failed exchanges
    quint64 implausible = 0;  // readings the driver rejected
};
