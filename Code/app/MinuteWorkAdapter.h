#pragma once
// The sampling cycle's and the minute's work of the program's parts, as the
// controller runs it.

#include "app/MinuteWork.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Each step is defined
// in the controller's file of the part that does it. Tests derive from it to
// stand in for one step while the others stay real.
class MinuteWorkAdapter : public MinuteWork
{
public:
    explicit MinuteWorkAdapter(SkyloomController& controller) : m_c(controller) {}

    void displayManual() override;
    void getWebVideoFrame() override;
    void lookupProgress(bool running) override;
    void setStatusBarText(const QString& text, qint64 seconds) override;
    void checkForNewRecord(double temperature, double dewpoint, double windchill, double pressure, double windspeed,
                           double precipitation, int location) override;  // in StatsService.cpp
    void updateStatsCache() override;
    void speak_weather(int location) override;
    void updateCurrentMinMax(const MinMaxRecord& today) override;
    void manageScheduledExport() override;
    void forceDataEditorRedraw() override;
    void weatherSync() override;
    void updateDailyHiLows() override;
    void generateNewFact() override;
    void saveDailyRecordAsPDF() override;
    void saveMonthlyRecordAsPDF() override;
    void reinitStats(int location) override;
    void lockOutForSomeTime() override;
    void processNightTime() override;
    // After the monthly clearing of a rain offset the preferences show the
    // stored values again: an edit of another field of their group writes
    // the whole group, and would bring a cleared offset back.
    void setupMiscOptions2() override;  // in SkyloomControllerPrefs.cpp
    void updateCurrentWeather(const WeatherSample& sample, const StationLinkCounters& link) override;

protected:
    SkyloomController& m_c;
};
