#pragma once
// The statistics entry point for the rest of the program: averages and totals
// between two sample indexes, day values, hour and day records in the user's
// units, the highest and lowest searches, the StatsQuery handler and its
// sentence, and the units labels and lock that report builders share.
//
// The query operations keep no state between calls and may run on any thread;
// they reach the hourly statistics cache through `cache()` (the current
// location-0 object, held for the length of one operation) and never hold
// the manager's lock.
#include "platform/DateFormat.h"
#include "store/StatsRecords.h"
#include "stats/StatsHost.h"
#include "stats/StatsReportText.h"

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DayTypeList;
class QPdfWriter;
class QPrinter;
class QTextDocument;
class SnowEditList;
class SkyloomDataManager;
class StatsManagerThread;

// Channel types and the station code the reports ask the station host about.
constexpr int kSolarChannelType = 23;
constexpr int kUVChannelType = 24;
// The station kind that reports a solar channel without a sensor.
constexpr qint64 kStationWithoutSolarCode = 1000;

struct StatsManagerContext
{
    SkyloomDataManager* store = nullptr;
    // The day types (none: every day-type count finds nothing).
    const DayTypeList* dayTypes = nullptr;
    // The snow list (none: no snow anywhere).
    const SnowEditList* snow = nullptr;
    // The cache, the synthetic channels, the station and the user log (none:
    // the defaults of StatsHost). Not owned; it outlives the manager.
    const StatsHost* host = nullptr;
};

class StatsManager
{
public:
    StatsManager();
    // Keeps the context, makes the date formatters, refreshes the units
    // labels and starts the record-check pacing at the current time.
    void init(StatsManagerContext context);
    const StatsManagerContext& context() const { return m_context; }
    const StatsHost& host() const { return m_context.host ? *m_context.host : StatsHost::none(); }
    // The report lock: every report build holds it from before it touches a
    // report field below until its text is complete. It is recursive (a
    // builder may call another that takes it again) and is never taken while
    // the statistics cache's or the store's lock is held.
    QRecursiveMutex& lock() { return m_lock; }

    // --- report state (read and written under lock())
    int64_t display_type = 0;
    // Set while a report PDF is being rendered: the body font is 9 points.
    bool doing_pdf = false;
    QString dailyRecordsAttachmentPath, monthlyRecordsAttachmentPath;
    // Pacing of the new-record check and of its annual mail (seconds since 1970).
    double lastTimeCheckedRecords = 0, last_record_email_time = 0;
    // Sums of the daily and monthly reports.
    double monthly_av_wind_direction = 0, daily_rain = 0, daily_windrun = 0, monthly_rain = 0, monthly_windrun = 0,
           monthly_snow = 0, average_monthly_snow = 0, snow_daily_hi = 0, snow_daily_low = 100000;
    // The year-over-year report and its year-by-month tables.
    static constexpr int kAverageYears = 50;
    double monthly_average[kAverageYears][12] = {};
    double year_total_for_average[kAverageYears] = {};
    bool done_first_year_offset = false;
    bool doing_NOAA = false;

    // Date formatters, made once in init and only read afterwards (safe on
    // any thread): the report header time in 24- and 12-hour form, and the
    // medium date of PDF titles, printed titles, record mails and the
    // records report. All use the calendar year.
    DateFormat date_time_24_formatter{QStringLiteral("HH:mm dd-MMM-yyyy")};
    DateFormat date_time_12_formatter{QStringLiteral("h:mm a dd-MMM-yyyy")};
    DateFormat date_formatter{QStringLiteral("d MMM yyyy")};
    // The header time of a report, by the setting timeUnitsMenu (1: 24 hours).
    QString reportHeaderTime(double secondsSince1970) const;
    // The body font of the report being built (9 points while doing_pdf).
    QFont reportFont() const { return StatsReportText::bodyFont(doing_pdf); }

    // The seven units labels of the report builders, refreshed from the
    // user's units.
    void refreshUnitsLabels();
    QString temp_units_string, dew_units_string, wind_units_string, wind_direction_string, pressure_units_string,
        precipitation_units_string, windrun_units_string;

    // --- query service
    // `fromOlderMinute`: the period's end hours count only from the minute
    // `older` on and up to `newer` (StatsQuery), not whole.
    void findAverageInDateRange(double* value, int location, int64_t selector, int64_t newer, int64_t older,
                                bool fromOlderMinute = false) const;
    double findAverageRaw(int64_t newer, int64_t older, int selector) const;
    void findTotalInDateRange(double* value, int location, int64_t code, int64_t newer, int64_t older,
                              bool fromOlderMinute = false) const;
    double MinimumDailyTemperatureForIndex(int64_t index) const;
    // The rain of the day that holds an index (with the rain edits, user
    // units); none when the day holds no reading of the rain counter and the
    // rain edits give it no rain, or is not cached.
    std::optional<double> precipitationDailyIfRead(int64_t index) const;
    bool getHourlyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    bool getDailyStatsUpToIndexConverted(int64_t index, DailyStatsRecord* stats) const;
    StatsQueryReply handleQuery(const StatsQuery& query) const;
    QString convertReplyToString(const StatsQueryReply& reply) const;

