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

#include <memory>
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
// statistics service. Every method must be safe on any thread. The default
// bodies of the stored values and changes are a store without samples
// (10000000: no sample serves) in metric units (StoreHosts.h reads a real
// store).
class StatQueryHost : public PeriodStore
{
public:
    static constexpr double kNoSample = 10000000;

    // The live value of a DataSelector in the user's units (14: today's rain).
    virtual double getRealTimeDataConverted(int selector) const = 0;
    virtual double getDataXHrsAgoConverted(int selector, double hoursAgo) const
    {
        Q_UNUSED(selector);
        Q_UNUSED(hoursAgo);
        return kNoSample;
    }
    // The store's change over the last x hours (the newest sample less the
    // stored reading then); kNoSample without a reading at both ends.
    virtual double getDeltaXHrsConverted(int selector, double hours) const
    {
        Q_UNUSED(selector);
        Q_UNUSED(hours);
        return kNoSample;
    }
    virtual double getHourDelta(int selector) const
    {
        Q_UNUSED(selector);
        return kNoSample;
    }
    virtual double get24HourDelta(int selector) const
    {
        Q_UNUSED(selector);
        return kNoSample;
    }
    virtual double getData24HrsAgoConverted(int selector) const
    {
        Q_UNUSED(selector);
        return kNoSample;
    }
    virtual int get_units(int selector) const
    {
        Q_UNUSED(selector);
        return 0;
    }
    // The statistics service's answer; none: no service.
    virtual std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const
    {
        Q_UNUSED(query);
        return std::nullopt;
    }
};

class StatQueryEvaluator : public StatQueryService
{
public:
    // Owns its host.
    explicit StatQueryEvaluator(std::unique_ptr<const StatQueryHost> host) : m_host(std::move(host)) {}
    QueryAnswer evaluate(const QString& inside, const QueryContext& context) const override;

    // The "STAT$" tag inside a text: the answer to the text between the
    // first "STAT$" and the next "$", or "Syntax error" without both.
    static std::optional<QString> insideOfTag(const QString& text);

private:
    std::unique_ptr<const StatQueryHost> m_host;
};
