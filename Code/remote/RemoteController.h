#pragma once
// What the remote-control protocol and the legacy data-sharing server need of
// the application controller. The controller implements it; tests give their
// own. Every call is made on the server's own thread (never the main
// thread), so each answer is a copy taken under its owner's rules: an
// implementation that reads main-thread state hops there and gives up after a
// bounded wait, answering as if the source were missing.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

#include "store/WindRunData.h"
#include "weather/WeatherSample.h"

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

// A picture drawn from the main thread's items, or why there is none:
// `busy` when its source did not answer within the time limit (to be asked
// again), otherwise there is no such picture.
struct RemotePicture
{
    std::optional<QByteArray> bytes;
    bool busy = false;
};

// A custom alert rule and whether it is triggered now.
struct RemoteAlertRule
{
    QString name;
    bool triggered = false;
};

// One channel of the station driver host: its type (0: no such channel) and
// the host's current value of it in metric units, none without a valid
// reading. The value counts only for a type the sample has no place for
// (sampleHoldsChannel); the others are read from the newest sample.
struct RemoteChannelReading
{
    int type = 0;
    std::optional<double> value;
};

// The station link's counters as the driver host keeps them.
struct StationComms
{
    quint64 good = 0;         // good exchanges with the station
    quint64 bad = 0;          // failed exchanges
    quint64 implausible = 0;  // readings the driver rejected
    bool ok = false;       // the link has fresh data
};

// The values of the legacy record that come from the store and the
// application plug-in host rather than from the server's own copies.
struct LegacyExtras
{
    WindRunData windrun{};        // today's wind run by bearing, live wind included
    // The pressure's change over three hours, millibars; NaN without a
    // reading at both ends
    double pressureChange3Hours = std::numeric_limits<double>::quiet_NaN();
    // Today's wind run, metric; NaN without a wind reading today
    double dailyWindRunKm = std::numeric_limits<double>::quiet_NaN();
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
    // The driver host's link counters (all zero without a host).
    virtual StationComms stationComms() = 0;
    // Whole seconds since launch.
    virtual qint64 uptime() = 0;

    // The legacy record's extras; nullopt when they could not be had.
    virtual std::optional<LegacyExtras> legacyExtras() = 0;

    // The station's newest sample (each quantity missing when there is none).
    virtual WeatherSample newestSample() { return {}; }

    // Data queries. nullopt: there is no station driver host.
    // The channel at a host index (type 0 when there is none).
    virtual std::optional<RemoteChannelReading> channelReading(qint64 index)
    {
        Q_UNUSED(index);
        return std::nullopt;
    }
    // The station has a valid channel of this type.
    virtual std::optional<bool> channelExists(int channelType)
    {
        Q_UNUSED(channelType);
        return std::nullopt;
    }
    // The stored metric values of the channel type at these sample indexes
    // (0 is the newest minute) with the month file's digits, -10000 for a
    // minute without a reading (before the first stored sample or in a gap);
    // the series ends early at a value below -90000 (no such channel).
    virtual std::optional<std::vector<double>> channelSeries(int channelType, const std::vector<qint64>& indexes)
    {
        Q_UNUSED(channelType);
        Q_UNUSED(indexes);
        return std::nullopt;
    }

    // Pictures, drawn on the server's thread (what belongs to the main thread
    // handed over within a time limit); nullopt when there is no such
    // picture (or its source did not come within the limit).
    // The built-in history graph of that DataSelector at the web size, JPEG.
    virtual std::optional<QByteArray> basicGraph(int selector)
    {
        Q_UNUSED(selector);
        return std::nullopt;
    }
    // Whether that DataSelector has a built-in graph: one that basicGraph()
    // did not give was not ready in time, not missing.
    virtual bool basicGraphExists(int selector)
    {
        Q_UNUSED(selector);
        return false;
    }
    // A custom graph or custom text window by unique id, as JPEG bytes; a
    // size of 0 x 0 is the item's own size.
    virtual RemotePicture customGraphPicture(qint64 uid, int width, int height)
    {
        Q_UNUSED(uid);
        Q_UNUSED(width);
        Q_UNUSED(height);
        return {};
    }
    virtual RemotePicture customTextWindowPicture(qint64 uid, int width, int height)
    {
        Q_UNUSED(uid);
        Q_UNUSED(width);
        Q_UNUSED(height);
        return {};
    }
    // The webcam: 0 failed, 1 disabled, 2 running; and its night switch.
    virtual int webCamStatus() { return 1; }
    virtual bool nightTimeForVideo() { return false; }

    // Web tags: the value of a tag of the web tag language as the web pages
    // show it, and the result of a statistics query (the text between
    // "STAT$" and the next "$"). nullopt: no value.
    virtual std::optional<QString> webTagValue(const QString& tag)
    {
        Q_UNUSED(tag);
        return std::nullopt;
    }
    virtual std::optional<QString> statQueryResult(const QString& query)
    {
        Q_UNUSED(query);
        return std::nullopt;
    }
};

// Where the remote-control server finds the controller: asked at every
// request, from the server's thread; null while there is none yet.
class RemoteControllerSource
{
public:
    virtual ~RemoteControllerSource() = default;
    virtual RemoteController* remoteController() const = 0;
};
