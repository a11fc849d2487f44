#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "remote/uploads/UploadHost.h"
#include "weather/WeatherSample.h"

// The APRS positioned weather report that the CWOP upload sends, and its
// login line. No state, no network: CWOPUpdateThread sends what this builds.
//
// Every value has a fixed width in the report; a value too large or too small
// for its width is held at the width's end (rain of 30 inches is p999), since
// one digit too many shifts every later field for a packet decoder.
namespace CWOPPacket {

// Quantities the user leaves out of the report.
struct Omissions
{
    bool temperature = false;
    bool wind = false;
    bool rain = false;
    bool pressure = false;
    bool humidity = false;
};

struct Input
{
    QString stationID;          // already checked with isValidStationID
    double latitude = 0;        // `locLatitude`, a packed coordinate read as a real
    double longitude = 0;       // `locLongitude`
    std::optional<double> rain24hInches;  // the store's rain of the last 24 hours, inches
    qint64 hardwareCode = 0;    // the connected driver's station code
    double nowUtc = 0;          // seconds since 1970
    Omissions omit;
};

struct Report
{
    QByteArray text;       // the whole line with its "\r\n"
    bool missing = false;  // a value the report needs was not there: not to be sent
    // One user log line (without the service's prefix) per omitted quantity.
    QStringList omissionLogLines;
};

// A station ID: 1 to 9 letters, digits or hyphens (an APRS call sign with its
// SSID, or a CWOP ID). Anything else could end the login line early.
bool isValidStationID(const QString& id);
// A passcode: an optional minus sign and 1 to 5 digits ("-1" for none).
bool isValidPasscode(const QString& passcode);

// "user <id> pass <passcode> vers Skyloom\r\n"; both parts checked first.
QByteArray loginLine(const QString& stationID, const QString& passcode);

// The report of a sample. A quantity the report must hold that the sample
// lacks withholds it (`missing`); rain since midnight the station does not
// know is the field of dots.
Report build(const Input& input, const WeatherSample& sample);

// The parts of a packed coordinate in the report: "ddmm.hhN" (latitude) and
// "dddmm.hhE" (longitude).
QByteArray latitudeText(double packed);
QByteArray longitudeText(double packed);

// A whole number in `digits` digits (leading zeros; a minus sign ahead of the
// digits of a negative number), held inside what the width can show.
QByteArray field(qint64 value, int digits);
// A converted quantity cut toward zero to a whole number; the tiny addition
// keeps 7.366 mm (29.0 hundredths of an inch, held as 28.99999...) at 29.
qint64 cut(double value);

// Halves away from zero.
qint64 convertToNearest(double value);

} // namespace CWOPPacket
