/*
 * Passes the store's archive calls straight to the driver host and adds no checks of its own.
 * Locking, pausing of polling and correction of records happen in the host, which is held by
 * reference and has to outlive this object.
 */
#include "station/StationPlugInArchive.h"

#include "station/StationPlugInManager.h"

qint64 StationPlugInArchive::getLoggerTimeInMinutes() { return m_host.getLoggerTimeInMinutes(); }

bool StationPlugInArchive::keepsArchive()
{
    return m_host.keepsArchive();
}

bool StationPlugInArchive::downloadHistoricalFromHW(const QDateTime& date)
{
    return m_host.downloadHistoricalFromHW(date);
}

bool StationPlugInArchive::getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record)
{
    return m_host.getHistoricalFromHW(date, record);
}

bool StationPlugInArchive::getOldestHistoricalFromHW(HistoricalRecord* record)
{
    return m_host.getOldestHistoricalFromHW(record);
}

qint64 StationPlugInArchive::findChannelOfType(ChannelType type) { return m_host.findChannelOfType(type); }

double StationPlugInArchive::getCalibrationOffset(qint64 channel) { return m_host.getCalibrationOffset(channel); }
