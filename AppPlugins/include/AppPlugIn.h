#pragma once
// The application plug-in interface: the contract between Skyloom and its
// tools. A tool is a Qt plug-in library whose root object derives from QObject
// and AppPlugIn and names AppPlugIn_iid in its Q_PLUGIN_METADATA and
// Q_INTERFACES. It needs Qt only: nothing here refers to the program's own
// code.
//
// Both directions of the contract are here:
//   AppPlugIn            what the host asks of a tool;
//   AppPlugInManagerAPI  the host services a tool may call back;
// and the records that cross between them.
//
// Integrated tools come with the program (IntegratedPlugins among its
// resources); external ones are installed by the user in
// SkyloomPlugIns/AppPlugIns beside the program and must answer
// interfaceVersion() with 1. The host loads only libraries that no other user
// can write to.
//
// Threads: tools live on the main thread. Every call into a tool comes from
// the main thread, and tools call the host from the main thread unless a
// service says otherwise.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtCore/QtPlugin>
#include <QtGui/QImage>

// What a station channel measures (the codes of StationDriver.h).
using ChannelType = qint32;

// A statistics query over a period, for processQuery().
struct PlugInStatsQuery {
    qint32 queryType = 0;    // 1 highest, 2 lowest, 3 average, 4 total
    qint32 unused = 0;
    qint64 selector = 0;     // the DataSelector of the quantity
    QDateTime from;          // start of the period
    QDateTime to;            // end of the period
};

// The answer to a PlugInStatsQuery.
struct PlugInStatsReply {
    double value = -10000.0; // in the user's units; -10000 when the period is reversed
    QDateTime when;          // time of the highest or lowest value; nothing else
    bool valid = false;
};

class AppPlugIn;

// The host services. The host object a tool is given in initWithSkyloom() is
// its own: it outlives the tool, and the tool keeps the pointer, never owns it.
class AppPlugInManagerAPI
{
public:
    // --- the host ---------------------------------------------------------
    // Calls `plugIn` (the tool itself) back with update() every `updateRate`
    // seconds, from the host's one-second drive, until the program quits.
    virtual void requestUpdates(AppPlugIn* plugIn, double updateRate) = 0;
    // The tool's window has closed: it is no longer reopened at the next start.
    virtual void windowClosing(const QString& name) = 0;
    // A line for the user log (any thread; does not wait).
    virtual void logString(const QString& text) = 0;
    // The current conditions text; empty when there is none.
    virtual QString getCurrentConditionsString() = 0;
    virtual void setCurrentConditionsString(const QString& text) = 0;
    // The custom web output folder, ending in "/" (made when missing); empty
    // when it cannot be made. Any thread.
    virtual QString customWebOutputPath() = 0;
    // Queues the file for upload to the custom web pages server. Any thread.
    virtual bool FTPUsingCustomWebSettings(const QString& path) = 0;
    // Quits the program the ordinary way.
    virtual void quitSkyloom() = 0;
    virtual QString getCurrentTimeAsLocalisedString() = 0;
    virtual QString getCurrentDateAsLocalisedString() = 0;
    virtual QString getBarometricTrendAsLocalisedString() = 0;
    virtual qint64 getBarometricTrendNumeric() = 0;          // -2 to 2
    // The tool's own passwords, kept in the system keychain apart from the
    // program's and from other tools'. Any text of any length. setPassword
    // answers 0 on success; getPasswordForKey answers "" when there is none.
    virtual qint64 setPassword(const QString& password, const QString& key) = 0;
    virtual QString getPasswordForKey(const QString& key) = 0;
    virtual qint64 getSLVersion() = 0;                       // version x 100
    virtual qint64 getSLBuildNum() = 0;
    virtual QDateTime getDateOfOldestSample() = 0;
    virtual double getLatitude() = 0;                        // degrees, north positive
    virtual double getLongitude() = 0;                       // degrees, east positive
    virtual double getAltitude() = 0;                        // metres
    virtual QString getStationName() = 0;
    virtual qint64 getStationID() = 0;                       // the station type code

