#pragma once
// What the store tells the program around it, and the values it reads of the
// rooms it cannot see. The controller implements both (an adapter in app);
// tests override what they need. Every method has a default: the answer a
// store gets with nothing around it (no log entry, nothing shown, the values
// noted as missing).
#include <QString>

#include "weather/WeatherSample.h"

#include <cstdint>
#include <limits>
#include <optional>

// Something in the data only the user can settle. The store reports it and
// goes on as the answer says; what is shown, and whether the program ends,
// is the controller's to decide.
struct StoreProblem
{
    enum class Kind {
        WriteFailed,           // a month or statistics file could not be made or written
        CurrentMonthNoPath,    // no place for this month's file could be made
        CurrentMonthNoFile,    // this month's file could not be made
        CacheOutOfMemory,      // no memory for a month of the sample cache
        UnversionedMonthFile,  // a month file without a readable version
        LaterVersionMonthFile, // a month file of a later release
        ForeignTimeZone,       // the month was made in another time zone: never written
        DataUpdateNeeded,      // a predecessor's month is about to be converted
    };
    Kind kind;
    QString path;         // the month file concerned (none for the first four and the time zone)
    int offsetHours = 0;  // ForeignTimeZone: the hours between the two zones
};

// How the store goes on after a problem: Stop leaves the file as it is (the
// program is ending); GoOn replaces an unversioned file or converts the
// predecessor's month. The first four problems and the foreign time zone
// have no choice: their answer is not read.
enum class StoreAnswer { Stop, GoOn };

class StoreHost
{
public:
    virtual ~StoreHost() = default;

    // An entry in the user log.
    virtual void userLog(const QString&) {}
    // A problem only the user can settle. With nothing around the store: stop
    // at an unversioned file, go on with a data update.
    virtual StoreAnswer problem(const StoreProblem& problem);
    // Whether the one-time data update question was put before (and it now
    // counts as put). Default: it was.
    virtual bool updateQuestionPut() { return true; }

    // The month cache is about to be rebuilt from the files.
    virtual void cacheRebuildStarting() {}
    // A long rebuild or walk on the main thread has done another stretch: the
    // program may keep its windows drawing.
    virtual void stillWorking() {}
    // The first sample of the run is stored.
    virtual void firstSampleStored() {}
    // A month file of a location was created.
    virtual void monthFileCreated(int /*location*/) {}

    // Station polling is paused around the store's writes.
    virtual void pausePolling() {}
    virtual void resumePolling() {}
    // The station's archive answered the gap filling's probe, and the gap
    // filling is done with it.
    virtual void archiveAnswered() {}
    virtual void archiveReadDone() {}
};

class StoreValueSource
{
public:
    virtual ~StoreValueSource() = default;

    // The station type code of the active driver; 31 and 1001 keep a daily
    // rain counter. Default: 0 (none).
    virtual qint64 stationTypeCode() { return 0; }

    // The rain (mm) between two sample indexes (older, newer) corrected by
    // the user's rain edits of the local days they stand for. Default: unchanged.
    virtual double rainWithEdits(double rainMM, int64_t /*olderIndex*/, int64_t /*newerIndex*/) { return rainMM; }
    // The maximum field of one item of the statistics' record of the day that
    // holds a sample index, in user units (item 6 the gust, item 53 the wind
    // run). False when there is no record of that day (the default).
    virtual bool dailyStatMaximum(int64_t /*index*/, int /*item*/, double* /*maximum*/) { return false; }
    // The statistics of the hour that holds a sample index, in user units:
    // its highest wind speed and average wind direction, -10000 for an empty
    // item. False when there are none (the default).
    virtual bool hourlyWindStats(int64_t /*index*/, double& /*maxWindspeed*/, double& /*averageDirection*/)
    {
        return false;
    }

    // Synthetic channel n (0-4): its valid-from time (seconds since 2001,
    // 0 = no limit), the DataSelector of its units (default: pass-through)
    // and its current value in user units (default: 0).
    virtual double synthValidFrom(int /*n*/) { return 0; }
    virtual int synthUnitsType(int n);
    virtual double synthValueConverted(int /*n*/) { return 0; }

    // The station's current average wind direction in degrees; none (the
    // default) when there is no direction in its period.
    virtual std::optional<double> averageWindDirection() { return std::nullopt; }
    // The live wind of the station record, km/h and degrees; false when there
    // is none (the default).
    virtual bool liveWind(double& /*speedKmh*/, double& /*bearing*/) { return false; }
    // The current conditions text of the store's location. Default: none.
    virtual QString currentConditions() { return {}; }
    // The newest sample (the station host's one sample of the present): the
    // "now" of every change the store answers. Default: none yet (time 0,
    // nothing measured).
    virtual WeatherSample newestSample() { return {}; }
    // The current pressure less the stored pressure three hours ago, mB; NaN
    // when either end has no reading (the default).
    virtual double pressureDelta3Unconverted() { return std::numeric_limits<double>::quiet_NaN(); }
};
