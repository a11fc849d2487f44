#pragma once
// The station driver host: the one object through which the program reaches
// its weather station.
//
// It loads every driver plug-in it finds, selects and connects one by name,
// keeps the channel table (the driver's channels, then cloud base, heat index
// and synthetic channels 1 to 5), runs the station polling thread, rebuilds
// the station record after every pass, answers per-channel questions, keeps
// the calibration list, relays archive reads and forecasts, and serves drivers
// the host services of StationPlugInManagerAPI.
//
// Calls into a driver are serialised: one at a time, whatever the thread.
// After each pass the polling thread takes a snapshot of the driver's
// readings, names and forecast under that same serialisation, and every other
// thread reads channels from the snapshot, so no reader waits for a pass.
// The driver's constant answers (IP or USB based, its archive interval) are
// taken when it is loaded, connected or started, so that the main thread never
// waits behind a poll that is held up by a slow or silent station.
//
// Threads: loading, connection, tests, start, the stop count, archive reads
// and windows belong to the main thread; channel and record readers may call
// from any thread.
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "StationDriver.h"
#include "station/CalibrationData.h"
#include "store/HWWeatherRecord.h"
#include "store/StationLinkCounters.h"
#include "weather/WeatherSample.h"
#include "station/SampleSource.h"
#include "station/StationHostContext.h"

class CommsFailureMonitor;
class HistoricalProgressWindow;
class QPluginLoader;
class WeatherStationThreadObject;

class StationPlugInManager : public QObject, public StationPlugInManagerAPI, public SampleSource
{
    Q_OBJECT
public:
    // `context` belongs to the caller and outlives the host (nullptr: the
    // defaults). Loads the drivers from Paths::stationPluginFolders().
    explicit StationPlugInManager(StationHostContext* context, QObject* parent = nullptr);
    // Loads the drivers from `folders`, in order (tests point this at their own).
    StationPlugInManager(StationHostContext* context, const QStringList& folders, QObject* parent = nullptr);
    ~StationPlugInManager() override;

