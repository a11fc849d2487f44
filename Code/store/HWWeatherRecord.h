#pragma once
// The station record (HWWeatherRecord, shared with the driver plug-ins).
#include "StationDriver.h"

#include <cstring>

// An all-zero station record (every flag false, empty conditions text).
inline HWWeatherRecord emptyHWWeatherRecord()
{
    HWWeatherRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}
