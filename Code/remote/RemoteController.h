#pragma once
// What the remote-control protocol and the legacy data-sharing server need of
// the application controller. The controller implements it; tests give their
// own. Every call is made on the server's own thread (never the main
// thread), so each answer is a copy taken under its owner's rules: an
// implementation that reads main-thread state hops there and gives up after a
// bounded wait, answering as if the source were missing.
#include <QList>
#include <QString>

#include <optional>

#include "store/HWWeatherRecord.h"
#include "store/WindRunData.h"

// One channel of the station driver host, as the channel list shows it.
struct RemoteChannel
{
    QString name;
    int type = 0;         // ChannelType
    bool valid = false;   // the current reading is valid
    int selector = 0;     // DataSelector of the channel's quantity (for a synthetic
                          // channel its units selector)
};

// A custom graph or custom text window: its name and unique id.
struct RemoteNamedItem
{
    QString name;
    qint64 uid = 0;
};

// A custom alert rule and whether it is triggered now.
struct RemoteAlertRule
{
    QString name;
    bool triggered = false;
};

// The values of the legacy record that come from the store and the
// application plug-in host rather than from the server's own copies.
struct LegacyExtras
{
    WindRunData windrun{};        // today's wind run by bearing, live wind included
    double pressure3HoursAgo = 0; // millibars
    double dailyWindRunKm = 0;    // today's wind run, metric
    QString conditions;           // the current conditions text ("" when none)
};

class RemoteController
{
public:
    virtual ~RemoteController() = default;

    // Counts one remote-control request in the request log.
    virtual void logRCPRequest() = 0;

    // Discovery sources; nullopt when the source object does not exist (or
    // did not answer in time).
    virtual std::optional<QList<RemoteChannel>> channelList() = 0;
    // The index of the first channel of that type, -1 when none.
    virtual std::optional<qint64> findChannelOfType(int channelType) = 0;
    virtual std::optional<QList<RemoteNamedItem>> customGraphList() = 0;
    virtual std::optional<QList<RemoteNamedItem>> customTextWindowsList() = 0;
    virtual std::optional<QList<RemoteAlertRule>> alertsList() = 0;
    // The driver host's copy of the station record into a cleared record
    // (all zero when the host copies nothing).
    virtual HWWeatherRecord immediateWeather() = 0;
    // Whole seconds since launch.
    virtual qint64 uptime() = 0;

    // The legacy record's extras; nullopt when they could not be had.
    virtual std::optional<LegacyExtras> legacyExtras() = 0;
};
