#pragma once
// The station driver interface: the one contract between Skyloom and a station
// driver plug-in. A driver is a Qt plug-in library whose root object derives
// from QObject and StationDriver and names StationDriver_iid in its
// Q_PLUGIN_METADATA and Q_INTERFACES. It needs Qt only: nothing here refers to
// the program's own code.
//
// Both directions of the contract are here:
//   StationDriver            what the host asks of a driver;
//   StationPlugInManagerAPI  the host services a driver may call back;
// and the records that cross between them (ChannelReading, HistoricalRecord,
// HWWeatherRecord) with the ChannelType codes.
//
// Everything that crosses is metric: degrees Celsius, millibars, km/h, mm,
// mm per hour, percent, W/m^2, degrees of direction.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtPlugin>
#include <QtCore/qglobal.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

class SkyloomDataManager;
class SyntheticChannelManager;

// ---------------------------------------------------------------------------
// Channel codes

// What a channel measures. Drivers answer one per channel; the host adds the
// derived codes 500, 501 and 503 to 507 itself.
using ChannelType = qint32;

enum ChannelTypeCode : ChannelType {
    kChannelNone = 0,                     // the type of an index that has no channel
    kChannelOutsideTemperature = 1,       // degC
    kChannelDewPoint = 2,                 // degC
    kChannelWindChill = 3,                // degC
    kChannelPressure = 4,                 // mb, relative (sea level)
    kChannelWindSpeed = 5,                // km/h
    kChannelAverageWindSpeed = 6,         // km/h, 10-minute average
    kChannelWindDirection = 7,            // degrees
    kChannelAverageWindDirection = 8,     // degrees
    kChannelRainRate = 9,                 // mm per hour
    kChannelDailyRain = 10,               // mm
    kChannelTotalRain = 11,               // mm, a running counter
    kChannelOutsideHumidity = 12,         // %
    kChannelInsideHumidity = 13,          // %
    kChannelInsideTemperature = 14,       // degC
    kChannelGust1Minute = 15,             // km/h; 16, 17, 18: 5, 10, 15 minutes
    kChannelGust5Minutes = 16,
    kChannelGust10Minutes = 17,
    kChannelGust15Minutes = 18,
    kChannelGustDirection1Minute = 19,    // degrees; 20, 21, 22: 5, 10, 15 minutes
    kChannelGustDirection5Minutes = 20,
    kChannelGustDirection10Minutes = 21,
    kChannelGustDirection15Minutes = 22,
    kChannelSolarRadiation = 23,          // W/m^2
    kChannelUVIndex = 24,                 // index
    kChannelExtraTemperature1 = 25,       // degC, 25 to 32: extra temperatures 1 to 8
    kChannelExtraTemperature8 = 32,
    kChannelExtraHumidity1 = 33,          // %, 33 to 40: extra humidities 1 to 8
    kChannelExtraHumidity8 = 40,
    kChannelLeafWetness1 = 41,            // 0 to 15, 41 to 44
    kChannelLeafWetness4 = 44,
    kChannelSoilMoisture1 = 45,           // centibar 0 to 255, 45 to 48
    kChannelSoilMoisture4 = 48,
    kChannelLeafTemperature1 = 49,        // degC, 49 to 52
    kChannelLeafTemperature4 = 52,
    kChannelSoilTemperature1 = 53,        // degC, 53 to 56
    kChannelSoilTemperature4 = 56,
    kChannelMonthlyRain = 57,             // mm
    kChannelYearlyRain = 58,              // mm
    kChannelDailyET = 59,                 // mm
    kChannelMonthlyET = 60,               // mm
    kChannelYearlyET = 61,                // mm
    kChannelCO2_1 = 62,                   // concentration, 62 to 65
    kChannelCO2_4 = 65,
    kChannelCloudBase = 500,              // feet, derived by the host
    kChannelHeatIndex = 501,              // degC, derived by the host
    kChannelWindRun = 502,                // pseudo channel of the channel interface only
    kChannelSynthetic1 = 503,             // 503 to 507: synthetic channels 1 to 5
    kChannelSynthetic5 = 507,
    kChannelGoodComms = 1000,             // count of good communications
    kChannelBadComms = 1001,              // count of failed communications
    kChannelBadCommsExtra = 1002,         // further failures, added to 1001's count
    kChannelImplausible = 1003,           // count of implausible readings
};

// A reading value of exactly this means that the driver has no value.
inline constexpr double kNoChannelValue = -10000.0;

