#pragma once
// What the station driver host needs from the rest of the program. The
// controller implements it (an adapter in app) and hands it to the host it
// makes; it outlives the host. Every method but sampleMade has a default, the
// answer noted beside it, which a host given nothing gets; tests override what
// they need.
//
// Threads: methods marked "main thread" are only ever called on the main
// thread (the host hops there itself); the others may be called from any
// thread, including the station polling thread, and must not block on the
// main thread.
#include <QDateTime>
#include <QString>

#include <optional>

#include "StationDriver.h"
#include "store/MinuteSample.h"
#include "store/StationLinkCounters.h"
#include "weather/WeatherSample.h"

class SkyloomDataManager;
class SyntheticChannelManager;
struct HWWeatherRecord;

class StationHostContext
{
public:
    virtual ~StationHostContext() = default;

    // --- log, mail, time --------------------------------------------------
    // A line for the user log. Main thread. Default: the diagnostics log only.
    virtual void logEntry(const QString& /*text*/) {}
    // One mail request (subject, body, address); true when queued. Default: false.
    virtual bool sendEmail(const QString& /*subject*/, const QString& /*body*/, const QString& /*address*/)
    {
        return false;
    }
    // The program's current time, seconds since 1970. Default: Clock::current().
    virtual double currentTime();

    // --- weather texts (any thread) ---------------------------------------
    // The formulas' conditions text from rain rate, humidity, temperature, solar. Default: "".
    virtual QString conditionsText(double /*rainRate*/, double /*humidity*/, double /*temperatureC*/,
                                   double /*solar*/)
    {
        return {};
    }

    // --- controller -----------------------------------------------------
    // The conditions text set through scripting, "" when none or too old (any thread).
    virtual QString scriptedConditions() { return {}; }
    // The application plug-ins' conditions text, "" when none. Main thread.
    virtual QString pluginConditions() { return {}; }
    // Re-evaluate the synthetic channels (they limit themselves to once a minute). Main thread.
    virtual void updateSyntheticChannels() {}
    // Halt / resume the weather processes, with logging. Main thread.
    virtual void stopAllWeatherProcesses() {}
    virtual void runAllWeatherProcesses() {}
    // The controller's stop-weather-sampling flag. Any thread.
    virtual void setStopWeatherSamplingFlag(bool /*stop*/) {}
    // A critical alert with "OK" and "Quit"; "Quit" ends the program. Main
    // thread, modal. Default: a plain box whose "Quit" ends the event loop.
    virtual void criticalAlertWithQuit(const QString& title, const QString& message);
    // After every fresh polling pass, on the polling thread: the pass's one
    // sample and the link counters, for the current-conditions panel, the
    // gauges and adaptive sampling. Everything that shows the present takes
    // this sample; a context that drops it would leave them frozen.
    virtual void sampleMade(const WeatherSample& sample, const StationLinkCounters& counters) = 0;
    // The watchdog's download kick, while an archive download shows progress. Main thread.
    virtual void downloadKick() {}
    // Reset today's minima and maxima shown by the gauges. Main thread.
    virtual void resetMinMaxGauges() {}

    // --- synthetic channels (types 503 to 507; any thread) ----------------
    virtual double syntheticValue(ChannelType) { return 0; }
    virtual bool syntheticValid(ChannelType) { return false; }
    virtual double syntheticValueConverted(ChannelType) { return 0; }
    virtual int syntheticUnitsType(ChannelType) { return 0; }
    // Default: "Synthetic channel n".
    virtual QString syntheticName(ChannelType type);

    // --- store and units (any thread) -----------------------------------
    // convert:type: / reverseConvert:type: by DataSelector. Default: unchanged.
    virtual double convert(double value, int /*selector*/) { return value; }
    virtual double reverseConvert(double value, int /*selector*/) { return value; }
    // convertSingleUnit:type: / reverseConvertSingleUnit:type: (differences, no
    // offset shift) by units type. Default: unchanged.
    virtual double convertSingleUnit(double value, int /*unitsType*/) { return value; }
    virtual double reverseConvertSingleUnit(double value, int /*unitsType*/) { return value; }
    // get_units: of a DataSelector. Default: none (callers take 0 where
    // they need a number).
    virtual std::optional<int> getUnits(int /*selector*/) { return std::nullopt; }
    // Today's rain in user units, from a current total (getDailyRainWithCurrent:)
    // or from the store alone (getDailyRainConverted). Default: none.
    virtual std::optional<double> dailyRainWithCurrent(double /*totalRainMM*/) { return std::nullopt; }
    virtual std::optional<double> dailyRainConverted() { return std::nullopt; }
    virtual double lastKnownRawRainInMM() { return 0; }
    // Default: invalid.
    virtual QDateTime lastKnownGoodDataDate() { return {}; }
    // The oldest stored sample index (getOldestindex). Default: -1.
    virtual qint64 oldestIndex() { return -1; }
    // The store's stored minute of a date (getSample:), copied out; false
    // when no reading stands for it (readingStandsAt). Default: false.
    virtual bool sampleAtDate(const QDateTime& /*date*/, MinuteSample* /*sample*/) { return false; }
    // Default: nullptr.
    virtual SkyloomDataManager* dataManager() { return nullptr; }
    virtual SyntheticChannelManager* syntheticChannelManager() { return nullptr; }
};
