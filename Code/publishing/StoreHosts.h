#pragma once
// The pages' and the STAT$ queries' hosts as far as the sample store answers
// them: each reads store() at every call, and without a store gives the
// interface's "not available" answer. The controller's adapters derive from
// these and add what only the controller knows.
#include "publishing/SimpleWebGen.h"
#include "publishing/StatQuery.h"
#include "weather/WeatherSample.h"

class SkyloomDataManager;

class StoreWebPagesHost : public SimpleWebHost
{
public:
    // The sample store of the first location; null: none (yet).
    virtual SkyloomDataManager* store() const = 0;
    // The station's newest sample, the present of the key texts (an empty
    // one before the first, or without a station).
    virtual WeatherSample newestSample() const = 0;

    void generateWebKeyData() const override;
    QString getDataAsString(int position) const override;
    std::optional<QString> getBarometericTrendString() const override;
    std::optional<QString> getDomWindDirectionToday16ShortString() const override;
    std::optional<int> BearingRangeFrom10() const override;
    std::optional<int> BearingRangeTo10() const override;
    std::optional<int> getDomWindDirectionTodayDegrees() const override;
    std::optional<QString> getWindDirection16ShortString() const override;
    QString getCurrentWindDirectionAsStringInDegrees() const override;
    std::optional<QString> getWindRoseData(int sectors) const override;
    int get_units(int selector) const override;
    double convert(double value, int selector) const override;
    std::optional<QString> getWindRoseDataFromTo(int sectors, int64_t older, int64_t newer) const override;
    std::optional<int> getDomWindDirectionDegrees(int64_t older, int64_t newer) const override;

    int64_t indexFromDate(const QDateTime& moment) const override;
    int64_t indexMinutesBefore(int64_t index, int64_t minutes) const override;
    int64_t oldestIndex() const override;
    QDateTime dateOfLastRainRate() const override;
    QDateTime startOfRainStorm() const override;
};

class StoreStatQueryHost : public StatQueryHost
{
public:
    // The sample store of the first location; null: none (yet).
    virtual SkyloomDataManager* store() const = 0;

    double getDataXHrsAgoConverted(int selector, double hoursAgo) const override;
    double getDeltaXHrsConverted(int selector, double hours) const override;
    double getHourDelta(int selector) const override;
    double get24HourDelta(int selector) const override;
    double getData24HrsAgoConverted(int selector) const override;
    int get_units(int selector) const override;

    int64_t indexFromDate(const QDateTime& moment) const override;
    int64_t indexMinutesBefore(int64_t index, int64_t minutes) const override;
    int64_t oldestIndex() const override;
    QDateTime dateOfLastRainRate() const override;
    QDateTime startOfRainStorm() const override;
};