    // --- highest and lowest (value in user units; date invalid when none)
    void findHighestOrLowest(double* value, QDateTime* date, int location, int selector, bool highest) const;
    void findHighestOrLowestMinus3Hours(double* value, QDateTime* date, int location, int selector,
                                        bool highest) const;
    void findHighestOrLowestThisYear(double* value, QDateTime* date, int location, int selector, bool highest) const;
    void findHighestOrLowestThisYearMinus3Hours(double* value, QDateTime* date, int location, int selector,
                                                bool highest) const;
    void findHighestOrLowestInDateRange(double* value, int64_t* index, int location, int selector, bool highest,
                                        int64_t newer, int64_t older) const;
    void findHighestOrLowestInDateRange(double* value, int64_t* index, int location, int selector, bool highest,
                                        int64_t newer, int64_t older, double* time, bool fromOlderMinute = false) const;
    bool enoughDataToAnalyse(int location) const;
    bool enoughDataToAnalyseForRecords(int location) const;

    // --- monthly report helpers
    struct MonthlyExtremes
    {
        double hi_max, hi_min, lo_max, lo_min, hi_average, lo_average, average_average, average_hi, average_lo;
    };
    MonthlyExtremes min_max_array[StatsItem::kCount];
    int64_t monthly_days_count = 0;
    double monthly_norm_temperature[12] = {};
    double monthly_norm_rain[12] = {};
    void initMonthlyStats();
    // Feeds one period (a day, or an hour in the daily report) into an entry
    // of min_max_array: strict comparisons for the extremes, sums for the
    // averages. The caller keeps `selector` within 0-54.
    void processMonthlyHighLow(double high, double low, double average, int64_t selector);
    int64_t getMonthlyStartIndex() const;
    double getMonthlyAvTemperature(int month) const;
    double getMonthlyAvRain(int month) const;

    // --- report builders (each takes the report lock and appends to `target`)
    // Today hour by hour, from midnight to the current hour.
    void doDayString3(StatsReportText& target);
    QString hourOfDayStats3(int64_t hour, int64_t day, int64_t month, int64_t year, bool* valid,
                            StatsReportText::Numbers numbers);
    // The 28-day, 7-day, 24-hour and today comparison (location 0 only).
    void doStatsString(int64_t location, StatsReportText& target);
    // The month of `when` up to its day: temperatures, humidity and pressure;
    // then rain, snow, wind, solar radiation and UV.
    void doMonthString1(StatsReportText& target, const QDateTime& when);
    QString dayOfMonthStats1(int64_t day, int64_t month, int64_t year, bool* valid, StatsReportText::Numbers numbers);
    void doMonthString2(StatsReportText& target, const QDateTime& when);
    QString dayOfMonthStats2(int64_t day, int64_t month, int64_t year, bool* valid, StatsReportText::Numbers numbers);
    // This month up to today in one table of both parts' columns.
    void doMonthString3(StatsReportText& target);
    QString dayOfMonthStats3(int64_t day, int64_t month, int64_t year, bool* valid, StatsReportText::Numbers numbers);

    // --- new records (StatsRecordCheck.cpp)
    // Called for every new reading before it is stored; runs the check when
    // it is due. The readings themselves do not enter the result.
    void checkForNewRecord(double temperature, double dewpoint, double windchill, double pressure, double windspeed,
                           double precipitation, int location);
    void sendMonthlyRecordEmail(const QString& line);
    void sendRecordEmail(const QString& line);
    void sendAnnualRecordEmail(const QString& line);
    // The extreme of the current calendar month over every stored year (user
    // units; -10000 / 10000 and an invalid date when no year was examined).
    // The Minus3Hrs form leaves out the newest 180 minutes.
    void findHighestOrLowestMonthlyItemRecordForThisMonth(double* value, QDateTime* date, int selector,
                                                          bool highest) const;
    void findHighestOrLowestMonthlyItemRecordForThisMonthMinus3Hrs(double* value, QDateTime* date, int selector,
                                                                   bool highest) const;
    // The mean over the earlier years of a calendar month's average (item 1
    // temperature, 8 rain rate) or total (8 rain, 13 wind run, 50 sunshine
    // hours), and the same figure of the date's own month; -10000 when none.
    void findAverageMonthlyItemRecordForMonth(double* value, int item, const QDateTime& date) const;
    void findAverageMonthlyItemRecordForMonthForThisMonth(double* value, int item, const QDateTime& date) const;
    void findAverageMonthlyTotalItemRecordForMonth(double* value, int item, const QDateTime& date) const;
    void findAverageMonthlyTotalItemRecordForMonthForThisMonth(double* value, int item, const QDateTime& date) const;

    // --- records report and year-by-month tables (StatsReportRecords.cpp)
    // Appends the all-time extremes of the store.
    void showRecords(int location, StatsReportText& out);
    // One statistic (type 1 highest, 2 lowest, 3 average, 4 total) of one
    // item as a row per year and a column per month, with the annual column
    // and an average row; plain text with numbers in the given form.
    QString getRecordsString(int location, int item, int type, int day_type,
                             StatsReportText::Numbers numbers = StatsReportText::Numbers::C);

