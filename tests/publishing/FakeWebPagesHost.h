#pragma once
// A web pages host whose answers a test sets. An answer left unset gives the
// host's default ("not available"); the pictures are there once a test draws
// one of them.
#include <functional>

#include "publishing/SimpleWebGen.h"
#include "publishing/StatQuery.h"

class FakeWebPagesHost : public SimpleWebHost
{
public:
    // The controller's state.
    bool station = false, ready = false, night = false, solar = true;
    int webCam = 0;
    // The store's texts.
    std::function<void()> keyData;      // generateWebKeyData
    // Gets the number of the text asked for, so one function can serve many numbers.
    std::function<QString(int)> keys;   // getDataAsString
    // Optional, so that a text which is not available stays different from one that is empty.
    std::optional<QString> trend, domWindText, windText;
    std::optional<int> domWindDegrees, bearingFrom, bearingTo;
    QString windDegrees;
    // No value can come about in two ways: the function is unset, or it returns nullopt for the
    // selector asked.
    std::function<std::optional<double>(int)> derived;  // liveDerivedValue
    std::function<double(double, int)> converted;       // convert
    // Live texts.
    QString forecast, fact;
    std::optional<double> storm;
    // A default QDateTime is invalid, which is how a storm without a start date appears.
    QDateTime stormStart;
    std::optional<QString> lastRain;
    double versionNumber = 0;
    int buildNumber = 0;
    // Reports and queries.
    std::function<QString(int)> stats;
    std::function<QString(int, const QDateTime&)> noaa;
    std::function<QString(int)> journal;
    std::function<std::optional<QString>(int, int)> countedJournal;
    // The host shares ownership of the service, while queries() lends out a plain pointer. That
    // pointer is null while this is unset, and good only as long as some owner keeps the service.
    std::shared_ptr<const StatQueryService> statQueries;
    std::function<std::optional<StatsQueryReply>(const StatsQuery&)> reply;
    std::function<int64_t(const QDateTime&)> index;
    // This function and the next return plain values, unlike reply or derived. Once set they
    // always count as available, even with an empty text; leave them unset to test the missing
    // case.
    std::function<QString(int, int64_t, int64_t)> roseFromTo;
    std::function<int(int64_t, int64_t)> domWindFromTo;
    // Pictures and hand-offs.
    std::function<void(const QString&)> gauges;
    std::function<QByteArray(int, int)> graph;
    std::function<QByteArray(const QString&)> customGraph, customGauge;
    std::function<QByteArray()> dials;
    std::function<void(const QString&, int)> upload;

    bool haveStation() const override { return station; }
    bool isReady() const override { return ready; }
    bool nightTimeForVideo() const override { return night; }
    int webCamStatus() const override { return webCam; }
    bool showSolarGauge() const override { return solar; }

    void generateWebKeyData() const override
    {
        // Calling an empty std::function throws std::bad_function_call, so the overrides test
        // theirs before the call.
        if (keyData)
            keyData();
    }
    QString getDataAsString(int n) const override { return keys ? keys(n) : QString(); }
    std::optional<QString> getBarometericTrendString() const override { return trend; }
    std::optional<QString> getDomWindDirectionToday16ShortString() const override { return domWindText; }
    std::optional<int> BearingRangeFrom10() const override { return bearingFrom; }
    std::optional<int> BearingRangeTo10() const override { return bearingTo; }
    std::optional<int> getDomWindDirectionTodayDegrees() const override { return domWindDegrees; }
    std::optional<QString> getWindDirection16ShortString() const override { return windText; }
    QString getCurrentWindDirectionAsStringInDegrees() const override { return windDegrees; }
    double convert(double value, int selector) const override
    {
        // Without a function the value comes back unchanged, so expected numbers can be written in
        // the units of the input.
        return converted ? converted(value, selector) : value;
    }
    std::optional<double> liveDerivedValue(int selector) const override
    {
        return derived ? derived(selector) : std::nullopt;
    }

    QString getCurrentForecast() const override { return forecast; }
    QString currentWeatherFact() const override { return fact; }
    std::optional<double> rainStormValue() const override { return storm; }
    QDateTime rainStormStartDate() const override { return stormStart; }
    std::optional<QString> lastRainDateString() const override { return lastRain; }
    double version() const override { return versionNumber; }
    int build() const override { return buildNumber; }

    QString statsReport(int type) const override { return stats ? stats(type) : QString(); }
    QString noaaReport(int type, const QDateTime& date) const override { return noaa ? noaa(type, date) : QString(); }
    QString journalHTML(int location) const override { return journal ? journal(location) : QString(); }
    std::optional<QString> journalHTMLCount(int location, int count) const override
    {
        return countedJournal ? countedJournal(location, count) : std::nullopt;
    }
    // The caller does not own the result and must not delete it.
    const StatQueryService* queries() const override { return statQueries.get(); }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const override
    {
        return reply ? reply(query) : std::nullopt;
    }
    // With no function every moment maps to 0, so both ends of any period are equal. Tests that
    // depend on a range have to set index.
    int64_t indexFromDate(const QDateTime& moment) const override { return index ? index(moment) : 0; }
    std::optional<QString> getWindRoseDataFromTo(int sectors, int64_t older, int64_t newer) const override
    {
        // The explicit wrapping gives both branches one type and marks even an empty text as
        // present.
        return roseFromTo ? std::optional<QString>(roseFromTo(sectors, older, newer)) : std::nullopt;
    }
    std::optional<int> getDomWindDirectionDegrees(int64_t older, int64_t newer) const override
    {
        return domWindFromTo ? std::optional<int>(domWindFromTo(older, newer)) : std::nullopt;
    }

    // Worked out anew at each call: setting one of the five functions is enough. The four others
    // still answer with empty data, or write nothing in the case of dumpGauges().
    bool hasPictures() const override { return gauges || graph || customGraph || customGauge || dials; }
    void dumpGauges(const QString& folder) const override
    {
        // The function has to write the picture files into the folder itself.
        if (gauges)
            gauges(folder);
    }
    QByteArray webGraphViewDraw(int selector, int location) const override
    {
        return graph ? graph(selector, location) : QByteArray();
    }
    QByteArray customGraphJpeg(const QString& tag) const override { return customGraph ? customGraph(tag) : QByteArray(); }
    QByteArray customGaugePng(const QString& tag) const override { return customGauge ? customGauge(tag) : QByteArray(); }
    QByteArray getDALL() const override { return dials ? dials() : QByteArray(); }
    void ftpThis(const QString& path, int kind) const override
    {
        // Without a function the hand-off is dropped silently. A test that checks uploads records
        // path and kind here.
        if (upload)
            upload(path, kind);
    }
};

// A statistics query host whose answers a test sets; unset: 10000000 for a
// live value, no service and index 0.
class FakeStatQueryHost : public StatQueryHost
{
public:
    std::function<double(int)> live;
    std::function<std::optional<StatsQueryReply>(const StatsQuery&)> reply;
    std::function<int64_t(const QDateTime&)> index;

    // The return type is a plain double and cannot say "no value", so the unset case needs a
    // number where the other host uses nullopt.
    double getRealTimeDataConverted(int selector) const override { return live ? live(selector) : 10000000; }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const override
    {
        return reply ? reply(query) : std::nullopt;
    }
    // As in the other host, all moments share index 0 until a function is set.
    int64_t indexFromDate(const QDateTime& moment) const override { return index ? index(moment) : 0; }
};