// The host's channel table has 100 slots and adds 7 derived channels.
inline constexpr qint64 kMaxDriverChannels = 93;

// ---------------------------------------------------------------------------
// Records that cross the interface. All are standard-layout plain values with
// the platform's natural alignment, because they cross between separately
// built libraries; the static_asserts below pin the layout.

// One channel's current reading, as getChannelData() returns it.
struct ChannelReading {
    double value = 0.0;          // metric; kNoChannelValue = no value
    qint64 sensor_errors = 0;    // the driver's count of failed readings of this sensor
    bool valid = false;          // a current, plausible reading
};

// A value with its validity flag, the element of the extra-sensor arrays.
struct FlaggedValue {
    double value;
    bool valid;
};

// One archive sample of the station's own logger. A flag is true when the
// value before it is present.
struct HistoricalRecord {
    double ext_temperature_in_C;
    bool got_ext_temperature;
    qint64 ext_humidity;                     // whole percent
    bool got_ext_hum;
    double int_temperature_in_C;
    bool got_int_temperature;
    qint64 int_humidity;                     // whole percent
    bool got_int_hum;
    double dewpoint_in_C;
    bool got_dewpoint;
    double rel_pressure_in_MB;
    bool got_rel_pressure;
    double precipitation_in_mm_per_hour;     // rain rate
    bool got_precipitation_per_hour;
    double total_rain_in_mm;
    bool got_total_rain;
    double precipitation_in_mm_24hour;       // daily rain
    bool got_precipitation_per_24hour;
    double windspeed_in_KMH;                 // the flag also stands for the gusts
    bool got_windspeed;
    double winddirection_in_degrees;
    bool got_winddirection;
    double windchill_in_C;
    bool got_windchill;
    double average_windspeed_in_KMH;
    bool got_average_windspeed;
    double average_winddirection;
    double windgust_in_KMH_1_mins;
    double windgust_in_KMH_5_mins;
    double windgust_in_KMH_10_mins;
    double windgust_in_KMH_15_mins;
    double wind_gust_dir1minute;
    double wind_gust_dir5minute;
    double wind_gust_dir10minute;
    double wind_gust_dir15minute;
    double solar_radiation_WM2;
    bool got_solar_radiation;
    double uv_index;
    bool got_uv_index;
    double et_in_mm;
    FlaggedValue Sm1toSm4[4];                // soil moisture
    FlaggedValue St1toSt4[4];                // soil temperatures
    FlaggedValue Lw1toLw4[4];                // leaf wetness
    FlaggedValue T1toT4[4];                  // extra temperatures 1 to 4
    FlaggedValue H1toH4[4];                  // extra humidities 1 to 4
    FlaggedValue CO2_1toCO2_4[4];
};

// The station record: the station's current weather, every value metric with
// its validity flag. A plain value, always copied whole. The host, the
// program and drivers use this same layout.
struct HWWeatherRecord {
    double ext_temperature_in_C;
    bool got_ext_temperature;
    qint64 ext_humidity;                     // whole percent
    bool got_ext_hum;
    double int_temperature_in_C;
    bool got_int_temperature;
    qint64 int_humidity;                     // whole percent
    bool got_int_hum;
    double dewpoint_in_C;
    bool got_dewpoint;
    double rel_pressure_in_MB;
    bool got_rel_pressure;
    double precipitation_in_mm_per_hour;     // rain rate
    bool got_precipitation_per_hour;
    double total_rain_in_mm;                 // the station's running total
    bool got_total_rain;
    double precipitation_in_mm_24hour;       // rain today
    bool got_precipitation_per_24hour;
    double windspeed_in_KMH;
    bool got_windspeed;
    double winddirection_in_degrees;
    bool got_winddirection;
    double windchill_in_C;
    bool got_windchill;
    char current_conditions[1024];           // UTF-8, NUL-terminated
    bool got_current_conditions;
    double average_windspeed_in_KMH;         // 10-minute average
    bool got_average_windspeed;
    double average_winddirection;
    double windgust_in_KMH_1_mins;
    double windgust_in_KMH_5_mins;
    double windgust_in_KMH_10_mins;
    double windgust_in_KMH_15_mins;
    double wind_gust_dir1minute;
    double wind_gust_dir5minute;
    double wind_gust_dir10minute;
    double wind_gust_dir15minute;
    double solar_radiation_WM2;
    bool got_solar_radiation;
    double uv_index;
    bool got_uv_index;
    FlaggedValue T1toT8[8];                  // extra temperatures
    FlaggedValue H1toH8[8];                  // extra humidities
    FlaggedValue Sm1toSm4[4];                // soil moisture
    FlaggedValue Lw1toLw4[4];                // leaf wetness
    FlaggedValue St1toSt4[4];                // soil temperatures
    FlaggedValue Lt1toLt4[4];                // leaf temperatures
    FlaggedValue Sy1toSy8[8];                // synthetic channels 1 to 5 (6 to 8 unused)
    FlaggedValue CO2_1toCO2_4[4];
    double monthly_rain;
    bool got_monthly_rain;
    double yearly_rain;
    bool got_yearly_rain;
    double daily_et;
    bool got_daily_et;
    double monthly_et;
    bool got_monthly_et;
    double yearly_et;
    bool got_yearly_et;
    quint64 good_comms;
    quint64 bad_comms;
    quint64 implausible_data;
    bool got_comms;                          // the driver's data are fresh
    double time_of_last_write;               // driver's last update, seconds since 1970
};