    // --- drivers ------------------------------------------------------------
    void loadAllBundles(const QStringList& folders);
    QStringList getNamesOfDrivers() const;
    bool isStationIPBased(const QString& name);
    bool isStationUSBBased(const QString& name);
    bool connectToStation(const QString& name, const QString& commsPath, const QString& ipAddress);
    bool testForStation(const QString& name, const QString& commsPath);
    // Asks the named driver whether a station answers where connectToStation
    // would connect it, without selecting the driver. Any thread (the
    // controller's reconnection attempts run in the background).
    bool probeStation(const QString& name, const QString& commsPath, const QString& ipAddress);
    // Builds the channel table, loads the calibration and starts polling.
    // False (and logged) when the driver is unknown or has too many channels.
    bool startThread(const QString& name, const QString& commsPath = QString());
    bool stopUpdateThread(bool wait) override;
    void startUpdateThread() override;
    qint64 stopCount() const;
    bool isPolling() const;
    // One pass as the polling thread makes it (driver update, then the record
    // rebuild); for tools and tests, only while polling is paused.
    void pollOnce() { pollingPass(); }
    // The polling thread's next pass at once rather than at the end of the
    // driver's update period (a pass in progress is followed by another).
    void pollSoon();
    void doSleep();
    void doAwake();
    // At quit: ends polling (a pass in progress gives up its waits), then
    // sends the driver quit.
    void performQuit();
    void showHardwarePrefs();
    QString getStationAbbreviatedName();
    qint64 getWDHardwareCode();
    static qint64 stationTypeCodeForName(const QString& name);
    qint64 getLoggerTimeInMinutes();
    // Whether the connected driver keeps an archive: it gives an archive
    // interval of at least a minute. False without a driver.
    bool keepsArchive() const { return m_activeDriver.load() && m_keepsArchive.load(); }
    bool downloadHistoricalFromHW(const QDateTime& date);
    bool getOldestHistoricalFromHW(HistoricalRecord* record);
    bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record);
    QString getForecastString();
    QString getShortForecastString();
    double getConvertedRainStormValue();
    QDateTime geRainStormStartDate();
    double getAndResetHighestRainRate();
    // The driver's plug-in object (for diagnostics and tests); nullptr when unknown.
    QObject* driverObject(const QString& name) const;

    // --- the station record -----------------------------------------------
    // One polling pass after the driver's update: rebuilds the station record
    // from the driver's channels and hands it on (the polling thread calls
    // this; it never waits for the main thread).
    void updateImmediateWeather();
    // A copy of the host's record as last published; left unchanged when stale.
    void getImmediateWeather(HWWeatherRecord* record) const;
    // The newest sample: made once per polling pass from the calibrated
    // record (its measured quantities, SamplePipeline::measured, and the
    // derived values) and kept with its time (0 and nothing
    // measured before the first fresh pass and while the data is stale).
    // Every reader of the present takes this one; any thread.
    WeatherSample immediateSample() const;
    // The link counters of the last fresh rebuild.
    StationLinkCounters linkCounters() const;
    bool getCommsFlag() const override;
    bool isDataStale() const override { return m_dataStale.load(); }
    // The driver's time of its last good update (seconds since 1970), 0 when
    // none yet.
    double timeOfLastUpdate() const override;
    // Once per sample, main thread. The newest sample's measured quantities
    // (those of the last polling pass), timed now, as the cycle's sample.
    WeatherSample readSample() override;
    double getAndResetHighestWindSpeed();
    std::optional<double> takeHighestRainRate() override { return getAndResetHighestRainRate(); }
    std::optional<double> takeHighestWindSpeed() override { return getAndResetHighestWindSpeed(); }
    QString getCurrentConditionsString(double rainRate, double humidity, double temperature, double solar);
    // A DataSelector's quantity of the newest sample (immediateSample) in the
    // user's units; kNoLiveValue when the sample lacks it. Today's rain
    // without the station's own is the store's, carried by the sample.
    static constexpr double kNoLiveValue = 1000000.0;
    double getRealTimeDataConverted(int selector) const;
    // The newest sample with today's rain (dailyRain_mm) by that one rule,
    // in millimetres: what outputs that hand the sample on (the remote
    // protocol, the scripting keys) give as today's rain.
    WeatherSample immediateSampleWithRainToday() const;
    // Whether the newest sample holds a DataSelector's quantity.
    bool hasRealTimeData(int selector) const;
    bool getCommsStale() const;
    // A stored minute that a reading stands for as a sample (for uploads of
    // past data; SamplePipeline::fromMinute); nothing for any other minute.
    std::optional<WeatherSample> historicalSample(const QDateTime& date);
    CommsFailureMonitor* commsFailureMonitor() const { return m_commsFail; }

    // --- calibration ------------------------------------------------------
    static bool channelTypeIsAllowedForCalibration(ChannelType type);
    void loadCalibrationData();
    bool saveArray();
    void clearCalibrationData();
    double getCalibrationOffset(qint64 channel) const;
    CalibrationData& calibration() { return m_calibration; }

    // --- current channel values -------------------------------------------
    qint64 getNumberOfChannels() const;
    ChannelType getChannelType(qint64 channel) const;
    QString getChannelName(qint64 channel);
    double getCurrentChannelData(qint64 channel);
    double correctForOffset(qint64 channel, double value) const;
    // In the units of `selector`; none unless the channel has a valid reading
    // (channel -1 with the rain units: today's rain, when there is one).
    std::optional<double> getCurrentChannelDataConverted(qint64 channel, int selector);
    bool getCurrentChannelStatus(qint64 channel);
    qint64 getCurrentChannelSensorErrorCount(qint64 channel);
    bool channelExists(ChannelType type);
    qint64 findChannelOfType(ChannelType type) const;
    static int convertChannelTypeToSel(ChannelType type);
    double getChannelData(ChannelType type, qint64 sampleIndex);
    // getChannelData of each index, read as one series (any thread): the
    // quantities the store holds come from its series read, which reads each
    // month once and holds its lock only briefly. Empty without a valid
    // channel of the type.
    std::vector<double> getChannelSeries(ChannelType type, const std::vector<qint64>& sampleIndexes);

    // --- archive-download window (main thread) ------------------------------
    bool isHistoricalDLInProgress() const;
    HistoricalProgressWindow* progressWindow() const { return m_progress; }

    // --- host services for drivers (StationPlugInManagerAPI) ----------------
    void logString(const QString& text) override;
    bool sendAdminEmail(const QString& body, const QString& subject) override;
    double calcDewpointInC(double humidity, double temperature_in_C) override;
    double calcWindChillInC(double temperature_in_C, double windspeed) override;
    double GetAngularDiff(double current, double wanted) override;
    double getLastKnownRawRainInMM() override;
    QDateTime getLastKnownGoodDataDate() override;
    double getStationAltitudeInMetres() override;
    void showHistoricalProgress(double n) override;
    void showHistoricalProgressNum(const QVariant& n) override;
    void updateHistoricalProgress(double i) override;
    void updateHistoricalProgressNum(const QVariant& i) override;
    void closeHistoricalProgress() override;
    void performCriticalAlertWithQuit(const QString& title, const QString& message) override;
    void stopWeatherSampling() override;
    void startWeatherSampling() override;
    SkyloomDataManager* get_SLdatamanager() override;
    SyntheticChannelManager* getSyntheticChannelManager() override;

    StationHostContext& context() const { return *m_context; }

    // A line for the user log, written on the main thread (any thread may call).
    void userLog(const QString& text);

