#pragma once
#include "remote/uploads/UploadHost.h"

class SkyloomController;

// What the upload workers use of the controller: the station's samples, the
// store, the statistics service, and the controller's keeping of the states
// they report. The controller owns it and outlives the workers (they end in
// stopUploadWorkers, before it goes).
class UploadHostAdapter final : public UploadHost
{
public:
    explicit UploadHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    WeatherSample getImmediateSample() override;
    bool getHistoricalSample(WeatherSample* sample, const QDateTime& date) override;
    bool hasFirstSampleBeenTaken() override;
    bool isSamplingInProgress() override;
    bool getCommsFlag() override;
    void checkDataDirectory() override;
    void report(const UploadReport& report) override;
    bool isHistoricalDLInProgress() override;
    qint64 getWDHardwareCode() override;
    std::optional<double> get24HrRainInches() override;
    double pressureDelta3Unconverted() override;
    int64_t startIndexOfToday() override;
    StatsQueryReply handleQuery(const StatsQuery& query) override;

private:
    SkyloomController& m_controller;
};