static_assert(std::is_standard_layout_v<ChannelReading> && std::is_trivially_copyable_v<ChannelReading>);
static_assert(sizeof(ChannelReading) == 24);
static_assert(offsetof(ChannelReading, sensor_errors) == 8 && offsetof(ChannelReading, valid) == 16);
static_assert(std::is_trivial_v<FlaggedValue> && sizeof(FlaggedValue) == 16 && offsetof(FlaggedValue, valid) == 8);

static_assert(std::is_standard_layout_v<HistoricalRecord> && std::is_trivial_v<HistoricalRecord>);
static_assert(sizeof(HistoricalRecord) == 704);
static_assert(offsetof(HistoricalRecord, average_winddirection) == 208);
static_assert(offsetof(HistoricalRecord, et_in_mm) == 312);
static_assert(offsetof(HistoricalRecord, Sm1toSm4) == 320);
static_assert(offsetof(HistoricalRecord, CO2_1toCO2_4) == 640);

static_assert(std::is_standard_layout_v<HWWeatherRecord> && std::is_trivial_v<HWWeatherRecord>);
static_assert(offsetof(HWWeatherRecord, current_conditions) == 185);
static_assert(offsetof(HWWeatherRecord, got_current_conditions) == 1209);
static_assert(offsetof(HWWeatherRecord, average_windspeed_in_KMH) == 1216);
static_assert(offsetof(HWWeatherRecord, T1toT8) == 1336);
static_assert(offsetof(HWWeatherRecord, CO2_1toCO2_4) == 1976);
static_assert(offsetof(HWWeatherRecord, good_comms) == 2120);
static_assert(offsetof(HWWeatherRecord, got_comms) == 2144);
static_assert(offsetof(HWWeatherRecord, time_of_last_write) == 2152);
static_assert(sizeof(HWWeatherRecord) == 2160);

// ---------------------------------------------------------------------------
// Host services a driver may call at any time after initWithSkyloom(). The
// host object outlives every driver; a driver keeps the pointer, never owns it.
class StationPlugInManagerAPI
{
public:
    // Appends the text to the user log on the main thread; does not wait.
    virtual void logString(const QString& text) = 0;
    // Mails `body` with `subject` to the administrator address (setting
    // Email1). True when the mail was accepted for sending. The setting
    // sendAdminEmail is not consulted: a driver that honours it tests it.
    virtual bool sendAdminEmail(const QString& body, const QString& subject) = 0;
    // Weather formulas: dew point from humidity % and temperature degC; wind
    // chill from temperature degC and wind km/h; the signed smallest angle in
    // degrees (-180 to 180, clockwise positive) from `current` to `wanted`.
    virtual double calcDewpointInC(double humidity, double temperature_in_C) = 0;
    virtual double calcWindChillInC(double temperature_in_C, double windspeed) = 0;
    virtual double GetAngularDiff(double current, double wanted) = 0;
    // A counted pause of station polling, and its end. Main thread only. With
    // `wait` the call blocks until the pass in progress has ended (at most
    // about 12 seconds) and answers false when it did not end in time.
    virtual bool stopUpdateThread(bool wait) = 0;
    virtual void startUpdateThread() = 0;
    // The store's total rain counter of its newest real sample, in mm.
    virtual double getLastKnownRawRainInMM() = 0;
    // The date of the last sample that the store took from the station's logger.
    virtual QDateTime getLastKnownGoodDataDate() = 0;
    // The setting locElevation, in metres.
    virtual double getStationAltitudeInMetres() = 0;
    // The archive-download progress window: open for n records, report record
    // i done, close. The ...Num forms take a number in a QVariant.
    virtual void showHistoricalProgress(double n) = 0;
    virtual void showHistoricalProgressNum(const QVariant& n) = 0;
    virtual void updateHistoricalProgress(double i) = 0;
    virtual void updateHistoricalProgressNum(const QVariant& i) = 0;
    virtual void closeHistoricalProgress() = 0;
    // A critical alert with the buttons "OK" and "Quit" on the main thread;
    // waits for the answer. "Quit" ends the program.
    virtual void performCriticalAlertWithQuit(const QString& title, const QString& message) = 0;
    // Set and clear the flag that holds back the sampling cycle.
    virtual void stopWeatherSampling() = 0;
    virtual void startWeatherSampling() = 0;
    // The program's data store and synthetic channel manager (opaque to
    // drivers built outside the program).
    virtual SkyloomDataManager* get_SLdatamanager() = 0;
    virtual SyntheticChannelManager* getSyntheticChannelManager() = 0;

