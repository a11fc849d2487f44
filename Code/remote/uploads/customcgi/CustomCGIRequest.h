#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

#include "remote/uploads/UploadHost.h"
#include "weather/WeatherSample.h"

// The custom HTTP upload: the request of one upload, the day's highs and
// lows as ready query pieces, and the meaning of the reply. No state, no
// network: CustomCGIThread sends what this builds.
namespace CustomCGIRequest {

// The user's address as a usable request address: http or https with a host.
// Anything else (another scheme, no host, not an address) is not used.
bool isUsableAddress(const QUrl& url);

// Whether the sample holds any quantity the upload sends: without one a
// request would carry the date alone.
bool carriesReading(const WeatherSample& sample);

// The query pieces that follow the user's address: the date ("&date=" local
// time when `localTime`, else "&dateutc=" UTC), the sample's fields (one it
// lacks is left out), the day's highs and lows (`dailyPieces`, may be empty)
// and "&action=update".
// A pressure change that is not finite (no reading at one end) is left out.
QByteArray buildPieces(const WeatherSample& sample, double now, bool localTime, double pressureDelta3mb,
                       const QByteArray& dailyPieces);

// One row of the day's highs and lows: its statistics question and its pieces.
struct DailyRow
{
    const char* valueKey;  // "hitemp"
    const char* timeKey;   // "hitempt"
    int queryType;         // 1 highest, 2 lowest
    int dataSelector;
    enum class Unit { Fahrenheit, Percent, InchesOfMercury, Mph, Plain } unit;
    int decimals;
};
extern const DailyRow kDailyRows[11];

// The user's units for the conversion of statistics values (the menu values
// of `temperatureUnitsMenu`, `pressureUnitsMenu`, `windspeedUnitsMenu`).
struct UserUnits
{
    qint64 temperature = 0;
    qint64 pressure = 0;
    qint64 windspeed = 0;
};

// A statistics value in the user's units turned into the row's unit.
double toRowUnit(const DailyRow& row, double value, const UserUnits& units);
// The value piece and the time piece of one row ("&hitemp=71.2&hitempt=14%3A05");
// nothing for the statistics' no-value marks (at or below -9999.5, not finite).
QByteArray dailyPiece(const DailyRow& row, double value, double timeSince1970, const UserUnits& units);

// Replies are read up to this many bytes; a reply that reaches it is too long.
constexpr int kMaxReplyBytes = 100;
// 200 when "OK" stands as a word of its own, 810 for 100 bytes or more, 711
// for a reply that is not UTF-8, 990 otherwise.
UploadRunState classifyReply(const QByteArray& body);

} // namespace CustomCGIRequest
