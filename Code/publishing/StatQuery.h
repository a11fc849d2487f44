#pragma once
// The statistics queries of the web tag language: the inside of one
// "STAT$...$" tag ("TEMPERATURE:MAX:TODAY:TIME", "PRESSURE:DELTACHAR") in,
// one answer text out: a number in the user's units, a time, a trend arrow,
// "N/A" or an error text.
//
// The custom web pages, the remote-control web tags, the custom text windows
// and the plug-ins all ask through StatQueryService. Each call carries its
// own QueryContext and keeps its own state, so callers on different threads
// never change each other's answers; only the page thread writes the log
// message and the error state a QueryAnswer asks for.
#include <QString>

#include <functional>
#include <optional>

#include "publishing/QueryPeriods.h"
#include "store/StatsRecords.h"

// How the caller's page wants its answers written.
struct QueryContext
{
    bool iso8601TimeFlag = false;       // ISO 8601 dates and times
    bool decimalSeparatorsFlag = false; // "." whatever the user's locale
};

struct QueryAnswer
{
    QString text;     // never empty
    QString logText;  // not empty: a message for the user log
    bool error = false;  // the tag could not be read: the page run is in error
};

class StatQueryService
{
public:
    virtual ~StatQueryService() = default;
    virtual QueryAnswer evaluate(const QString& inside, const QueryContext& context) const = 0;
    // The answer text alone (any thread).
    QString getQueryResult(const QString& inside, const QueryContext& context = {}) const
    {
        return evaluate(inside, context).text;
    }
};

// What the queries read from the controller, the sample store and the
// statistics service. Every entry must be safe on any thread.
struct StatQueryHost
{
    // The live value of a DataSelector in the user's units (14: today's rain).
    std::function<double(int selector)> getRealTimeDataConverted;
    // Stored values and changes; 10000000 when no sample serves.
    std::function<double(int selector, double hoursAgo)> getDataXHrsAgoConverted;
    std::function<double(int selector)> getHourDelta;
    std::function<double(int selector)> get24HourDelta;
    std::function<double(int selector)> getData24HrsAgoConverted;
    std::function<int(int selector)> get_units;
    // The statistics service; none: no service.
    std::function<std::optional<StatsQueryReply>(const StatsQuery& query)> handleQuery;
    PeriodStore periods;
};

class StatQueryEvaluator : public StatQueryService
{
public:
    explicit StatQueryEvaluator(StatQueryHost host) : m_host(std::move(host)) {}
    QueryAnswer evaluate(const QString& inside, const QueryContext& context) const override;

    // The "STAT$" tag inside a text: the answer to the text between the
    // first "STAT$" and the next "$", or "Syntax error" without both.
    static std::optional<QString> insideOfTag(const QString& text);

private:
    StatQueryHost m_host;
};
