#pragma once
// The controller as the store's host and value source: it shows the store's
// problems and ends the program where they call for it, pauses the station's
// polling around the store's writes, keeps the windows drawing through a long
// rebuild before boot, and answers the synthetic channels, statistics and
// live wind the store cannot see. The controller owns it; it outlives the
// store it is given to.
#include "store/StoreHost.h"

#include <QStringList>

class SkyloomController;

// What the user is shown for a store problem: the alert, the button that
// lets the store go on (-1: none) and whether any other answer ends the
// program.
struct StoreProblemAlert
{
    QString title;
    QString message;
    QStringList buttons;
    int goOnButton = -1;
    bool quits = true;
};
StoreProblemAlert storeProblemAlert(const StoreProblem& problem);

class StoreHostAdapter final : public StoreHost, public StoreValueSource
{
public:
    explicit StoreHostAdapter(SkyloomController& controller) : m_c(controller) {}

    void userLog(const QString& text) override;
    StoreAnswer problem(const StoreProblem& problem) override;
    bool updateQuestionPut() override;
    void cacheRebuildStarting() override;
    void stillWorking() override;
    void firstSampleStored() override;
    void monthFileCreated(int location) override;
    void pausePolling() override;
    void resumePolling() override;
    void archiveAnswered() override;
    void archiveReadDone() override;

    qint64 stationTypeCode() override;
    double rainWithEdits(double rainMM, int64_t olderIndex, int64_t newerIndex) override;
    bool dailyStatMaximum(int64_t index, int item, double* maximum) override;
    bool hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) override;
    double synthValidFrom(int n) override;
    int synthUnitsType(int n) override;
    double synthValueConverted(int n) override;
    std::optional<double> averageWindDirection() override;
    bool liveWind(double& speedKmh, double& bearing) override;
    QString currentConditions() override;
    double pressureDelta3Unconverted() override;
    WeatherSample newestSample() override;

private:
    SkyloomController& m_c;
};
