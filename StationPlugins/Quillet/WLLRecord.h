#pragma once
#include "StationDriver.h"

// The driver keeps its readings in the program's station record layout: the
// values decoded from the last answer of the device, and the values that passed
// the checks and that the channels report.
using WLLRecord = HWWeatherRecord;
using WLLSensorValue = FlaggedValue;

// A station record with every value 0 and every flag clear.
inline HWWeatherRecord emptyWeatherRecord()
{
    HWWeatherRecord r{};
    return r;
}
