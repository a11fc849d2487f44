/*
 * Turns a reply into readings in two passes. extractData() checks the JSON shape and the member
 * types without storing any reading; decode_data() then walks the same records, converts the
 * units, tests each range and fills davis_weather. A main reading that fails its test gets its
 * got_ flag cleared, and the flag, not the number beside it, tells whether the reading counts.
 * davis_weather lives on from poll to poll, so a record the answer lacks leaves the earlier
 * readings in place, while `carried` describes the latest answer alone.
 */
#include "WLLDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <climits>
#include <cmath>

#include "WLLHost.h"

namespace {

// Members read from each kind of record.
const char* const kTransmitterMembers[] = {"trans_battery_flag", "txid", "temp", "hum"};
// Checked only for txid 1, the one record decodeMain() reads. A member newly read there must be
// added here as well, or a string in its place would pass the check and be read as 0.
const char* const kMainMembers[] = {
    "rain_size", "rain_storm_last", "rain_storm_last_start_at", "rain_rate_last",
    "rainfall_daily", "wind_speed_last", "wind_speed_avg_last_10_min", "wind_dir_last",
    "wind_chill", "solar_rad", "uv_index"};
const char* const kBarometerMembers[] = {"bar_sea_level"};
const char* const kInsideMembers[] = {"temp_in", "hum_in"};

// A missing member comes back as undefined and is accepted like a null one, so a station without
// some sensor does not have its whole answer refused.
bool isNumberOrNull(const QJsonValue& v)
{
    return v.isDouble() || v.isNull() || v.isUndefined();
}

bool isFlagOrNull(const QJsonValue& v)
{
    return v.isBool() || isNumberOrNull(v);
}

// A JSON number as an int: truncated toward zero, saturated at the int range.
int toIntSaturated(double d)
{
    // NaN must be caught first: it compares false with both bounds, and converting it to int is
    // undefined, as it is for a number beyond the int range. So 1e10 gives INT_MAX and -3.7 gives
    // -3.
    if (std::isnan(d))
        return 0;
    if (d >= double(INT_MAX))
        return INT_MAX;
    if (d <= double(INT_MIN))
        return INT_MIN;
    return int(d);
}

// The member readers: a null member has no value (false, output untouched);
// a missing member reads as 0.
bool getInt(const QJsonObject& o, const char* key, int* out)
{
    // A missing key gives an undefined value, which is not null, so it passes this test and takes
    // the 0 below.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull())
        return false;
    *out = v.isDouble() ? toIntSaturated(v.toDouble()) : 0;
    return true;
}

bool getBool(const QJsonObject& o, const char* key, bool* out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull())
        return false;
    // A numeric flag is true for any value other than 0.
    if (v.isBool())
        *out = v.toBool();
    else
        *out = v.isDouble() && v.toDouble() != 0.0;
    return true;
}

bool getFloat(const QJsonObject& o, const char* key, double* out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull())
        return false;
    *out = v.isDouble() ? v.toDouble() : 0.0;
    return true;
}

double fToC(double f)
{
    return (f - 32.0) * 5.0 / 9.0;
}

constexpr double kMphToKmh = 1.609344;
constexpr double kInHgToMbar = 33.8637526;

// Returns false so that a check can give its reason and fail in one statement; `why` may be null.
bool setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// The size of one tip in mm times 100, so callers divide by 100 after multiplying by the counts.
// Code 1 is 0.254 mm a tip: 12 counts give 12 * 25.4 / 100 = 3.048 mm.
double WLLDecoder::rainFactor(int rainSizeCode)
{
    switch (rainSizeCode) {
    case 1: return 25.4;   // 0.01 in
    case 2: return 20.0;   // 0.2 mm
    case 3: return 10.0;   // 0.1 mm
    case 4: return 2.54;   // 0.001 in
    default: return 1.0;
    }
}

