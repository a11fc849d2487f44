#pragma once
// The driver host as the store's station archive: gap filling reads the
// station's logger through it, and the host's polling and type code reach the
// store's hooks through bindHooks. The controller makes one beside the host
// and hands it to the store (setStationArchive).
#include "store/StationArchive.h"

struct StoreHooks;
class StationPlugInManager;

class StationPlugInArchive : public StationArchive
{
public:
    explicit StationPlugInArchive(StationPlugInManager& host) : m_host(host) {}

    qint64 getLoggerTimeInMinutes() override;
    bool downloadHistoricalFromHW(const QDateTime& date) override;
    bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) override;
    bool getOldestHistoricalFromHW(HistoricalRecord* record) override;
    qint64 findChannelOfType(ChannelType type) override;
    double getCalibrationOffset(qint64 channel) override;

    // Fills the store's hooks that the host answers: pausing and resuming
    // station polling, the station type code and closing the archive
    // progress window.
    void bindHooks(StoreHooks& hooks);

private:
    StationPlugInManager& m_host;
};
