#pragma once
// The station's own logger, as the store's gap filling reads it. The driver
// host answers these (see core/StationPlugInArchive.h); tests give a fake.
#include "StationDriver.h"

#include <QDateTime>

class StationArchive
{
public:
    virtual ~StationArchive() = default;

    // The archive interval in minutes (10 when the driver has none).
    virtual qint64 getLoggerTimeInMinutes() = 0;
    // False for a station that keeps no archive (its driver gives no archive
    // interval): gap filling then neither asks it for records nor waits for it.
    virtual bool keepsArchive() { return true; }
    // Lets the driver prepare its archive from the oldest missing minute.
    virtual bool downloadHistoricalFromHW(const QDateTime& date) = 0;
    // The archive record of a date, calibrated; false when the driver has none.
    virtual bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) = 0;
    // The oldest archive record, not calibrated.
    virtual bool getOldestHistoricalFromHW(HistoricalRecord* record) = 0;
    // The first driver channel of a type (-1 when none) and its calibration offset.
    virtual qint64 findChannelOfType(ChannelType type) = 0;
    virtual double getCalibrationOffset(qint64 channel) = 0;
    // The pause between two failed probes of the archive (the calling thread sleeps).
    virtual void waitBeforeRetry(double seconds);
};
