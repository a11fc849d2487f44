#pragma once
// The weather as application plug-ins see it: a dictionary of every current
// quantity, the same kind of dictionary for the stored minute of a date, and
// statistics queries by dates or by the text of a STAT$ tag.
//
// It keeps no state: channels come from the channel interface, stored minutes
// from the store, statistics and tag results from the context below, the
// current conditions text from the plug-in host. Main thread
// (processStatStringQuery may be called from any thread that may run the tag
// evaluator).
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "AppPlugIn.h"
#include "station/ChannelInterface.h"
#include "store/MinuteSample.h"

class AppPlugInManager;
class SkyloomDataManager;
class StationPlugInManager;

// What the weather data need beyond the channels and the store. Every method
// has a default body giving the answer noted beside it.
class PlugInWeatherContext
{
public:
    // An answer of the statistics service.
    struct StatsAnswer {
        double value = -10000.0;   // user units
        double time = 0.0;         // seconds since 1970 (highest and lowest only)
        bool valid = false;
    };
    virtual ~PlugInWeatherContext() = default;
    // The statistics service's handleQuery: (query type, DataSelector, older
    // sample index, newer sample index). Default: no service (no answer).
    virtual std::optional<StatsAnswer> handleQuery(int queryType, qint64 selector, qint64 olderIndex,
                                                   qint64 newerIndex);
    // The sample index of 00:01 on the first day of this month. Default: none (no monthly rain).
    virtual std::optional<qint64> monthlyStartIndex();
    // The export service's sample indexes of a named period ("THISYEAR");
    // false when unknown. Default: false (no yearly rain).
    virtual bool populateQueryTimes(const QString& period, qint64* olderIndex, qint64* newerIndex);
    // The custom web pages' evaluation of one STAT$ query. Default: "Syntax error".
    virtual QString getQueryResult(const QString& query);
    // The first stored sample since launch. Default: false.
    virtual bool hasFirstSampleBeenTaken();
};

// The reading a MinuteSample field (and array member) carries, metric; NaN
// when the minute carries none (SkyloomDataManager::carriedReading).
double sampleFieldValue(const MinuteSample& sample, SampleField field, int member = 0);

class PlugInWeatherData
{
public:
    // Entry keys.
    static constexpr const char* kValue = "value";
    static constexpr const char* kConvertedValue = "converted_value";
    static constexpr const char* kValid = "valid";
    // The text of a STAT$ tag that is not complete.
    static constexpr const char* kSyntaxError = "Syntax error";

    // `context` and `host` (whose current conditions text the current data
    // carry) outlive the weather data.
    PlugInWeatherData(const ChannelInterface& channels, StationPlugInManager* stationHost,
                      SkyloomDataManager* store, PlugInWeatherContext& context, AppPlugInManager& host);

    QVariantMap getCurrentWeatherData() const;
    QVariantMap getWeatherDataAtDate(const QDateTime& date) const;
    PlugInStatsReply processQuery(const PlugInStatsQuery& query) const;
    QString processStatStringQuery(const QString& text) const;
    bool isDataValid() const;

    static QVariantMap entry(double value, double converted, bool valid);

private:
    QVariantMap rainTotal(qint64 olderIndex, qint64 newerIndex, bool haveIndexes) const;

    const ChannelInterface& m_channels;
    StationPlugInManager* m_stationHost;
    SkyloomDataManager* m_store;
    PlugInWeatherContext& m_context;
    AppPlugInManager& m_host;
};
