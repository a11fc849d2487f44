/*
 * Turns one weather sample into the query text of an HTTP upload and judges the short reply.
 * buildPieces joins the date, the sample's readings, the ready-made highs and lows and a closing
 * action; carriesReading runs the same field writer to learn whether there is anything to send.
 * The highs and lows are written one table row at a time by dailyPiece, which converts through
 * toRowUnit. Nothing is kept between calls, and each piece starts with "&", so the text continues
 * a query instead of opening one.
 */
#include "remote/uploads/customcgi/CustomCGIRequest.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace CustomCGIRequest {

namespace {

// These factors serve the sample, which is metric: 100 km/h becomes 62.14 mph and 1013.25 mb
// becomes 29.921 inHg. Statistics values go through toRowUnit, which has its own factors.
constexpr double kKmhToMph = 0.6214;
constexpr double kMbPerInHg = 33.8639;
constexpr double kMmPerInch = 25.4;

double toFahrenheit(double celsius) { return celsius * 9.0 / 5.0 + 32.0; }

// Drops the fraction instead of rounding, so 359.9 is written as 359. A value that is not finite
// is written as 0.
void appendWhole(fmt::memory_buffer& out, const char* key, double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Both limits are exact as doubles, so the clamped value fits an int; converting a double
    // outside that range would be undefined behaviour.
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    fmt::format_to(std::back_inserter(out), "&{}={}", key, int(std::clamp(std::trunc(value), lo, hi)));
}

// Rounds to a fixed number of decimals and keeps trailing zeros: 71.96 with one decimal gives
// "72.0". A value that is not finite is written as 0, so callers must leave out what should not
// appear.
void appendFixed(fmt::memory_buffer& out, const char* key, double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    fmt::format_to(std::back_inserter(out), "&{}={:.{}f}", key, value, decimals);
}

void appendDate(fmt::memory_buffer& out, double now, bool localTime)
{
    // Rounding down keeps times before 1970 in the right second (-0.5 becomes -1); a time that is
    // not finite falls back to 1970.
    const std::time_t seconds = std::isfinite(now) ? std::time_t(std::floor(now)) : 0;
    std::tm t{};
    if (localTime)
        localtime_r(&seconds, &t);
    else
        gmtime_r(&seconds, &t);
    // The text is already encoded for a query, with "+" for the space and "%3A" for the colon:
    // second 0 in UTC gives "&dateutc=1970-01-01+00%3A00%3A00".
    fmt::format_to(std::back_inserter(out), "&{}={:04}-{:02}-{:02}+{:02}%3A{:02}%3A{:02}",
                   localTime ? "date" : "dateutc", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec);
}

} // namespace

// The request carries the rows in this order. The highest and lowest of one quantity share a
// selector and differ in query type: "hitemp" is 1 with selector 1, "lotemp" is 2 with selector 1.
// The array's size is repeated in the header, so a new row changes both places.
const DailyRow kDailyRows[11] = {
    {"hitemp", "hitempt", 1, 1, DailyRow::Unit::Fahrenheit, 1},
    {"lotemp", "lotempt", 2, 1, DailyRow::Unit::Fahrenheit, 1},
    {"hidewptf", "hidewptt", 1, 2, DailyRow::Unit::Fahrenheit, 1},
    {"lodewptf", "lodewptt", 2, 2, DailyRow::Unit::Fahrenheit, 1},
    {"hihum", "hihumt", 1, 9, DailyRow::Unit::Percent, 0},
    {"lohum", "lohumt", 2, 9, DailyRow::Unit::Percent, 0},
    {"hibaroinch", "hibarot", 1, 4, DailyRow::Unit::InchesOfMercury, 3},
    {"lobaroinch", "lobarot", 2, 4, DailyRow::Unit::InchesOfMercury, 3},
    {"hiwindspeedmph", "hiwindspeedt", 1, 12, DailyRow::Unit::Mph, 0},
    {"hisolar", "hisolart", 1, 17, DailyRow::Unit::Plain, 0},
    {"hiuv", "hiuvt", 1, 18, DailyRow::Unit::Plain, 1},
};

bool isUsableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

