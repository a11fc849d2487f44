#pragma once
// What the station driver host needs from the rest of the program, as plain
// hooks. The controller fills these in when it makes the host; every hook is
// optional, and a missing one gives the neutral answer noted beside it.
//
// Threads: hooks marked "main thread" are only ever called on the main
// thread (the host hops there itself); the others may be called from any
// thread, including the station polling thread, and must not block on the
// main thread.
#include <QDateTime>
#include <QString>

#include <functional>

#include "StationDriver.h"
#include "store/MinuteSample.h"

struct StationHostContext {
    // --- log, mail, time --------------------------------------------------
    // A line for the user log. Main thread. Missing: the diagnostics log only.
    std::function<void(const QString& text)> logEntry;
    // One mail request (subject, body, address); true when queued. Missing: false.
    std::function<bool(const QString& subject, const QString& body, const QString& address)> sendEmail;
    // The program's current time, seconds since 1970. Missing: Clock::current().
    std::function<double()> currentTime;

    // --- weather texts (any thread) ---------------------------------------
    // The formulas' conditions text from rain rate, humidity, temperature, solar. Missing: "".
    std::function<QString(double rainRate, double humidity, double temperatureC, double solar)> conditionsText;

    // --- controller -----------------------------------------------------
    // The conditions text set through scripting, "" when none or too old (any thread).
    std::function<QString()> scriptedConditions;
    // The application plug-ins' conditions text, "" when none. Main thread.
    std::function<QString()> pluginConditions;
    // Re-evaluate the synthetic channels (they limit themselves to once a minute). Main thread.
    std::function<void()> updateSyntheticChannels;
    // Halt / resume the weather processes, with logging. Main thread.
    std::function<void()> stopAllWeatherProcesses;
    std::function<void()> runAllWeatherProcesses;
    // The controller's stop-weather-sampling flag. Any thread.
    std::function<void(bool stop)> setStopWeatherSamplingFlag;
    // A critical alert with "OK" and "Quit"; "Quit" ends the program. Main thread, modal.
    std::function<void(const QString& title, const QString& message)> criticalAlertWithQuit;
    // After every fresh rebuild, on the polling thread: hand the record on to the
    // data-sharing server, the current-conditions panels and adaptive sampling.
    std::function<void(const HWWeatherRecord& record)> recordUpdated;
    // The watchdog's download kick, while an archive download shows progress. Main thread.
    std::function<void()> downloadKick;
    // Reset today's minima and maxima shown by the gauges. Main thread.
    std::function<void()> resetMinMaxGauges;

    // --- synthetic channels (types 503 to 507; any thread) ----------------
    std::function<double(ChannelType)> syntheticValue;            // missing: 0
    std::function<bool(ChannelType)> syntheticValid;              // missing: false
    std::function<double(ChannelType)> syntheticValueConverted;   // missing: 0
    std::function<int(ChannelType)> syntheticUnitsType;           // missing: 0
    std::function<QString(ChannelType)> syntheticName;            // missing: "Synthetic channel n"

    // --- store (any thread) ---------------------------------------------
    // convert:type: / reverseConvert:type: by DataSelector. Missing: unchanged.
    std::function<double(double value, int selector)> convert;
    std::function<double(double value, int selector)> reverseConvert;
    // convertSingleUnit:type: / reverseConvertSingleUnit:type: (differences, no
    // offset shift) by units type. Missing: unchanged.
    std::function<double(double value, int unitsType)> convertSingleUnit;
    std::function<double(double value, int unitsType)> reverseConvertSingleUnit;
    // get_units: of a DataSelector. Missing: 0.
    std::function<int(int selector)> getUnits;
    // Today's rain in user units, from a current total (getDailyRainWithCurrent:)
    // or from the store alone (getDailyRainConverted). Missing: 0.
    std::function<double(double totalRainMM)> dailyRainWithCurrent;
    std::function<double()> dailyRainConverted;
    std::function<double()> lastKnownRawRainInMM;                 // missing: 0
    std::function<QDateTime()> lastKnownGoodDataDate;             // missing: invalid
    // The oldest stored sample index (getOldestindex). Missing: -1.
    std::function<qint64()> oldestIndex;
    // get_data_converted_at_index:index: (DataSelector, sample index). Missing: 0.
    std::function<double(int selector, qint64 index)> dataConvertedAtIndex;
    // The store's stored minute of a date (getSample:), copied out. Missing: false.
    std::function<bool(const QDateTime& date, MinuteSample* sample)> sampleAtDate;
    std::function<SkyloomDataManager*()> dataManager;             // missing: nullptr
    std::function<SyntheticChannelManager*()> syntheticChannelManager; // missing: nullptr
};
