#pragma once
// The values that other parts of the program answer for the controller's
// services: the webcam's state, the weather fact, the statistics, the rain
// and snow edits, the journal and the report attachments.

#include <QDateTime>
#include <QString>

#include <cstdint>


// Each default body is the answer while no part gives one: false, no fact,
// the value unedited, no date, "disabled" for the webcam, no query answer.
class ControllerAnswers
{
public:
    virtual ~ControllerAnswers() = default;

    virtual bool nightTime() { return false; }  // the webcam's night flag
    virtual bool nightTimeForVideo() { return false; }  // too dark for the camera
    virtual int getWebCamStatus() { return 1; }  // 0 failed, 1 disabled, 2 running; any thread
    virtual QString currentWeatherFact() { return {}; }
    virtual double updateRainWithEdits(double rainMM, const QDateTime& /*start*/, const QDateTime& /*end*/)
    {
        return rainMM;
    }
    virtual double updateSnowWithEdits(double snow, const QDateTime& /*start*/, const QDateTime& /*end*/)
    {
        return snow;
    }
    // The last day with rain (invalid when none) and its rain in user units.
    virtual QDateTime findLastRainDate(double* /*amount*/) { return {}; }
    // Today's maximum (1), minimum (2) or average (3) of an item of the daily
    // statistics, in user units; false when there is none yet.
    virtual bool todayStatistic(int /*statsItem*/, int /*dataSource*/, double* /*value*/) { return false; }
    // The statistics of the hour holding a sample index: its highest wind
    // speed and average direction in user units; false when none.
    virtual bool hourlyWindStats(int64_t /*index*/, double& /*maxWindspeed*/, double& /*averageDirection*/)
    {
        return false;
    }
    // The maximum of one item of the daily statistics of the day holding a
    // sample index, in user units; false when none.
    virtual bool getDailyStatsAtIndexConverted(int64_t /*index*/, int /*item*/, double* /*maximum*/) { return false; }
    // The journal's HTML of every entry of a location ("" when none); any thread.
    virtual QString generateJournalHTML(int /*location*/) { return {}; }
    // Whether the webcam window is shown (any thread).
    virtual bool getWebCamVisible() { return false; }
    // The latest daily and monthly report PDFs, for the daily mails ("" when none).
    virtual QString dailyRecordsAttachmentPath() { return {}; }
    virtual QString monthlyRecordsAttachmentPath() { return {}; }
};
