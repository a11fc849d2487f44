#pragma once
// The values the program's parts answer for the controller's services.

#include "app/ControllerAnswers.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Each answer is defined
// in the controller's file of the part that gives it (the statistics' in
// StatsService.cpp). Tests derive from it to stand in for one answer.
class ControllerAnswersAdapter : public ControllerAnswers
{
public:
    explicit ControllerAnswersAdapter(SkyloomController& controller) : m_c(controller) {}

    bool nightTime() override;
    bool nightTimeForVideo() override;
    int getWebCamStatus() override;
    QString currentWeatherFact() override;
    double updateRainWithEdits(double rainMM, const QDateTime& start, const QDateTime& end) override;
    double updateSnowWithEdits(double snow, const QDateTime& start, const QDateTime& end) override;
    QDateTime findLastRainDate(double* amount) override;
    bool todayStatistic(int statsItem, int dataSource, double* value) override;
    bool hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) override;
    bool getDailyStatsAtIndexConverted(int64_t index, int item, double* maximum) override;
    QString generateJournalHTML(int location) override;
    bool getWebCamVisible() override;
    QString dailyRecordsAttachmentPath() override;
    QString monthlyRecordsAttachmentPath() override;

protected:
    SkyloomController& m_c;
};
