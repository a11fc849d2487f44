/*
 * Joins the interfaces of the driver in one plugin object: StationDriver for the program,
 * WLLDriverControls for the settings window and WLLHost for the driver's own parts. WLLHost is
 * inherited privately, so only the class itself can hand the object out in that role, as it does
 * to the station and the connection. Polls run through updateData() on the polling thread, while
 * the station's readers may be called from any thread. Operations the device has no data for are
 * answered here with fixed values.
 */
#pragma once
#include <QObject>
#include <QPointer>

#include <memory>

#include "HWSetupWindowWeatherLinkLive.h"
#include "StationDriver.h"
#include "WLLChannelNames.h"
#include "WLLConnection.h"
#include "WLLDriverControls.h"
#include "WLLHost.h"
#include "WLLSettings.h"
#include "WLLStation.h"

// The station driver for the Davis WeatherLink Live: polls the device's local
// HTTP interface, checks and converts its readings and serves 63 channels to
// the program's station driver host.
class WeatherLinkLive : public QObject,
                        public StationDriver,
                        public WLLDriverControls,
                        private WLLHost
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StationDriver_iid)
    Q_INTERFACES(StationDriver)

public:
    WeatherLinkLive();
    ~WeatherLinkLive() override;

    // StationDriver
    void initWithSkyloom(StationPlugInManagerAPI* host) override;
    QString getName() override;
    quint64 interfaceVersion() override;
    bool isIPBased() override;
    bool testForStation(const QString& address) override;
    qint64 initialiseComms(const QString& address) override;
    double getUpdateRateInSeconds() override;
    quint64 getNumberOfChannels() override;
    ChannelType getChannelType(qint64 channel) override;
    void prepareToRun() override;
    void updateData() override;
    double getTimeOfLastUpdate() override;
    ChannelReading getChannelData(qint64 channel) override;
    QString getChannelName(qint64 channel) override;
    double getAndResetHighestRainRate() override;
    // Returns false and leaves the record untouched, as getOldestHistoricalFromHW() does, so
    // callers must not read the record afterwards.
    bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) override;
    bool getOldestHistoricalFromHW(HistoricalRecord* record) override;
    qint64 getLoggerTimeInMinutes() override;
    QString getForecastString() override;
    QString getShortForecastString() override;
    double getRainStormValue() override;
    QDateTime getRainStormStartDate() override;
    void showPrefs() override;
    void sleep() override;
    void awake() override;

    // The driver's other operations.
    qint64 driverVersion() const { return 201; }
    QString getDefaultChannelName(qint64 channel);
    QString loadChannelNamesArray();
    static QStringList defaultChannelNames() { return WLLChannelNames::defaultChannelNames(); }
    bool saveChannelNamesArray();
    QStringList getChannelNamesArray() const;
    bool downloadHistoricalFromHW() { return false; }
    bool getHistoricalWeather(const QDateTime&, HistoricalRecord*) { return false; }
    qint64 getStationArchiveInterval1() const { return archive_period; }
    // Does nothing, so archive_period keeps its initial value.
    void readArchivePeriodInMinutes() {}
    // This and the next three getters return fixed empty values. Battery state is served by
    // getStationVoltages() and transmittersHeard().
    QString getBatteryName(int) const { return QString(); }
    double getConsoleBatteryVoltage() const { return 0.0; }
    double getPSUVoltage() const { return 0.0; }
    int getNumberOfTxBatteries() const { return 0; }
    QObject* configurationWindowController() const { return nullptr; }

    // WLLDriverControls (the settings window and channel names sheet)
    void getStationVoltages(quint8* batteryMask, float* consoleVolts) override;
    quint16 transmittersHeard() override;
    void startPowerTest() override;
    bool stopUpdateThread() override;
    void startUpdateThread() override;
    // Hands out the driver's own list, not a copy, so a change made through it shows in the next
    // getChannelName().
    WLLChannelNames& channelNames() override { return m_names; }
    bool powerEmailSetting() override;
    void setPowerEmailSetting(bool on) override;

    // The connection, for the program's diagnostics and tests.
    WLLConnection& connection() { return m_connection; }
    // Null before showPrefs() and again once the window has been deleted.
    HWSetupWindowWeatherLinkLive* settingsWindow() const { return myHWSettingController1; }

private:
    // WLLHost
    void logString(const QString& text) override;
    bool sendAdminEmail(const QString& body, const QString& subject) override;
    double calcDewpointInC(double humidity, double temperatureC) override;
    double GetAngularDiff(double have, double wanted) override;
    bool boolSetting(const QString& key) override;
    QString stringSetting(const QString& key) override;
    void console(const QString& text) override;
    double now() override;

    // Null until initWithSkyloom(), so each use tests it first. The driver does not own the host
    // and never deletes it.
    StationPlugInManagerAPI* myController = nullptr;
    WLLSettings m_settings;
    WLLChannelNames m_names;
    // Keeps a reference to this object as its WLLHost, so it must not outlive the driver. Being
    // declared before m_connection, it is built first and destroyed after it.
    WLLStation m_station;
    WLLConnection m_connection;
    // Does not own the window; it turns null when the window is deleted, which keeps the
    // destructor from deleting it twice.
    QPointer<HWSetupWindowWeatherLinkLive> myHWSettingController1;
    // Stays 0, since no method assigns it, and both interval getters return that 0.
    qint32 archive_period = 0;
};
