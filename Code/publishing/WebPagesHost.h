#pragma once
// What the custom web pages need from the rest of the program: the station's
// state, the sample store's texts, the statistics reports, the pictures and
// the upload queue. The controller fills it in; an empty entry means "not
// available" (its tag stays in the page, or the step is skipped).
//
// Unless noted, entries are called on the page thread and must be safe there.
// The picture entries marked "main thread" are called only on the main thread:
// the page thread hops there with a time limit.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "publishing/QueryPeriods.h"
#include "store/StatsRecords.h"

class StatQueryService;

struct WebPagesHost
{
    // ---- The controller's state.
    std::function<bool()> haveStation;             // get_have_hw_wx: a station connected at start
    std::function<bool()> isReady;                 // IsSkyloomReady: the first sample was processed
    std::function<bool()> historicalDownloadInProgress;
    std::function<bool()> nightTimeForVideo;       // the webcam is off for the night
    std::function<int()> webCamStatus;             // 0 not found, 1 disabled, 2 running
    std::function<bool()> showSolarGauge;          // the solar and UV dials are shown
    std::function<bool()> commsFresh;              // the station's data is fresh (getCommsFlag)
    std::function<bool()> commsStale;              // the communications-failure window shows

    // ---- The sample store (one query each).
    std::function<void()> generateWebKeyData;
    std::function<QString(int position)> getDataAsString;  // key texts 0-10
    std::function<QString()> getBarometericTrendString;
    std::function<QString()> getDomWindDirectionToday16ShortString;
    std::function<int()> BearingRangeFrom10;
    std::function<int()> BearingRangeTo10;
    std::function<int()> getDomWindDirectionTodayDegrees;
    std::function<QString()> getWindDirection16ShortString;
    std::function<QString()> getCurrentWindDirectionAsStringInDegrees;
    std::function<QString(int sectors)> getWindRoseData;
    std::function<int(int selector)> get_units;
    std::function<double(double value, int selector)> convert;  // metric to the user's units

    // ---- Live values and texts of the controller and the station.
    // A derived value of the station's newest sample by DataSelector
    // (apparent temperatures, humidex), metric; none when the sample lacks it.
    std::function<std::optional<double>(int selector)> liveDerivedValue;
    std::function<double()> getCurrentPotentialSolar;
    std::function<QString()> getCurrentForecast;       // empty: none
    std::function<QString()> getCurrentShortForecast;  // empty: none
    std::function<QString()> currentWeatherFact;
    std::function<QString()> getUptimeString;
    std::function<double()> rainStormValue;             // user's rain units
    std::function<QDateTime()> rainStormStartDate;      // invalid: none
    std::function<QString()> lastRainDateStringISO;
    std::function<QString()> lastRainDateString;
    // Today's and tomorrow's sun texts in this order: sunrise local, sunset
    // local, sunrise UTC, sunset UTC, day length; then the same for tomorrow.
    std::function<std::array<QString, 10>()> sunTexts;
    double version = 0;  // the program's version number
    int build = 0;       // its build number

    // ---- Reports (built on the page thread; the builders serialise themselves).
    // Display type 0-8 of the statistics window; -1 the year-over-year report
    // with its date header. Empty: no report.
    std::function<QString(int displayType)> statsReport;
    // Climate report type 1, 2, 4 or 5 for a date. Empty: no report.
    std::function<QString(int type, const QDateTime& date)> noaaReport;
    // The journal's HTML of every entry of a location. Empty: none.
    std::function<QString(int location)> journalHTML;

    // ---- Statistics queries and period tags (any thread).
    std::shared_ptr<const StatQueryService> queries;  // the STAT$ answers; none: the tags stay
    PeriodStore periods;
    std::function<std::optional<StatsQueryReply>(const StatsQuery& query)> handleQuery;  // none: no service
    std::function<QString(int sectors, int64_t older, int64_t newer)> getWindRoseDataFromTo;
    std::function<int(int64_t older, int64_t newer)> getDomWindDirectionDegrees;
    // The journal's HTML of its first `count` entries; none: no journal.
    std::function<std::optional<QString>(int location, int count)> journalHTMLCount;

    // ---- Pictures (main thread).
    // Writes the current-conditions pictures into `folder` (ending in "/").
    std::function<void(const QString& folder)> dumpGauges;
    // JPEG of a built-in history graph (DataSelector, location 0-2); empty: none.
    std::function<QByteArray(int selector, int location)> webGraphViewDraw;
    // JPEG of the custom graph / PNG of the custom gauge whose web tag is
    // exactly `tag`; empty when none has it.
    std::function<QByteArray(const QString& tag)> customGraphJpeg;
    std::function<QByteArray(const QString& tag)> customGaugePng;
    // Hides the webcam window after a grab for the pages.
    std::function<void()> closeWebcamWindow;

    // ---- Hand-offs to the main thread (never waited for).
    // Queues one file for upload with its FTPUploadKind.
    std::function<void(const QString& path, int kind)> ftpThis;
    // The preferences window's status: 0 generating, 1 done.
    std::function<void(int status)> updatePrefsStatus;
};