namespace {

// The sample's fields: one it lacks is left out (gusts and their directions
// are missing without the anemometer or the vane).
void appendFields(fmt::memory_buffer& out, const WeatherSample& r, double pressureDelta3mb)
{
    // The tests ask whether a reading is present, not whether it is zero: a measured 0 degrees is
    // still sent as "&winddir=0".
    if (r.winddirection_degrees)
        appendWhole(out, "winddir", *r.winddirection_degrees);
    if (r.windspeed_kmh)
        appendFixed(out, "windspeedmph", *r.windspeed_kmh * kKmhToMph, 0);
    if (r.averageWindspeed_kmh)
        appendFixed(out, "windspeedmphav_10m", *r.averageWindspeed_kmh * kKmhToMph, 0);
    if (r.gust1m_kmh)
        appendFixed(out, "windgustmph", *r.gust1m_kmh * kKmhToMph, 0);
    if (r.gustDirection1m_degrees)
        appendWhole(out, "windgustdir", *r.gustDirection1m_degrees);
    if (r.gust10m_kmh)
        appendFixed(out, "windgustmph_10m", *r.gust10m_kmh * kKmhToMph, 0);
    if (r.gustDirection10m_degrees)
        appendWhole(out, "windgustdir_10m", *r.gustDirection10m_degrees);
    if (r.rh)
        appendWhole(out, "humidity", *r.rh);
    if (r.dewpoint_C)
        appendFixed(out, "dewptf", toFahrenheit(*r.dewpoint_C), 1);
    if (r.temperature_C)
        appendFixed(out, "tempf", toFahrenheit(*r.temperature_C), 1);
    // This key carries the rain rate, the next one the day's total: 5.08 mm is written as "0.20".
    if (r.rainRate_mmh)
        appendFixed(out, "raininch", *r.rainRate_mmh / kMmPerInch, 2);
    if (r.dailyRain_mm)
        appendFixed(out, "rain24hinch", *r.dailyRain_mm / kMmPerInch, 2);
    if (r.pressure_mB)
        appendFixed(out, "baroinch", *r.pressure_mB / kMbPerInHg, 3);
    if (r.insideTemperature_C)
        appendFixed(out, "itempf", toFahrenheit(*r.insideTemperature_C), 1);
    if (r.insideRh)
        appendWhole(out, "ihumidity", *r.insideRh);
    if (r.solar_WM2)
        appendFixed(out, "solarradiation", *r.solar_WM2, 0);
    if (r.uvIndex)
        appendFixed(out, "UV", *r.uvIndex, 1);
    // The finite test has to stand here, because appendFixed would write a missing change as
    // 0.000, which reads as steady pressure.
    if (r.pressure_mB && std::isfinite(pressureDelta3mb))
        appendFixed(out, "baro3hrinch", pressureDelta3mb / kMbPerInHg, 3);
}

} // namespace

// Uses the real field writer on a scratch buffer, so a field added there counts here without a
// second list. The NaN leaves out the pressure change, which never appears without the pressure
// itself.
bool carriesReading(const WeatherSample& sample)
{
    fmt::memory_buffer fields;
    appendFields(fields, sample, std::numeric_limits<double>::quiet_NaN());
    return fields.size() > 0;
}

QByteArray buildPieces(const WeatherSample& r, double now, bool localTime, double pressureDelta3mb,
                       const QByteArray& dailyPieces)
{
    fmt::memory_buffer out;
    appendDate(out, now, localTime);
    appendFields(out, r, pressureDelta3mb);
    // Copied in unchanged, so the daily pieces must already be encoded and start with "&".
    out.append(std::string_view(dailyPieces.constData(), size_t(dailyPieces.size())));
    out.append(std::string_view("&action=update"));
    return QByteArray(out.data(), qsizetype(out.size()));
}

double toRowUnit(const DailyRow& row, double value, const UserUnits& units)
{
    // A menu value without a conversion means the value is already in the row's unit. With
    // temperature 0, 20 becomes 68; with wind speed 3, 10 becomes 22.37.
    switch (row.unit) {
    case DailyRow::Unit::Fahrenheit:
        return units.temperature == 0 ? value * 9.0 / 5.0 + 32.0 : value;
    case DailyRow::Unit::InchesOfMercury:
        return units.pressure != 1 ? value * 0.02953 : value;
    case DailyRow::Unit::Mph:
        switch (units.windspeed) {
        case 0: return value * 0.621371;
        case 2: return value * 1.150779;
        case 3: return value * 2.236936;
        default: return value;
        }
    case DailyRow::Unit::Percent:
    case DailyRow::Unit::Plain:
        break;
    }
    return value;
}

QByteArray dailyPiece(const DailyRow& row, double value, double timeSince1970, const UserUnits& units)
{
    // The statistics' marks for no value (-10000, -1000000) are not sent.
    if (!std::isfinite(value) || value <= -9999.5)
        return {};
    // Conversion must follow the no-value test: a pressure mark of -10000 would become -295.3 and
    // pass as a reading.
    const double converted = toRowUnit(row, value, units);
    const std::time_t seconds = std::isfinite(timeSince1970) ? std::time_t(std::floor(timeSince1970)) : 0;
    std::tm local{};
    localtime_r(&seconds, &local);
    return QByteArray::fromStdString(fmt::format("&{}={:.{}f}&{}={:02}%3A{:02}", row.valueKey, converted,
                                                 row.decimals, row.timeKey, local.tm_hour, local.tm_min));
}

UploadRunState classifyReply(const QByteArray& body)
{
    // Length is judged first, so a reply of 100 bytes is too long even if it contains "OK"; one of
    // 99 bytes is read.
    if (body.size() >= kMaxReplyBytes)
        return UploadState::ReplyTooLong;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return UploadState::UnreadableReply;
    // "OK" as a word of its own: "Status: OK" is accepted, "BROKEN" is not.
    static const QRegularExpression ok(QStringLiteral("(?<![\\p{L}\\p{N}_])OK(?![\\p{L}\\p{N}_])"));
    // Case matters: "ok" gives OtherError, and so does an empty reply.
    return ok.match(text).hasMatch() ? UploadState::Running : UploadState::OtherError;
}

} // namespace CustomCGIRequest
