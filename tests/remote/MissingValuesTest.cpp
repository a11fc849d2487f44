// A station record with one quantity missing at a time goes through every
// upload, the legacy record and the scripting keys: none of them prints a
// number for it, each uses its own missing form (a field left out, APRS dots
// or a withheld report, the legacy record's flag 0, the scripting keys'
// number for no value).
#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>

#include "remote/CWOPPacket.h"
#include "remote/CustomCGIRequest.h"
#include "remote/LegacyRecord.h"
#include "remote/ScriptingKeys.h"
#include "remote/WundergroundRequest.h"

namespace {

// Sets each number the table below can take away together with its got_ flag. The test takes a new
// copy for each row and drops a single flag, leaving the number in place, so an upload that looks
// at the number without its flag still prints it and fails.
HWWeatherRecord fullRecord()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.ext_temperature_in_C = 12.5;
    r.got_ext_temperature = true;
    r.ext_humidity = 81;
    r.got_ext_hum = true;
    r.int_temperature_in_C = 21;
    r.got_int_temperature = true;
    r.int_humidity = 44;
    r.got_int_hum = true;
    r.dewpoint_in_C = 9.3;
    r.got_dewpoint = true;
    r.rel_pressure_in_MB = 1024.006;
    r.got_rel_pressure = true;
    r.precipitation_in_mm_per_hour = 0.4;
    r.got_precipitation_per_hour = true;
    r.precipitation_in_mm_24hour = 3.2;
    r.got_precipitation_per_24hour = true;
    r.windspeed_in_KMH = 14.4;
    r.got_windspeed = true;
    r.average_windspeed_in_KMH = 11;
    r.got_average_windspeed = true;
    // Both directions stand behind the one flag set here, got_winddirection, so the wind direction
    // row has just that flag to drop.
    r.winddirection_in_degrees = 254;
    r.average_winddirection = 250;
    r.got_winddirection = true;
    r.windchill_in_C = 11;
    r.got_windchill = true;
    // The gusts get no flag of their own here. The table ties their speeds to the wind speed flag,
    // and their directions to both the speed and the direction flag.
    r.windgust_in_KMH_1_mins = r.windgust_in_KMH_10_mins = 20;
    r.wind_gust_dir1minute = r.wind_gust_dir10minute = 254;
    r.solar_radiation_WM2 = 312;
    r.got_solar_radiation = true;
    r.uv_index = 2.5;
    r.got_uv_index = true;
    return r;
}

// The comma-separated fields of the legacy record's first line.
QList<QByteArray> legacyFields(const HWWeatherRecord& r)
{
    LegacyExtras extras;
    extras.pressure3HoursAgo = 1020;
    const std::string record = LegacyRecord::build(r, MinMaxRecord{}, extras);
    // Reading by value() rather than by index gives an empty field when the line is too short;
    // that differs from "0", so a shortened record fails the comparison instead of reading out of
    // range.
    return QByteArray::fromStdString(record).split('\n').value(0).split(',');
}

// Scripting key sources with valid readings of every channel but `missing`
// (NaN, as the controller answers a channel without a valid reading), and a
// stored reading an hour and three hours ago.
ScriptingHost scriptingHostWithout(std::vector<int> missing)
{
    // NaN compares unequal to everything, itself included, so the tests compare the answers of the
    // keys with kNoValue and never with this number.
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    // The list is captured by copy because the host calls this after the function has returned. A
    // present channel answers 10 plus its type, for example 11 for type 1 and 34 for type 24, so
    // no valid reading is zero or NaN.
    auto value = [missing](int type) {
        return std::find(missing.begin(), missing.end(), type) != missing.end() ? kMissing : 10.0 + type;
    };
    ScriptingHost h;
    h.currentConverted = [value](int type, int) { return value(type); };
    h.currentMetric = value;
    // The stored reading is there for every key. A change that comes out without a value can
    // therefore owe it only to the current reading, not to a gap in the store.
    h.storeValue = [](const QString&) { return 5.0; };
    return h;
}

