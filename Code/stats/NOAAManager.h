#pragma once
// The climate reports: NOAA-style monthly and annual summaries as fixed-pitch
// text, their plain-text files in the climate reports folder (rewritten as
// samples arrive, or all at once), the report texts of the web tags and the
// state the climate report window shows.
//
// Every report is built inside getStatsString(), which holds the manager's
// recursive lock for the whole build: the running figures below are shared
// by the monthly and annual builders and are touched only under that lock.
// Builds run on the climate report worker, the save-all thread and the
// threads that expand web tags; the main thread only asks for them.
//
// Every figure comes from the statistics engine's hour and day records and
// its queries, in the user's units. A figure that has no data is written as
// the report's empty cell, never as a "no value" marker.
#include "platform/DateFormat.h"
#include "stats/StatsReportText.h"

#include <QDateTime>
#include <QMetaObject>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct DailyStatsRecord;
class NOAAWindow;
class SkyloomDataManager;
class StatsManager;
class StatsManagerThread;

// What the climate reports ask of the program. The defaults answer as a
// program without that part: no log, never ready, no worker to ask.
class NOAAHost
{
public:
    virtual ~NOAAHost() = default;
    // An entry in the user log; must not block (called on any thread).
    virtual void userLog(const QString&) {}
    // Whether the first sample since start has been processed.
    virtual bool ready() const { return false; }
    // Port messages to the worker: report type 1-3, and the two file saves
    // (kNOAASaveMonthly, kNOAASaveAnnual).
    virtual void requestString(int) {}
    virtual void requestProcessing(int) {}
};

struct NOAAContext
{
    SkyloomDataManager* store = nullptr;
    // The statistics manager: day and hour records, queries and the monthly
    // norms of the year-over-year report.
    StatsManager* stats = nullptr;
    // The log and the worker (none: the defaults of NOAAHost). Not owned; it
    // outlives the manager.
    NOAAHost* host = nullptr;
};

class NOAAManager
{
public:
    NOAAManager();
    ~NOAAManager();

    // Keeps the context, takes the oldest stored date and shows the current
    // month and year.
    void initialise(NOAAContext context);
    const NOAAContext& context() const { return m_context; }
    NOAAHost& host() const;
    QRecursiveMutex& lock() { return m_lock; }

    // --- reports
    // Appends report `type` for `date` under the lock: 1 this month so far,
    // 2 this year so far, 3 what the window shows, 4 the previous month,
    // 5 the previous year.
    void getStatsString(StatsReportText& text, int type, const QDateTime& date);
    void doLocation(int location, StatsReportText& text, int type, const QDateTime& date);
    // The report of `type` for the current time as plain text.
    QString reportText(int type);
    // The report texts of the web tags "STNOAAMO$", "STNOAAYR$", "STNOAAPRMO$"
    // and "STNOAAPRYR$" (for the current time); empty for any other tag.
    QString tagText(const QString& tag);
    QString STNOAAMO() { return reportText(1); }
    QString STNOAAYR() { return reportText(2); }
    QString STNOAAPRMO() { return reportText(4); }
    QString STNOAAPRYR() { return reportText(5); }

    // Monthly report: the month of `when`, days 1 to its day.
    void doMonthString1(StatsReportText& text, const QDateTime& when);
    QString dayOfMonthStats1(int64_t day, int64_t month, int64_t year, bool* valid);
    QString temperatureCells(int64_t day, int64_t month, int64_t year, const DailyStatsRecord& r);
    void appendRainAndWind(QString& line, int64_t day, int64_t month, int64_t year);
    void doHeaderString(StatsReportText& text, const QDateTime& wanted, bool do_month);
    QString getLatLongString() const;
    void initMonthlyStats();

    // Annual report: the year of `when`, months 1 to its month, in three parts.
    void doAnnualGeneralString1(StatsReportText& text, const QDateTime& when);
    void doAnnualRainString1(StatsReportText& text, const QDateTime& when);
    void doAnnualWindString1(StatsReportText& text, const QDateTime& when);
    QString monthOfYearStats1(int64_t month, int64_t year, bool* valid);
    QString monthOfYearStats1rain(int64_t month, int64_t year, bool* valid);
    QString monthOfYearStats1wind(int64_t month, int64_t year, bool* valid);
    void getHourlyHiLoAv(int64_t hour, int64_t day, int64_t month, int64_t year, bool* valid, double* high,
                         double* low, double* av, int selector);
    void initAnnualStats();
    // The user's units changed: the monthly norms are computed again before
    // the next annual report.
    void unitsChanged();

    // A threshold (degrees C) in the user's units, rounded to the places the
    // report shows it with; day counts compare with this value.
    static double shownThreshold(double thresholdC, int decimals);

    // --- files
    enum class SaveResult { Written, Empty, Failed };
    // The folder of the report files (setting SkyloomNOAAReportsPath).
    static QString reportsFolder();
    // File names for a month (locale's abbreviation) and year; any character
    // that could change the path is replaced.
    static QString monthlyFileName(const QString& month, const QString& year);
    static QString annualFileName(const QString& year);
    QString monthlyPath(const QDateTime& date) const;
    QString annualPath(const QDateTime& date) const;
    SaveResult saveMonthlyAsTextFile();
    SaveResult saveAnnualAsTextFile();
    // `skipEmpty`: a report without any data is not written.
    SaveResult saveMonthlyAsTextFileAtDate(const QDateTime& date, bool skipEmpty = false);
    SaveResult saveAnnualAsTextFileAtDate(const QDateTime& date, bool skipEmpty = false);
    // Writes `text` as the monthly (or annual) file of `date`'s month (year),
    // atomically, into the year folder made with its parents. Failures are
    // logged with their path.
    SaveResult writeReportFile(const QDateTime& date, bool annual, const QString& text);
    // Every month and year from now back to the oldest stored sample; months
    // without data are skipped. `progress` (done, total) is called on this
    // thread after each month. Returns the seconds taken.
    double saveAll(const std::function<void(int, int)>& progress = {});