// Writes `data` only after every record has passed, so a refused answer leaves the caller's object
// alone. The size is tested first, before any parsing work is spent on the body.
bool WLLDecoder::extractData(const QByteArray& body, QJsonObject* data, QString* why)
{
    if (body.size() > kMaxReplyBytes)
        return setWhy(why, QStringLiteral("answer too large"));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return setWhy(why, QStringLiteral("not JSON: ") + err.errorString());
    if (!doc.isObject())
        return setWhy(why, QStringLiteral("not a JSON object"));
    const QJsonValue dataValue = doc.object().value(QLatin1String("data"));
    if (!dataValue.isObject())
        return setWhy(why, QStringLiteral("no data object"));
    const QJsonObject d = dataValue.toObject();

    const QJsonValue conditions = d.value(QLatin1String("conditions"));
    // Missing or null conditions are accepted: toArray() then gives an empty array and the loop
    // has nothing to check.
    if (!conditions.isUndefined() && !conditions.isNull() && !conditions.isArray())
        return setWhy(why, QStringLiteral("conditions is not an array"));
    const QJsonArray records = conditions.toArray();
    for (const QJsonValue& rv : records) {
        if (!rv.isObject())
            return setWhy(why, QStringLiteral("a condition record is not an object"));
        const QJsonObject rec = rv.toObject();
        const QJsonValue kindValue = rec.value(QLatin1String("data_structure_type"));
        if (!isNumberOrNull(kindValue))
            return setWhy(why, QStringLiteral("data_structure_type is not a number"));
        // A missing or null kind becomes 0. Like the other kinds without a branch below it passes
        // unchecked, since decode_data() reads no readings from it.
        const int kind = kindValue.isDouble() ? toIntSaturated(kindValue.toDouble()) : 0;
        // The battery flag may come as a number or as true/false.
        auto check = [&](const char* const* keys, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                const QJsonValue v = rec.value(QLatin1String(keys[i]));
                const bool isFlag = qstrcmp(keys[i], "trans_battery_flag") == 0;
                const bool ok = isFlag ? isFlagOrNull(v) : isNumberOrNull(v);
                if (!ok) {
                    if (why)
                        *why = QStringLiteral("member %1 has the wrong type")
                                   .arg(QLatin1String(keys[i]));
                    return false;
                }
            }
            return true;
        };
        if (kind == 1) {
            if (!check(kTransmitterMembers, std::size(kTransmitterMembers)))
                return false;
            const QJsonValue txid = rec.value(QLatin1String("txid"));
            // Truncated the same way as in getInt(), so both passes agree on which record is the
            // main one: a txid of 1.5 counts as 1 in each.
            if (txid.isDouble() && toIntSaturated(txid.toDouble()) == 1
                && !check(kMainMembers, std::size(kMainMembers)))
                return false;
        } else if (kind == 3) {
            if (!check(kBarometerMembers, std::size(kBarometerMembers)))
                return false;
        } else if (kind == 4) {
            if (!check(kInsideMembers, std::size(kInsideMembers)))
                return false;
        }
    }
    if (data)
        *data = d;
    return true;
}

void WLLDecoder::decode_data(const QJsonObject& data, WLLHost& host,
                             const std::function<void(bool)>& batteryCheck)
{
    forecast_byte = 0;
    icon_byte = 0;
    // Cleared before the records are read, so a record that is absent this time leaves its entries
    // false.
    carried = Carried{};

    const QJsonArray records = data.value(QLatin1String("conditions")).toArray();
    for (const QJsonValue& rv : records) {
        if (!rv.isObject())
            continue;
        const QJsonObject rec = rv.toObject();
        int kind = -1;
        if (!getInt(rec, "data_structure_type", &kind))
            continue;
        switch (kind) {
        case 1:
            decodeTransmitter(rec, host, batteryCheck);
            break;
        case 3: {
            double inHg = 0.0;
            const bool read = getFloat(rec, "bar_sea_level", &inHg);
            // Set from the read alone, before the range test: a pressure outside the range is
            // carried but not valid.
            carried.rel_pressure = read;
            const double mbar = inHg * kInHgToMbar;
            // 30 inHg becomes about 1015.9 mbar and passes. The 1000.0 stored otherwise is itself
            // a plausible pressure, so a user of the value has to look at the flag.
            if (read && mbar >= 880.0 && mbar <= 1080.0) {
                davis_weather.rel_pressure_in_MB = mbar;
                davis_weather.got_rel_pressure = true;
            } else {
                davis_weather.rel_pressure_in_MB = 1000.0;
                davis_weather.got_rel_pressure = false;
            }
            break;
        }
        case 4: {
            double f = 0.0;
            const bool tRead = getFloat(rec, "temp_in", &f);
            carried.int_temperature = tRead;
            const double t = fToC(f);
            // 0 to 60 C is 32 to 140 F; the limits apply to the converted value.
            if (tRead && t >= 0.0 && t <= 60.0) {
                davis_weather.int_temperature_in_C = t;
                davis_weather.got_int_temperature = true;
            } else {
                davis_weather.int_temperature_in_C = 10.0;
                davis_weather.got_int_temperature = false;
            }
            double h = 0.0;
            const bool hRead = getFloat(rec, "hum_in", &h);
            carried.int_hum = hRead;
            // Truncated before the range test, so 100.9 counts as 100. hRead is needed in the test
            // because a null member leaves 0, which is in range.
            const int hi = toIntSaturated(h);
            if (hRead && hi >= 0 && hi <= 100) {
                davis_weather.int_humidity = hi;
                davis_weather.got_int_hum = true;
            } else {
                davis_weather.int_humidity = 50;
                davis_weather.got_int_hum = false;
            }
            break;
        }
        default:
            break;  // other kinds (the LSS records among them) are not read
        }
    }

    // Reached even when the conditions array is empty: the count says that the device answered,
    // not that readings came with it.
    ++davis_weather.good_comms;
    davis_weather.got_comms = true;
}

