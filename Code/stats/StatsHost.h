#pragma once
// What the statistics room asks of the program around it: the hourly
// statistics cache, the synthetic channels, the user's rain and snow edits,
// the station and the user log. Every method has a default that answers as a
// program without that part does (no cache, no synthetic channel limit or
// units, no edits, no station, no log), so a host overrides only what it has.
//
// The host belongs to whoever installs it and outlives the manager and the
// caches that use it. Its methods are called on any thread and must not block.
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class StatsManagerThread;

class StatsHost
{
public:
    virtual ~StatsHost() = default;

    // The location-0 hourly statistics cache, or none.
    virtual std::shared_ptr<const StatsManagerThread> cache() const { return nullptr; }
    // Synthetic channel n (0-4): its valid-from time (seconds since
    // 2001-01-01, 0 = no limit) and the DataSelector of its units (none: the
    // values stay as stored).
    virtual double synthValidFrom(int) const { return 0.0; }
    virtual std::optional<int> synthUnitsType(int) const { return std::nullopt; }
    // The rain (mm) of a span of local days corrected by the user's rain
    // edits; the snow (mm) of a span added to a base.
    virtual double rainEdits(double mm, const QDateTime&, const QDateTime&) const { return mm; }
    virtual double snowEdits(double mm, const QDateTime&, const QDateTime&) const { return mm; }
    // An entry in the user log.
    virtual void userLog(const QString&) const {}
    // The station's own rain of today in millimetres (the current station
    // sample's daily rain); none when it has none.
    virtual std::optional<double> stationDailyRainMm() const { return std::nullopt; }
    // Whether the connected station has a valid solar radiation channel and
    // is not a station without one (hardware code 1000).
    virtual bool solarShown() const { return false; }
    // Whether a channel of a ChannelType exists, and the station's type code.
    virtual bool channelExists(int) const { return false; }
    virtual qint64 stationTypeCode() const { return 0; }

    // A host with every default, for a manager or cache given none.
    static const StatsHost& none()
    {
        static const StatsHost defaults;
        return defaults;
    }
};