    // --- after samples (main thread)
    void doStatsOnUpdate();
    void triggerSaveToDisk();
    // The window that shows the reports (none when it is closed): it rebuilds
    // the shown report after samples and takes in a new month. The window
    // sets and clears itself.
    void setWindow(NOAAWindow* window) { m_window = window; }

    // --- window state (written on the main thread under the lock)
    int64_t display_type = 1;
    int64_t displaying_month = 1, displaying_year = 2000;
    bool sample_update = false;
    int64_t old_hour = 0;
    std::atomic<bool> doing_pdf{false};
    QDateTime oldest_date;
    // The date that report type 3 is built for.
    QDateTime displayedReportDate() const;

    // --- running figures of the report being built (under the lock)
    int64_t monthly_days_count = 0;
    int64_t monthly_temperature_days = 0;
    double monthly_averageT = 0, monthly_maxT = -10000, monthly_minT = 10000;
    int64_t monthly_maxT_day = 0, monthly_minT_day = 0;
    double monthly_heat_deg_days_total = 0, monthly_cool_deg_days_total = 0, monthly_rain_total = 0;
    double monthly_average_windpseed = 0, monthly_max_windspeed = 0, monthly_average_wind_direction = 0;
    int64_t monthly_max_windspeed_day = 0;
    int64_t days_greater_than_90 = 0, days_less_than_0 = 0, days_min_less_than_0 = 0, days_min_less_than_F0 = 0;
    double max_rain = 0;
    int64_t max_rain_day = 0;
    int64_t monthly_rain_days = 0;  // days with a rain figure
    int64_t monthly_wind_days = 0;  // days with a wind speed average
    int64_t rain_limit_1 = 0, rain_limit_10 = 0, rain_limit_100 = 0;

    double annual_monthly_average_high = 0, annual_monthly_average_low = 0, annual_monthly_average_average = 0;
    double annual_monthly_departure = 0, annual_monthly_HDDs = 0, annual_monthly_CDDs = 0;
    double annual_monthly_high_temp = -10000, annual_monthly_low_temp = 10000;
    int64_t annual_monthly_high_temp_month = 0, annual_monthly_low_temp_month = 0;
    int64_t annual_days_greater_than_90 = 0, annual_days_less_than_0 = 0, annual_days_min_less_than_0 = 0,
            annual_days_min_less_than_F0 = 0;
    double annual_hourly_average_high_temp = 0, annual_hourly_average_low_temp = 0,
           annual_hourly_average_average_temp = 0;
    double annual_daily_average_high_temp = 0, annual_daily_average_low_temp = 0,
           annual_daily_average_average_temp = 0;
    double annual_rain_total = 0, annual_rain_departure = 0, annual_rain_max = 0;
    int64_t annual_rain_max_month = 0;
    int64_t annual_days_greater_than_01 = 0, annual_days_greater_than_1 = 0, annual_days_greater_than_10 = 0;
    double annual_average_windspeed = 0, annual_high_windspeed = 0, annual_average_wind_direction = 0;
    int64_t annual_high_windspeed_month = 0;
    bool havent_run_annual_stats = true;

    DateFormat twenty_four_formatter{QStringLiteral("HH:mm")};
    DateFormat month_formatter{QStringLiteral("MMM")};

private:
    struct MonthSpan
    {
        int64_t start = 0, end = 0;  // sample indexes of day 1 00:05 and the last day 23:55
        int64_t days = 0;
        bool available = false;
    };
    MonthSpan monthAvailability(int64_t month, int64_t year);
    int64_t indexOfLocal(int64_t year, int64_t month, int64_t day, int hour, int minute, int second) const;
    QString rowStart(int64_t month, int64_t year) const;
    QString timeOfDay(int64_t year, int64_t month, int64_t day, int minuteOfDay) const;
    bool fahrenheit() const;
    bool inches() const;
    void refreshNorms();
    QFont reportFont() const { return StatsReportText::bodyFont(doing_pdf.load()); }
    void log(const QString& text) const;
    QDateTime oldestStoredDate() const;
    int64_t oldestIndex() const;

    // One hour's record in user units, kept while a build asks for several
    // items of the same hour.
    struct HourMemo
    {
        int64_t key = -1;
        bool inPast = false;
        float max[5] = {}, min[5] = {}, av[5] = {};
    };
    HourMemo m_hour;
    // The index of a day's 00:00:01 while its hours are read; the hours of a
    // day without a change of clock lie 60 indexes apart.
    struct DayBase
    {
        int64_t key = -1;
        int64_t index = 0;
        int64_t midnight = 0;  // seconds since 1970 of 00:00:01
        bool even = false;
    };
    DayBase m_day;
    int64_t hourIndex(int64_t year, int64_t month, int64_t day, int hour);
    // The statistics cache held for one build.
    std::shared_ptr<const StatsManagerThread> m_cache;
    std::shared_ptr<const StatsManagerThread> statsCache() const;
    NOAAWindow* m_window = nullptr;
    uint64_t m_normsUnits = 0;

    NOAAContext m_context;
    QRecursiveMutex m_lock;
    // The thresholds in degrees C (NOAAHighTemperatureF, NOAALowTemperatureF),
    // kept from the settings: builds run on several threads, so the link
    // refreshes them on the writer's.
    std::atomic<double> m_highThreshold{0}, m_lowThreshold{0};
    QMetaObject::Connection m_settingsLink;
};