    virtual ~StationPlugInManagerAPI() = default;
};

// ---------------------------------------------------------------------------
// A station driver. Operations are listed in the order of a driver's life.
// Pure virtual ones are required; the others have the defaults the host uses
// for a driver that does not provide them.
//
// Threads: load, connection, testForStation, showPrefs, sleep, awake, quit and
// the archive reads come from the main thread; prepareToRun, updateData and
// getTimeOfLastUpdate from the station polling thread. The host serialises
// every call into a driver, so a driver never sees two calls at once, but
// calls do arrive from several threads.
class StationDriver
{
public:
    virtual ~StationDriver() = default;

    // Once, right after the plug-in is loaded: the host object, kept for life.
    virtual void initWithSkyloom(StationPlugInManagerAPI* host) = 0;
    // A display name unique among installed drivers; the key of the setting
    // stationDriverName1.
    virtual QString getName() = 0;
    virtual quint64 interfaceVersion() = 0;

    // True: the driver talks over the network and is given an IP address.
    virtual bool isIPBased() { return false; }
    // True: the driver is given no communications path.
    virtual bool isUSBBased() { return false; }
    // True when a station answers at `commsPath` (a path or an address).
    virtual bool testForStation(const QString& commsPath) = 0;
    // Connects: the IP address for an IP driver, an empty text for a USB
    // driver, else the communications path. Below 0: failed.
    virtual qint64 initialiseComms(const QString& commsPath) = 0;

    // Asked once when polling starts.
    virtual double getUpdateRateInSeconds() = 0;
    virtual quint64 getNumberOfChannels() = 0;                  // at most kMaxDriverChannels
    virtual ChannelType getChannelType(qint64 channel) = 0;     // fixed for the driver's life

    // On the polling thread: once before the first pass, then once per pass.
    virtual void prepareToRun() = 0;
    virtual void updateData() = 0;

    // Seconds since 1970 of the last good reading; 0 when there has been none.
    virtual double getTimeOfLastUpdate() = 0;
    // The current reading of a channel, published whole at the end of a pass.
    virtual ChannelReading getChannelData(qint64 channel) = 0;
    // The channel's name; an empty text makes the host show its own.
    virtual QString getChannelName(qint64 channel) = 0;
    // The highest rain rate (mm/h) since the previous call; then restarts at 0.
    virtual double getAndResetHighestRainRate() = 0;

    // Archive reads. True when the record has been filled.
    virtual bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) = 0;
    virtual bool getOldestHistoricalFromHW(HistoricalRecord* record) = 0;
    // The archive interval in minutes; the host takes below 1 as 10, and as
    // a station that keeps no archive (gap filling then does not ask for one).
    virtual qint64 getLoggerTimeInMinutes() { return 10; }

    virtual QString getForecastString() { return QStringLiteral("Forecast not supported by hardware"); }
    virtual QString getShortForecastString() { return QString(); }
    virtual double getRainStormValue() { return 0.0; }                  // mm
    virtual QDateTime getRainStormStartDate() { return QDateTime(); }   // invalid: none

    // Main thread: the driver's own settings window.
    virtual void showPrefs() = 0;
    // The computer is about to sleep / has woken.
    virtual void sleep() = 0;
    virtual void awake() = 0;
    // Let go of held resources; stay able to answer updateData afterwards.
    virtual void quit() {}
};

#define StationDriver_iid "com.ostrel.skyloom.StationDriver/1"
Q_DECLARE_INTERFACE(StationDriver, StationDriver_iid)
