#pragma once
// What the custom web pages need from the rest of the program: the station's
// state, the sample store's texts, the statistics reports, the pictures and
// the upload queue. The controller implements it; each default body gives the
// answer for "not available": its tag stays in the page, or the step is
// skipped. StoreWebPagesHost (StoreHosts.h) reads the store's texts and
// periods from a store.
//
// Unless noted, methods are called on the page thread and must be safe there.
// The picture methods marked "main thread" are called only on the main thread:
// the page thread hops there with a time limit.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

#include "publishing/QueryPeriods.h"
#include "store/StatsRecords.h"

class StatQueryService;

class WebPagesHost : public PeriodStore
{
public:
    // ---- The controller's state.
    virtual bool haveStation() const { return false; }  // get_have_hw_wx: a station connected at start
    virtual bool isReady() const { return false; }      // IsSkyloomReady: the first sample was processed
    virtual bool historicalDownloadInProgress() const { return false; }
    virtual bool nightTimeForVideo() const { return false; }  // the webcam is off for the night
    virtual int webCamStatus() const { return 0; }            // 0 not found, 1 disabled, 2 running
    virtual bool showSolarGauge() const { return true; }      // the solar and UV dials are shown
    virtual bool commsFresh() const { return true; }          // the station's data is fresh (getCommsFlag)
    virtual bool commsStale() const { return false; }         // the communications-failure window shows

    // ---- The sample store (one query each).
    virtual void generateWebKeyData() const {}
    virtual QString getDataAsString(int position) const  // key texts 0-10; null: none
    {
        Q_UNUSED(position);
        return {};
    }
    virtual std::optional<QString> getBarometericTrendString() const { return std::nullopt; }
    virtual std::optional<QString> getDomWindDirectionToday16ShortString() const { return std::nullopt; }
    virtual std::optional<int> BearingRangeFrom10() const { return std::nullopt; }
    virtual std::optional<int> BearingRangeTo10() const { return std::nullopt; }
    virtual std::optional<int> getDomWindDirectionTodayDegrees() const { return std::nullopt; }
    virtual std::optional<QString> getWindDirection16ShortString() const { return std::nullopt; }
    virtual QString getCurrentWindDirectionAsStringInDegrees() const { return {}; }  // empty: none
    virtual std::optional<QString> getWindRoseData(int sectors) const
    {
        Q_UNUSED(sectors);
        return std::nullopt;
    }
    virtual int get_units(int selector) const  // metric: 0
    {
        Q_UNUSED(selector);
        return 0;
    }
    // Metric to the user's units; as it is: metric.
    virtual double convert(double value, int selector) const
    {
        Q_UNUSED(selector);
        return value;
    }

    // ---- Live values and texts of the controller and the station.
    // A derived value of the station's newest sample by DataSelector
    // (apparent temperatures, humidex), metric; none when the sample lacks it.
    virtual std::optional<double> liveDerivedValue(int selector) const
    {
        Q_UNUSED(selector);
        return std::nullopt;
    }
    virtual std::optional<double> getCurrentPotentialSolar() const { return std::nullopt; }
    virtual QString getCurrentForecast() const { return {}; }       // empty: none
    virtual QString getCurrentShortForecast() const { return {}; }  // empty: none
    virtual QString currentWeatherFact() const { return {}; }       // empty: none
    virtual QString getUptimeString() const { return {}; }          // empty: none
    virtual std::optional<double> rainStormValue() const { return std::nullopt; }  // user's rain units
    virtual QDateTime rainStormStartDate() const { return {}; }                    // invalid: none
    virtual std::optional<QString> lastRainDateStringISO() const { return std::nullopt; }
    virtual std::optional<QString> lastRainDateString() const { return std::nullopt; }
    // Today's and tomorrow's sun texts in this order: sunrise local, sunset
    // local, sunrise UTC, sunset UTC, day length; then the same for tomorrow.
    virtual std::optional<std::array<QString, 10>> sunTexts() const { return std::nullopt; }
    virtual double version() const { return 0; }  // the program's version number
    virtual int build() const { return 0; }        // its build number

    // ---- Reports (built on the page thread; the builders serialise themselves).
    // Display type 0-8 of the statistics window; -1 the year-over-year report
    // with its date header. Empty: no report.
    virtual QString statsReport(int displayType) const
    {
        Q_UNUSED(displayType);
        return {};
    }
    // Climate report type 1, 2, 4 or 5 for a date. Empty: no report.
    virtual QString noaaReport(int type, const QDateTime& date) const
    {
        Q_UNUSED(type);
        Q_UNUSED(date);
        return {};
    }
    // The journal's HTML of every entry of a location. Empty: none.
    virtual QString journalHTML(int location) const
    {
        Q_UNUSED(location);
        return {};
    }

    // ---- Statistics queries and period tags (any thread; the periods are
    // this host's PeriodStore).
    // The STAT$ answers; none: the tags stay. Lives as long as the host.
    virtual const StatQueryService* queries() const { return nullptr; }
    // The statistics service's answer; none: no service.
    virtual std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const
    {
        Q_UNUSED(query);
        return std::nullopt;
    }
    virtual std::optional<QString> getWindRoseDataFromTo(int sectors, int64_t older, int64_t newer) const
    {
        Q_UNUSED(sectors);
        Q_UNUSED(older);
        Q_UNUSED(newer);
        return std::nullopt;
    }
    virtual std::optional<int> getDomWindDirectionDegrees(int64_t older, int64_t newer) const
    {
        Q_UNUSED(older);
        Q_UNUSED(newer);
        return std::nullopt;
    }
    // The journal's HTML of its first `count` entries; none: no journal.
    virtual std::optional<QString> journalHTMLCount(int location, int count) const
    {
        Q_UNUSED(location);
        Q_UNUSED(count);
        return std::nullopt;
    }

    // ---- Pictures (main thread).
    // False: the host has no pictures; the picture steps are skipped without
    // a hop to the main thread (any thread).
    virtual bool hasPictures() const { return false; }
    // Writes the current-conditions pictures into `folder` (ending in "/").
    virtual void dumpGauges(const QString& folder) const { Q_UNUSED(folder); }
    // JPEG of a built-in history graph (DataSelector, location 0-2); empty: none.
    virtual QByteArray webGraphViewDraw(int selector, int location) const
    {
        Q_UNUSED(selector);
        Q_UNUSED(location);
        return {};
    }
    // JPEG of the custom graph / PNG of the custom gauge whose web tag is
    // exactly `tag`; empty when none has it.
    virtual QByteArray customGraphJpeg(const QString& tag) const
    {
        Q_UNUSED(tag);
        return {};
    }
    virtual QByteArray customGaugePng(const QString& tag) const
    {
        Q_UNUSED(tag);
        return {};
    }
    // Hides the webcam window after a grab for the pages.
    virtual void closeWebcamWindow() const {}

    // ---- Hand-offs to the main thread (never waited for).
    // Queues one file for upload with its FTPUploadKind.
    virtual void ftpThis(const QString& path, int kind) const
    {
        Q_UNUSED(path);
        Q_UNUSED(kind);
    }
    // The preferences window's status: 0 generating, 1 done.
    virtual void updatePrefsStatus(int status) const { Q_UNUSED(status); }
};