// One row of the table: how to take a quantity away, and where each output would have shown it. A
// new quantity must also be set in fullRecord(), or the first pass of the test stops at its keys.
struct Quantity
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*clear)(HWWeatherRecord&);
    std::vector<const char*> wunderground;   // query keys that would carry it
    std::vector<const char*> customHttp;
    // There is a third case: an empty string means that the report is not checked for this
    // quantity at all.
    const char* cwopField;                   // the APRS field's missing form, or nullptr: report withheld
    int legacyFlag;                          // index of its flag in the legacy line, -1: none
    // All of these are withheld together. Wind speed needs three, 5, 6 and 17, since its keys
    // cover the speed, its average and the gust.
    std::vector<int> channelTypes;           // the station channels that carry it
    std::vector<const char*> scriptingKeys;  // the scripting keys that read it, now or as a change
};

// Keys are searched for as plain text, so they carry the leading "&" and the closing "=". Without
// them "tempf" would also be found in "indoortempf", and "windgustmph" in "windgustmph_10m". A key
// may stand in several rows: the gust direction has to go when either the wind speed or the wind
// direction is missing.
const Quantity kQuantities[] = {
    {"temperature", [](HWWeatherRecord& r) { r.got_ext_temperature = false; }, {"&tempf="}, {"&tempf="}, nullptr, 5,
     {1}, {"ExternalTemp", "ExternalTempDelta1", "ExternalTempDelta1Unconverted"}},
    {"dew point", [](HWWeatherRecord& r) { r.got_dewpoint = false; }, {"&dewptf="}, {"&dewptf="}, "", 13,
     {2}, {"DewPoint", "DewPointDelta1", "DewPointDelta1Unconverted"}},
    {"humidity", [](HWWeatherRecord& r) { r.got_ext_hum = false; }, {"&humidity="}, {"&humidity="}, nullptr, 7,
     {12}, {"ExternalRH", "ExternalRHDelta1"}},
    {"pressure", [](HWWeatherRecord& r) { r.got_rel_pressure = false; }, {"&baromin="},
     {"&baroinch=", "&baro3hrinch="}, nullptr, 15,
     {4},
     {"Pressure", "PressureDelta1", "PressureDelta3", "PressureDelta1Unconverted", "PressureDelta3Unconverted"}},
    {"wind speed", [](HWWeatherRecord& r) { r.got_windspeed = false; },
     {"&windspeedmph=", "&windgustmph=", "&windgustdir=", "&windgustmph_10m=", "&windgustdir_10m="},
     {"&windspeedmph=", "&windspeedmphav_10m=", "&windgustmph=", "&windgustdir=", "&windgustmph_10m=",
      "&windgustdir_10m="},
     nullptr, 21,
     {5, 6, 17},
     {"WindSpeed", "AverageWindSpeed", "WindGust", "WindSpeedDelta1", "AverageWindSpeedDelta1", "WindGustDelta1",
      "WindSpeedDelta1Unconverted", "WindGustDelta1Unconverted"}},
    {"wind direction", [](HWWeatherRecord& r) { r.got_winddirection = false; },
     {"&winddir=", "&windgustdir=", "&windgustdir_10m="}, {"&winddir=", "&windgustdir=", "&windgustdir_10m="}, nullptr,
     23,
     {7, 8}, {"WindDirection", "AverageWindDirection", "WindDirectionDelta1"}},
    {"rain rate", [](HWWeatherRecord& r) { r.got_precipitation_per_hour = false; }, {"&rainin="}, {"&raininch="}, "",
     17,
     {9},
     {"PrecipitationPerHour", "PrecipitationPerHourDelta1", "PrecipitationPerHourDelta1Unconverted"}},
    {"rain today", [](HWWeatherRecord& r) { r.got_precipitation_per_24hour = false; }, {"&dailyrainin="},
     {"&rain24hinch="}, "P...", 19,
     {10}, {"PrecipitationDaily", "PrecipitationDelta1", "PrecipitationDelta1Unconverted"}},
    {"inside temperature", [](HWWeatherRecord& r) { r.got_int_temperature = false; }, {"&indoortempf="},
     {"&itempf="}, "", 9,
     {14}, {"InternalTemp", "InternalTempDelta1", "InternalTempDelta1Unconverted"}},
    {"inside humidity", [](HWWeatherRecord& r) { r.got_int_hum = false; }, {"&indoorhumidity="}, {"&ihumidity="},
     "", 11,
     {13}, {"InternalRH", "InternalRHDelta1"}},
    {"solar radiation", [](HWWeatherRecord& r) { r.got_solar_radiation = false; }, {"&solarradiation="},
     {"&solarradiation="}, "", -1,
     {23}, {"SolarRadiation", "SolarRadiationDelta1"}},
    {"UV index", [](HWWeatherRecord& r) { r.got_uv_index = false; }, {"&UV="}, {"&UV="}, "", -1,
     {24}, {"UVIndex", "UVIndexDelta1"}},
};

} // namespace