// Handles the battery flag before looking at the txid, so the callback also runs for a record that
// then fills no slot.
void WLLDecoder::decodeTransmitter(const QJsonObject& rec, WLLHost& host,
                                   const std::function<void(bool)>& batteryCheck)
{
    getBool(rec, "trans_battery_flag", &transmitter_battery_status);
    console_battery_voltage = 0.0f;
    if (batteryCheck)
        batteryCheck(transmitter_battery_status);

    int txid = -1;
    // A null txid ends as -1 and a missing one as 0. Both are below 2, so neither fills a slot.
    if (!getInt(rec, "txid", &txid))
        txid = -1;

    if (txid == 1) {
        decodeMain(rec, host);
        return;
    }

    // An extra transmitter fills slot txid - 2; a txid without a slot is
    // skipped (checked before the subtraction, which could overflow).
    if (txid < 2 || txid - 2 >= int(std::size(davis_weather.T1toT8)))
        return;
    const int slot = txid - 2;
    double v = 0.0;
    // A null temp or hum skips its block, and the slot keeps the value and validity of an earlier
    // answer.
    if (getFloat(rec, "temp", &v)) {
        WLLSensorValue& t = davis_weather.T1toT8[slot];
        // 255 is taken as no reading. The raw value is tested, as after conversion 255 F would be
        // about 123.9 C.
        if (v == 255.0) {
            t.value = 0.0;
            t.valid = false;
        } else {
            t.value = fToC(v);
            t.valid = true;
        }
    }
    if (getFloat(rec, "hum", &v)) {
        // Uses the slot that was checked against T1toT8, so H1toH8 must not have fewer entries
        // than that array.
        WLLSensorValue& h = davis_weather.H1toH8[slot];
        if (v == 255.0) {
            h.value = 0.0;
            h.valid = false;
        } else {
            h.value = v;
            h.valid = true;
        }
    }
}

