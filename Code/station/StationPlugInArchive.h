#pragma once
// The driver host as the store's station archive: gap filling reads the
// station's logger through it. The controller makes one beside the host and
// hands it to the store (setStationArchive).
#include "store/StationArchive.h"

class StationPlugInManager;

class StationPlugInArchive : public StationArchive
{
public:
    explicit StationPlugInArchive(StationPlugInManager& host) : m_host(host) {}

    qint64 getLoggerTimeInMinutes() override;
    bool keepsArchive() override;
    bool downloadHistoricalFromHW(const QDateTime& date) override;
    bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) override;
    bool getOldestHistoricalFromHW(HistoricalRecord* record) override;
    qint64 findChannelOfType(ChannelType type) override;
    double getCalibrationOffset(qint64 channel) override;

private:
    StationPlugInManager& m_host;
};