// Works in two passes over the table: first the full record has to show every key, then each row
// is cleared in turn and its keys have to be gone. Without the first pass a misspelt key would
// count as correctly left out.
TEST(MissingValues, NoUploadOrRecordPrintsANumberForAMissingQuantity)
{
    const WundergroundRequest::Identity identity{QStringLiteral("IHOME1"), QStringLiteral("secret")};
    WundergroundRequest::Options options;
    // The rows for the inside quantities look for their keys in this query too, so the inside
    // upload is switched on.
    options.uploadIndoor = true;
    CWOPPacket::Input cwop;
    cwop.stationID = QStringLiteral("CW0001");
    // The same time goes into every upload of both passes, so the outputs differ only by the
    // cleared quantity.
    cwop.nowUtc = 1714979100;

    // With everything present each key is there, so the table checks something.
    const HWWeatherRecord full = fullRecord();
    const QByteArray wuFull = WundergroundRequest::buildQuery(identity, full, 1714979100, options);
    const QByteArray cgiFull = CustomCGIRequest::buildPieces(full, 1714979100, false, 1.7, {});
    const CWOPPacket::Report cwopFull = CWOPPacket::build(cwop, full);
    ASSERT_FALSE(cwopFull.missing);
    // ASSERT ends the whole test at the first absent key, since the second pass would prove
    // nothing with a wrong table; that pass uses EXPECT and reports every failing row.
    for (const Quantity& q : kQuantities) {
        for (const char* key : q.wunderground)
            ASSERT_TRUE(wuFull.contains(key)) << key;
        for (const char* key : q.customHttp)
            ASSERT_TRUE(cgiFull.contains(key)) << key;
        ScriptingKeys keys(scriptingHostWithout({}));
        for (const char* key : q.scriptingKeys)
            ASSERT_NE(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;
    }

    for (const Quantity& q : kQuantities) {
        SCOPED_TRACE(q.name);
        // Starting again from the full record keeps the rows apart: exactly one quantity is
        // missing in each round.
        HWWeatherRecord r = fullRecord();
        q.clear(r);
        const QByteArray wu = WundergroundRequest::buildQuery(identity, r, 1714979100, options);
        for (const char* key : q.wunderground)
            EXPECT_FALSE(wu.contains(key)) << key << " in " << wu.constData();
        const QByteArray cgi = CustomCGIRequest::buildPieces(r, 1714979100, false, 1.7, {});
        for (const char* key : q.customHttp)
            EXPECT_FALSE(cgi.contains(key)) << key << " in " << cgi.constData();
        const CWOPPacket::Report report = CWOPPacket::build(cwop, r);
        // The null test has to come first, because the next branch reads the first character of
        // the string.
        if (q.cwopField == nullptr)
            EXPECT_TRUE(report.missing) << report.text.constData();
        else if (*q.cwopField)
            EXPECT_TRUE(report.text.contains(q.cwopField)) << report.text.constData();
        if (q.legacyFlag >= 0)
            EXPECT_EQ(legacyFields(r).value(q.legacyFlag), "0");
        // The scripting keys read channels and not the record, so clearing r does not reach them;
        // the same quantity is withheld here a second time, by channel type.
        ScriptingKeys keys(scriptingHostWithout(q.channelTypes));
        for (const char* key : q.scriptingKeys)
            EXPECT_EQ(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;
    }
}
