#pragma once
// The work of the sampling cycle and of each minute that the controller
// starts but other parts of the program carry out.

#include <QString>

struct MinMaxRecord;
struct StationLinkCounters;
struct WeatherSample;

// Each default body is what happens while no part does that work: nothing.
// Main thread, unless noted.
class MinuteWork
{
public:
    virtual ~MinuteWork() = default;

    virtual void displayManual() {}
    virtual void getWebVideoFrame() {}
    virtual void lookupProgress(bool /*running*/) {}  // the control panel's progress indicator
    virtual void setStatusBarText(const QString& /*text*/, qint64 /*seconds*/) {}
    virtual void checkForNewRecord(double /*temperature*/, double /*dewpoint*/, double /*windchill*/,
                                   double /*pressure*/, double /*windspeed*/, double /*precipitation*/,
                                   int /*location*/)
    {}
    virtual void updateStatsCache() {}  // re-read the month's hourly statistics
    virtual void speak_weather(int /*location*/) {}
    // The data-sharing server takes today's minima and maxima (metric).
    virtual void updateCurrentMinMax(const MinMaxRecord& /*today*/) {}
    virtual void manageScheduledExport() {}
    virtual void forceDataEditorRedraw() {}
    virtual void weatherSync() {}
    virtual void updateDailyHiLows() {}
    virtual void generateNewFact() {}
    virtual void saveDailyRecordAsPDF() {}
    virtual void saveMonthlyRecordAsPDF() {}
    virtual void reinitStats(int /*location*/) {}
    virtual void lockOutForSomeTime() {}  // the alerts thread
    virtual void setupMiscOptions2() {}  // the preferences' offsets controls
    // The webcam's night-time check, the first step of each minute's work.
    virtual void processNightTime() {}
    // Polling thread, after every fresh rebuild: the data-sharing server and
    // both current-conditions panels take its sample and link counters.
    virtual void updateCurrentWeather(const WeatherSample& /*sample*/, const StationLinkCounters& /*link*/) {}
};