// The order of the steps matters: the dew point and wind chill need the temperature already
// tested, the rain amounts need the collector code, and the direction needs the wind speed of this
// same record.
void WLLDecoder::decodeMain(const QJsonObject& rec, WLLHost& host)
{
    WLLRecord& d = davis_weather;

    double f = 0.0;
    const bool tRead = getFloat(rec, "temp", &f);
    const double t = fToC(f);
    // In the device's unit this is -40 to 149 F.
    if (tRead && t >= -40.0 && t <= 65.0) {
        d.ext_temperature_in_C = t;
        d.got_ext_temperature = true;
    } else {
        d.ext_temperature_in_C = 10.0;
        d.got_ext_temperature = false;
    }

    double h = 0.0;
    const bool hRead = getFloat(rec, "hum", &h);
    carried.ext_temperature = tRead;
    carried.ext_hum = hRead;
    carried.dewpoint = tRead && hRead;
    const int hi = toIntSaturated(h);
    if (hRead && hi >= 0 && hi <= 100) {
        d.ext_humidity = hi;
        d.got_ext_hum = true;
    } else {
        d.ext_humidity = 50;
        d.got_ext_hum = false;
    }

    // Works from the tested values, humidity already cut to a whole percent. Without both, only
    // the flag is cleared and dewpoint_in_C keeps its last number.
    if (d.got_ext_temperature && d.got_ext_hum) {
        d.dewpoint_in_C = host.calcDewpointInC(double(d.ext_humidity), d.ext_temperature_in_C);
        d.got_dewpoint = true;
    } else {
        d.got_dewpoint = false;
    }

    // A null rain_size leaves the code from an earlier answer in force. Until one has arrived the
    // code is 0, for which the factor is 1.0.
    getInt(rec, "rain_size", &rain_collector_type);
    const double factor = rainFactor(rain_collector_type);

    double storm = 0.0;
    // A storm outside 0 to below 8000 counts is stored as 0, while a null one keeps the earlier
    // amount. With code 2, 150 counts give 150 * 20 / 100 = 30 mm.
    if (getFloat(rec, "rain_storm_last", &storm))
        current_rain_storm_mm = (storm >= 0.0 && storm < 8000.0) ? float(storm * factor / 100.0) : 0.0f;

    int stormStart = 0;
    // Remembers whether a storm start was given at all, since the rain rate below is accepted only
    // with one. The start moves from the 1970 epoch to that of 2001: 978307260 becomes 60.
    const bool stormFlag = getInt(rec, "rain_storm_last_start_at", &stormStart);
    if (stormFlag)
        current_rain_storm_start_time = double(stormStart) - kSecondsFrom1970To2001;

    int counts = 0;
    carried.rain_rate = getInt(rec, "rain_rate_last", &counts);
    if (carried.rain_rate && stormFlag && counts >= 0 && counts < 4000) {
        d.precipitation_in_mm_per_hour = counts * factor / 100.0;
        d.got_precipitation_per_hour = true;
    } else {
        d.precipitation_in_mm_per_hour = 0.0;
        d.got_precipitation_per_hour = false;
    }

    // The amount is stored even above 16000 counts; only the flags refuse it. A null member clears
    // the flags and leaves the previous amount.
    if (getInt(rec, "rainfall_daily", &counts)) {
        d.precipitation_in_mm_24hour = counts * factor / 100.0;
        const bool ok = counts <= 16000;
        d.got_precipitation_per_24hour = ok;
        d.got_total_rain = ok;
    } else {
        d.got_precipitation_per_24hour = false;
        d.got_total_rain = false;
    }
    // The total is a copy of the day's amount, so both have the same validity.
    d.total_rain_in_mm = d.precipitation_in_mm_24hour;

    double mph = 0.0;
    const bool sRead = getFloat(rec, "wind_speed_last", &mph);
    carried.windspeed = sRead;
    const double kmh = mph * kMphToKmh;
    // The limit applies after conversion: 175 mph is about 281.6 km/h and passes, 176 mph is about
    // 283.2 and does not.
    if (sRead && kmh >= 0.0 && kmh <= 282.0) {
        d.windspeed_in_KMH = kmh;
        d.got_windspeed = true;
    } else {
        d.windspeed_in_KMH = 0.0;
        d.got_windspeed = false;
    }

    const bool aRead = getFloat(rec, "wind_speed_avg_last_10_min", &mph);
    const double avg = mph * kMphToKmh;
    // aRead has to be tested: after a null average, mph still holds the last wind speed read above
    // and would pass as the average.
    if (aRead && avg >= 0.0 && avg <= 282.0) {
        d.average_windspeed_in_KMH = avg;
        d.got_average_windspeed = true;
    } else {
        d.average_windspeed_in_KMH = 0.0;
        d.got_average_windspeed = false;
    }

    double dir = 0.0;
    const bool dRead = getFloat(rec, "wind_dir_last", &dir);
    carried.winddirection = dRead;
    if (!dRead || dir < 0.0 || dir > 360.0) {
        d.winddirection_in_degrees = 0.0;
        d.got_winddirection = false;
    } else {
        // In calm the vane's reading means nothing: keep the last direction.
        if (d.windspeed_in_KMH > 0.0)
            d.winddirection_in_degrees = dir >= 360.0 ? dir - 360.0 : dir;
        // Set in calm too, so the kept direction counts as valid. A refused wind speed was stored
        // as 0 above and is treated as calm. As 360 is stored as 0, the direction stays below 360.
        d.got_winddirection = true;
    }

    // The wind chill is carried with the temperature it is made from.
    double chill = 0.0;
    const bool cRead = getFloat(rec, "wind_chill", &chill);
    carried.windchill = tRead && cRead;
    // The chill has no range test of its own; it stands or falls with the outside temperature.
    if (d.got_ext_temperature && cRead) {
        d.windchill_in_C = fToC(chill);
        d.got_windchill = true;
    } else {
        d.windchill_in_C = 10.0;
        d.got_windchill = false;
    }

    // Starting below the range makes a null member fail the test without a separate read flag. 0
    // could not serve, being a valid reading at night.
    double solar = -1.0;
    getFloat(rec, "solar_rad", &solar);
    if (solar >= 0.0 && solar <= 1800.0) {
        d.solar_radiation_WM2 = solar;
        d.got_solar_radiation = true;
    } else {
        d.solar_radiation_WM2 = -1.0;
        d.got_solar_radiation = false;
    }

    // Handled like the solar radiation: -1 marks no reading, as 0 is a valid index.
    double uv = -1.0;
    getFloat(rec, "uv_index", &uv);
    if (uv >= 0.0 && uv <= 16.0) {
        d.uv_index = uv;
        d.got_uv_index = true;
    } else {
        d.uv_index = -1.0;
        d.got_uv_index = false;
    }
}
