#pragma once
// The host object a tool is given: every AppPlugInManagerAPI service, served
// from the plug-in host, its channel interface and its weather data.
//
// Each tool has one of its own, so that the host knows who asks: a tool's
// passwords are kept under keychain accounts that carry its name, apart from
// the program's own passwords and from other tools'. The program's own
// windows get one without a tool, which has no keychain access.
//
// A host object outlives its host (tools are never unloaded); once the host is
// gone it answers nothing.
#include "AppPlugIn.h"

class AppPlugInManager;
class ChannelInterface;
class PlugInWeatherData;

class AppPlugInHostServices final : public AppPlugInManagerAPI
{
public:
    AppPlugInHostServices(AppPlugInManager* host, AppPlugIn* owner);
    ~AppPlugInHostServices() override = default;

    // The host is going away.
    void detach() { m_host = nullptr; }
    AppPlugIn* owner() const { return m_owner; }
    // The keychain account of a tool's key: the tool's name, ": ", the key.
    static QString accountFor(const QString& plugInName, const QString& key);

    void requestUpdates(AppPlugIn* plugIn, double updateRate) override;
    void windowClosing(const QString& name) override;
    void logString(const QString& text) override;
    QString getCurrentConditionsString() override;
    void setCurrentConditionsString(const QString& text) override;
    QString customWebOutputPath() override;
    bool FTPUsingCustomWebSettings(const QString& path) override;
    void quitSkyloom() override;
    QString getCurrentTimeAsLocalisedString() override;
    QString getCurrentDateAsLocalisedString() override;
    QString getBarometricTrendAsLocalisedString() override;
    qint64 getBarometricTrendNumeric() override;
    qint64 setPassword(const QString& password, const QString& key) override;
    QString getPasswordForKey(const QString& key) override;
    qint64 getSLVersion() override;
    qint64 getSLBuildNum() override;
    QDateTime getDateOfOldestSample() override;
    double getLatitude() override;
    double getLongitude() override;
    double getAltitude() override;
    QString getStationName() override;
    qint64 getStationID() override;

    qint64 getNumberOfChannels() override;
    ChannelType getChannelType(qint64 channel) override;
    double getChannelValue(qint64 channel) override;
    bool getChannelStatus(qint64 channel) override;
    qint64 getChannelSensorErrorCount(qint64 channel) override;
    QString getChannelLocalisedName(qint64 channel) override;
    qint64 getFirstChannelOfType(ChannelType type) override;
    int convertFromChannelTypeToDataSel(ChannelType type) override;
    int convertFromChannelTypeToBaseType(ChannelType type) override;
    int convertChannelTypeToBaseType(ChannelType type) override;
    int convertFromChannelTypeToStatsType(ChannelType type) override;
    bool channelType(ChannelType a, ChannelType b) override;
    double convertToUserUnits(ChannelType type, double value) override;
    double convertFromUserUnits(ChannelType type, double value) override;
    QString getUnitsLocalisedString(ChannelType type) override;
    QString getChannelConvertedValueAsLocalisedString(qint64 channel, bool withUnits) override;
    double getChannelDelta(qint64 channel) override;
    double getUnconvertedChannelDataXMinutesAgo(qint64 channel, qint64 minutes) override;

    QVariantMap getCurrentWeatherData() override;
    QVariantMap getWeatherDataAtDate(const QDateTime& date) override;
    PlugInStatsReply processQuery(const PlugInStatsQuery& query) override;
    QString processStatStringQuery(const QString& text) override;
    bool isDataValid() override;

private:
    const ChannelInterface* channels() const;
    const PlugInWeatherData* weather() const;
    // The keychain account of `key` for the owning tool; "" when there is none.
    QString account(const QString& key) const;

    AppPlugInManager* m_host;
    AppPlugIn* m_owner;
    mutable QString m_ownerName;   // asked once, at the first keychain call
};