    // --- year over year (StatsReportYearOverYear.cpp)
    void doYearOverYearStatsString(StatsReportText& out, bool forNOAA);

    // --- month overview (StatsReportMonthOverview.cpp)
    void doMonthOverview(StatsReportText& out, const QDateTime& date);

    // --- the statistics window's reports and the web tags (StatsReportDispatch.cpp)
    // Display types: 0 records, 1 recent, 2 and 3 the monthly report's parts,
    // 4 the full monthly report, 5 year over year, 6 the daily report, 7 this
    // month's overview, 8 last month's; the window offers 0-7.
    static constexpr int64_t kLastWindowDisplayType = 7;
    static constexpr int64_t kLastDisplayType = 8;
    // The year-over-year report under its "Statistics as of" line.
    QString getStatsString();
    // Appends the "Statistics as of" line and the report of a display type.
    void getStatsString(StatsReportText& text, int64_t wanted_stats_type);
    // The report of a display type (0-8) without the "Statistics as of" line.
    QString getStatsForLocation(int64_t displayType);
    // The dispatcher: the location lines (types below 7), then the report
    // of the type, or the not-enough-data line.
    void doLocation(int location, StatsReportText& text, int64_t stats_type);

    // --- report PDFs (StatsReportPdf.cpp)
    // The nightly daily and monthly reports as PDF in the reports folder's
    // year and month subfolder; the path written, or "" when the folder could
    // not be made or the file not written (logged with the path and reason).
    QString saveDailyRecordAsPDF();
    QString saveMonthlyRecordAsPDF();
    // The last PDF written, "" when none or when the latest write failed.
    QString getDailyRecordsAttachmentPath();
    QString getMonthlyRecordsAttachmentPath();
    // The report texts of the PDFs and printouts: the title, then the daily
    // report (today) or both parts of the monthly report (the month of
    // `when`), in the 9-point PDF font when `pdf` is set.
    void dailyReportDocument(QTextDocument& document, bool pdf);
    void monthlyReportDocument(QTextDocument& document, const QDateTime& when, bool pdf);
    // Those reports as the nightly PDFs hold them, rendered onto `writer`
    // (false when they cannot be); `document` keeps the page's layout while
    // the writer lives.
    bool dailyReportPdf(QPdfWriter& writer, QTextDocument& document, const QDateTime& now);
    bool monthlyReportPdf(QPdfWriter& writer, QTextDocument& document, const QDateTime& now);
    // The folder of a report of `when` and the file names, with dates in
    // fixed patterns so no date format can put a separator into the path.
    QString reportFolderFor(const QDateTime& when) const;
    static QString dailyReportFileName(const QDateTime& when);
    static QString monthlyReportFileName(const QDateTime& when);

    // --- printing (StatsPrinting.cpp): one job each, on `printer`
    // Today's daily report, and both parts of the monthly report of the
    // month of `date`, in the report font of statsFontSize.
    bool printDailyReport(QPrinter& printer);
    bool printMonthlyReport(QPrinter& printer, const QDateTime& date);

private:
    // Report helpers (called under the report lock).
    MonthlyExtremes shownEntry(int item) const;
    double shownTotal(double sum, int entry) const;
    void averageMonthlyStats();
    int64_t indexOfLocal(int64_t year, int64_t month, int64_t day, int hour, int minute, int second) const;
    bool dayRecordAt(int64_t day, int64_t month, int64_t year, DailyStatsRecord* r, int64_t* index) const;
    void startMonthReport(StatsReportText& target, const char* headingKey);
    QString temperatureCells(const DailyStatsRecord& r, int64_t day, bool* valid, StatsReportText::Numbers n);
    QString rainAndWindCells(const DailyStatsRecord& r, int64_t index, StatsReportText::Numbers n);
    void appendPart1Summary(StatsReportText& target, int row, bool inHg);
    void appendPart2Summary(StatsReportText& target, int row, bool inches, bool withLabel);
    // Direction cells shown in the report being built.
    int64_t m_directionsShown = 0;
    // --- new records
    struct MonthRange
    {
        int64_t start = 0, end = 0;  // sample indexes; start is the older
    };
    MonthRange sameMonthRange(const StatsManagerThread& cache, int year, int month) const;
    void sameMonthExtreme(double* value, QDateTime* date, int selector, bool highest, bool minus3Hrs) const;
    double sameMonthFigure(int item, const QDateTime& date, bool total, bool earlierYears) const;
    bool enoughDataForRecordCheck(const StatsManagerThread& cache);
    bool m_enoughForRecords = false;

    // Visits the local days from the newer index's day back, one index per day
    // (at the newer index's time of day), while that index lies before `older`;
    // never beyond the cached span.
    template <typename F>
    void forEachDay(const StatsManagerThread& cache, int64_t newer, int64_t older, F&& visit) const;
    int64_t startOfYearIndex() const;
    int64_t dayTypeCount(const StatsManagerThread& cache, int n, int64_t newer, int64_t older) const;

    StatsManagerContext m_context;
    QRecursiveMutex m_lock;
};
