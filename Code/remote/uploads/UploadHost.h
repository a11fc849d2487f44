#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

#include "store/StatsRecords.h"
#include "weather/WeatherSample.h"

// The state of an upload service, shown by the preferences and status
// windows and the scripting keys. A code's meaning depends on the service
// (500 and 720 differ between Weather Underground and CWOP).
using UploadRunState = int32_t;

namespace UploadState {
constexpr UploadRunState WaitingToStart = 0;
constexpr UploadRunState Disabled = 100;
constexpr UploadRunState Running = 200;
constexpr UploadRunState RunningHistorical = 201;
constexpr UploadRunState Transmitting = 210;
constexpr UploadRunState RunningServer1 = 250;  // 250 to 254: the CWOP server used
constexpr UploadRunState DataError = 400;
constexpr UploadRunState IdentityMissing = 500;
constexpr UploadRunState PasswordMissing = 510;
constexpr UploadRunState ConnectionFailed = 700;
constexpr UploadRunState NoReply = 710;
constexpr UploadRunState UnreadableReply = 711;
constexpr UploadRunState NoConnection = 712;
constexpr UploadRunState Rejected = 720;        // CWOP: the station's location is not set
constexpr UploadRunState ServerNotFound = 730;
constexpr UploadRunState BadAddress = 731;
constexpr UploadRunState NoInternet = 800;
constexpr UploadRunState AllServersFailed = 801;
constexpr UploadRunState ReplyTooLong = 810;
constexpr UploadRunState OtherError = 990;
} // namespace UploadState

// Which upload service a report comes from. A further service takes a
// value of its own, declared in its folder (UploadServiceId{10}): the list
// of services checks that no two share one.
enum class UploadServiceId : int { Wunderground, CWOP, CustomCGI };

// One progress report of an upload worker. Times are seconds since 1970; a
// time of 0 passes no new time (a request just started, a connection error),
// an average of 0 no new average.
struct UploadReport
{
    UploadServiceId service = UploadServiceId::Wunderground;
    UploadRunState state = 0;
    uint64_t packetsSent = 0;   // uploads started (CWOP: packets built)
    uint64_t packetsAcked = 0;  // uploads the service accepted (CWOP: packets delivered)
    uint64_t bytesSent = 0;
    double timeSent = 0;
    double averageTime = 0;
    QString url;                // custom HTTP: the address of the request just started
};

// What the upload workers use of the controller. An adapter in the
// application implements it; it is owned there and outlives every worker.
// Every method is called on the worker's thread (report() also on the main
// thread, from SetRunState) and must not wait for the main thread. The
// default bodies give the answer of a controller that has nothing to tell.
class UploadHost
{
public:
    virtual ~UploadHost() = default;

    // The station's newest reading as a sample, its time that of the
    // driver's last fresh data (0 when the driver has none). None: an empty
    // sample.
    virtual WeatherSample getImmediateSample() { return {}; }
    // The stored minute at `date` as a sample; false when there is none.
    virtual bool getHistoricalSample(WeatherSample* sample, const QDateTime& date)
    {
        Q_UNUSED(sample);
        Q_UNUSED(date);
        return false;
    }
    virtual bool hasFirstSampleBeenTaken() { return false; }
    virtual bool isSamplingInProgress() { return false; }
    // The driver host has fresh data.
    virtual bool getCommsFlag() { return false; }
    // Makes sure the data folder exists (the store's check).
    virtual void checkDataDirectory() {}
    // Returns at once; the controller keeps the state and passes it on.
    virtual void report(const UploadReport& report) { Q_UNUSED(report); }

    // CWOP: a historical download from the station is running; the
    // connected driver's station code (none: 0); the store's rain of the last
    // 24 hours in inches (none without a reading of the rain counter).
    virtual bool isHistoricalDLInProgress() { return false; }
    virtual qint64 getWDHardwareCode() { return 0; }
    virtual std::optional<double> get24HrRainInches() { return std::nullopt; }
    // Custom HTTP: the pressure change over the last 3 hours, mb (NaN when
    // there is no pressure now or no stored reading three hours ago).
    virtual double pressureDelta3Unconverted() { return std::numeric_limits<double>::quiet_NaN(); }
    // Custom HTTP, main thread (the day's highs and lows): the sample index of
    // today's first minute, the store's today (-1 while today holds no stored
    // minute, or without a store), and the statistics service's answer (none:
    // an all-zero reply).
    virtual int64_t startIndexOfToday() { return -1; }
    virtual StatsQueryReply handleQuery(const StatsQuery& query)
    {
        Q_UNUSED(query);
        return {};
    }
};