    // --- channels ---------------------------------------------------------
    // A channel is addressed by its host channel index, 0 to
    // getNumberOfChannels() - 1; values are metric unless the name says
    // otherwise.
    virtual qint64 getNumberOfChannels() = 0;
    virtual ChannelType getChannelType(qint64 channel) = 0;
    virtual double getChannelValue(qint64 channel) = 0;
    virtual bool getChannelStatus(qint64 channel) = 0;
    virtual qint64 getChannelSensorErrorCount(qint64 channel) = 0;
    virtual QString getChannelLocalisedName(qint64 channel) = 0;
    virtual qint64 getFirstChannelOfType(ChannelType type) = 0;       // -1: none
    virtual int convertFromChannelTypeToDataSel(ChannelType type) = 0;
    virtual int convertFromChannelTypeToBaseType(ChannelType type) = 0;
    virtual int convertChannelTypeToBaseType(ChannelType type) = 0;   // the units type
    virtual int convertFromChannelTypeToStatsType(ChannelType type) = 0;
    // channelType:isOfType: - true when both are different quantities of one family.
    virtual bool channelType(ChannelType a, ChannelType b) = 0;
    virtual double convertToUserUnits(ChannelType type, double value) = 0;
    virtual double convertFromUserUnits(ChannelType type, double value) = 0;
    virtual QString getUnitsLocalisedString(ChannelType type) = 0;
    // "N/A" for a channel without a valid reading.
    virtual QString getChannelConvertedValueAsLocalisedString(qint64 channel, bool withUnits) = 0;
    // The change over the last hour in the user's units; 0 (no change) when
    // the channel has no valid reading now.
    virtual double getChannelDelta(qint64 channel) = 0;
    // The stored metric value of the channel's quantity that many minutes
    // ago; NaN when that minute holds no reading of it.
    virtual double getUnconvertedChannelDataXMinutesAgo(qint64 channel, qint64 minutes) = 0;

    // --- weather data -----------------------------------------------------
    // Dictionaries from a quantity's key ("external_temperature", "aux_rh3",
    // "current_conditions" ...) to an entry {"value": metric, "converted_value":
    // in the user's units, "valid": bool}.
    virtual QVariantMap getCurrentWeatherData() = 0;
    virtual QVariantMap getWeatherDataAtDate(const QDateTime& date) = 0;
    virtual PlugInStatsReply processQuery(const PlugInStatsQuery& query) = 0;
    // The result of the first STAT$...$ tag of the text, or "Syntax error".
    virtual QString processStatStringQuery(const QString& text) = 0;
    // True when the current data can be trusted.
    virtual bool isDataValid() = 0;

protected:
    virtual ~AppPlugInManagerAPI() = default;
};

// A tool. Operations are listed in the order of a tool's life. Pure virtual
// ones are required; the others have the defaults the host uses for a tool
// that does not provide them.
class AppPlugIn
{
public:
    // A tool with this category is a communications tool (a button of the
    // preferences window); any other goes on the Tools menu.
    static constexpr qint64 kCommsToolCategory = 3;

    virtual ~AppPlugIn() = default;

    // External tools only, asked first: must answer 1.
    virtual qint64 interfaceVersion() = 0;
    // Once: the tool's host object, kept for the tool's life.
    virtual void initWithSkyloom(AppPlugInManagerAPI* host) = 0;
    virtual qint64 pluginVersion() { return 0; }
    virtual qint64 category() { return 0; }
    // The tool's key and the title of its Tools menu item.
    virtual QString name() = 0;
    // The picture of a communications tool's button.
    virtual QImage getImage() { return QImage(); }
    // The user picked the tool (menu, tool button, or reopening at start).
    virtual void selectedFromMenu() = 0;
    // Periodically, after requestUpdates().
    virtual void update() {}
    // Once, when the program quits: save and end.
    virtual void quit() {}
    // Only for the tool named "Current Conditions Calculator": the conditions
    // text in and out.
    virtual void setCC(const QString& text) { Q_UNUSED(text); }
    virtual QString getCC() { return QString(); }
};

#define AppPlugIn_iid "com.ostrel.skyloom.AppPlugIn/1"
Q_DECLARE_INTERFACE(AppPlugIn, AppPlugIn_iid)