private:
    struct Snapshot {
        QVector<ChannelReading> readings;
        QVector<QString> names;
        double timeOfLastUpdate = 0.0;
        QString forecast;
        QString shortForecast;
        double rainStorm = 0.0;
        QDateTime rainStormStart;
    };

    int indexOfDriver(const QString& name) const;
    StationDriver* driverNamed(const QString& name) const;
    void onMainThread(std::function<void()> work);
    bool isMainThread() const;
    double now() const;
    void pollingPass();
    void takeSnapshot();
    ChannelReading readingOf(qint64 channel);
    void correctHistoricalRecord(HistoricalRecord* r);
    void rebuild(HWWeatherRecord& w);
    void announceStaleness(bool stale);
    qint64 loggerMinutesOf(StationDriver* d);
    bool stationTypeTurnsLoop();
    void ensureProgressWindow();

    StationHostContext* m_context;

    // Drivers, in load order.
    QVector<StationDriver*> m_driverInstances;
    QVector<QObject*> m_driverObjects;
    QStringList m_driverNames;
    QVector<bool> m_driverIPBased;      // taken at load
    QVector<bool> m_driverUSBBased;
    std::atomic<qint64> m_loggerMinutes{10};   // taken at connect and start
    std::atomic<bool> m_keepsArchive{true};  // the same
    // The wind speed and gust multipliers, kept by the station group's changes.
    std::atomic<double> m_windMultiplier{1.0};
    std::atomic<double> m_gustMultiplier{1.0};
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    std::atomic<StationDriver*> m_activeDriver{nullptr};
    QString m_activeName;
    // Every call into a driver holds this.
    mutable std::recursive_mutex m_driverLock;

    // The channel table (written once, before polling starts).
    std::atomic<qint64> m_numberOfChannels{0};   // n
    std::atomic<qint64> m_exportedChannels{0};   // n + 7
    ChannelType m_channelIdentifiers[100] = {};

    // Polling.
    std::unique_ptr<WeatherStationThreadObject> m_thread;
    mutable QMutex m_stopLock;
    qint64 m_stopCount = 0;
    std::atomic<bool> m_polling{false};

    // The driver's readings as of the last pass.
    mutable QMutex m_snapshotLock;
    Snapshot m_snapshot;
    double m_highestRainRate = 0.0;
    // The driver's time of last update when the highest rain rate was last
    // handed out: no good poll since then means the rate is held, not 0.
    double m_rainRateUpdateTime = -1.0;

    // Station records.
    HWWeatherRecord m_working;                  // polling thread only
    mutable QMutex m_recordLock;
    HWWeatherRecord m_hwWeather;                // as last published
    double m_highestWindspeedSeen = 0.0;
    mutable QMutex m_controllerLock;
    HWWeatherRecord m_controllerRecord;         // the last fresh rebuild
    WeatherSample m_newestMeasured;             // its measured quantities
    WeatherSample m_newest;                     // and with its derived values
    std::atomic<bool> m_dataStale{false};
    bool m_oldDataStale = false;
    bool m_staleAnnounced = false;              // polling thread only
    bool m_haveDailyRain = false;               // polling thread only
    double m_windOffset = 0.0;
    double m_windDirOffset = 0.0;
    mutable QMutex m_conditionsLock;
    QString m_pluginConditions;                 // refreshed on the main thread

    CalibrationData m_calibration;
    CommsFailureMonitor* m_commsFail = nullptr;
    HistoricalProgressWindow* m_progress = nullptr;
};
