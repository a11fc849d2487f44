/*
 * Turns a weather record into the query string of a Weather Underground upload and reads the
 * service's answer. buildQuery() writes identity, time, the readings whose flags are set and the
 * software fields into one buffer, converting metric values on the way. loggableQuery() depends on
 * that order, as it cuts off all that stands before the time. classifyReply() maps the reply's
 * text to an upload state.
 */
#include "remote/WundergroundRequest.h"

#include <QStringDecoder>
#include <QUrl>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace WundergroundRequest {

namespace {

constexpr double kKmhToMph = 0.6214;
constexpr double kMbPerInHg = 33.8639;
constexpr double kMmPerInch = 25.4;

double toFahrenheit(double celsius) { return celsius * 9.0 / 5.0 + 32.0; }

// "%i" of a value cut toward zero; a value that is no number is left out.
void appendWhole(fmt::memory_buffer& out, const char* key, double value)
{
    if (!std::isfinite(value))
        return;
    const double cut = std::trunc(value);
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    // Casting a double outside int's range is undefined, so the value is clamped first: -0.7 gives
    // 0, 3e9 gives 2147483647.
    fmt::format_to(std::back_inserter(out), "&{}={}", key, int(std::clamp(cut, lo, hi)));
}

void appendFixed(fmt::memory_buffer& out, const char* key, double value, int decimals)
{
    if (!std::isfinite(value))
        return;
    fmt::format_to(std::back_inserter(out), "&{}={:.{}f}", key, value, decimals);
}

// A field name with the sensor's number in it ("temp2f", "soiltemp3f").
class NumberedKey
{
public:
    explicit NumberedKey(const char* plain) { std::snprintf(m_text, sizeof m_text, "%s", plain); }
    NumberedKey(const char* pattern, int n)
    {
        *fmt::format_to_n(m_text, sizeof m_text - 1, fmt::runtime(pattern), n).out = '\0';
    }
    // The pointer is good only while the object lives; a temporary passed to appendFixed() or
    // appendWhole() lasts until that call has returned.
    operator const char*() const { return m_text; }

private:
    char m_text[24];
};

void appendEncoded(fmt::memory_buffer& out, const char* prefix, const QString& text)
{
    // Encoding turns "&" into "%26", so a character of the ID or password cannot end its field
    // early.
    const QByteArray encoded = QUrl::toPercentEncoding(text);
    out.append(std::string_view(prefix));
    out.append(std::string_view(encoded.constData(), size_t(encoded.size())));
}

} // namespace

QByteArray buildQuery(const Identity& identity, const HWWeatherRecord& r, double dateUtc, const Options& options)
{
    fmt::memory_buffer out;
    appendEncoded(out, "ID=", identity.stationID);
    appendEncoded(out, "&PASSWORD=", identity.password);

    // Converting a NaN or infinite time to an integer is undefined, so 0 takes its place and gives
    // 1970-01-01+00%3A00%3A00.
    const std::time_t seconds = std::isfinite(dateUtc) ? std::time_t(std::floor(dateUtc)) : 0;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    fmt::format_to(std::back_inserter(out), "&dateutc={:04}-{:02}-{:02}+{:02}%3A{:02}%3A{:02}", utc.tm_year + 1900,
                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);

    if (r.got_winddirection)
        appendWhole(out, "winddir", r.winddirection_in_degrees);
    if (r.got_windspeed) {
        appendFixed(out, "windspeedmph", r.windspeed_in_KMH * kKmhToMph, 1);
        // Gusts come from the anemometer: without its reading they are no value.
        appendFixed(out, "windgustmph", r.windgust_in_KMH_1_mins * kKmhToMph, 1);
        // A gust's direction needs both flags: the wind speed's, which opens this block, and the
        // wind direction's.
        if (r.got_winddirection)
            appendWhole(out, "windgustdir", r.wind_gust_dir1minute);
        appendFixed(out, "windgustmph_10m", r.windgust_in_KMH_10_mins * kKmhToMph, 1);
        if (r.got_winddirection)
            appendWhole(out, "windgustdir_10m", r.wind_gust_dir10minute);
    }
    // A humidity of 0 is sent as 1, outdoors and indoors alike.
    if (r.got_ext_hum)
        appendWhole(out, "humidity", r.ext_humidity == 0 ? 1.0 : double(r.ext_humidity));
    if (r.got_int_hum && options.uploadIndoor)
        appendWhole(out, "indoorhumidity", r.int_humidity == 0 ? 1.0 : double(r.int_humidity));
    if (r.got_dewpoint)
        appendFixed(out, "dewptf", toFahrenheit(r.dewpoint_in_C), 2);
    if (r.got_ext_temperature)
        appendFixed(out, "tempf", toFahrenheit(r.ext_temperature_in_C), 2);
    if (r.got_int_temperature && options.uploadIndoor)
        appendFixed(out, "indoortempf", toFahrenheit(r.int_temperature_in_C), 2);
    if (r.got_precipitation_per_hour)
        appendFixed(out, "rainin", r.precipitation_in_mm_per_hour / kMmPerInch, 2);
    if (r.got_precipitation_per_24hour)
        appendFixed(out, "dailyrainin", r.precipitation_in_mm_24hour / kMmPerInch, 2);
    // 1013.25 mb / 33.8639 goes out as 29.921.
    if (r.got_rel_pressure)
        appendFixed(out, "baromin", r.rel_pressure_in_MB / kMbPerInHg, 3);
    if (r.got_solar_radiation)
        appendFixed(out, "solarradiation", r.solar_radiation_WM2, 0);
    if (r.got_uv_index)
        appendFixed(out, "UV", r.uv_index, 1);

    // The numbering starts at 2: T1toT8[0] goes out as temp2f, T1toT8[7] as temp9f.
    for (int k = 0; k < 8; ++k)
        if (r.T1toT8[k].valid)
            appendFixed(out, NumberedKey("temp{}f", k + 2), toFahrenheit(r.T1toT8[k].value), 2);
    // The first sensor's name has no number: soiltempf, then soiltemp2f to soiltemp4f. Soil
    // moisture follows the same pattern.
    for (int k = 0; k < 4; ++k)
        if (r.St1toSt4[k].valid)
            appendFixed(out, k == 0 ? NumberedKey("soiltempf") : NumberedKey("soiltemp{}f", k + 1),
                        toFahrenheit(r.St1toSt4[k].value), 2);
    for (int k = 0; k < 4; ++k)
        if (r.Sm1toSm4[k].valid)
            appendWhole(out, k == 0 ? NumberedKey("soilmoisture") : NumberedKey("soilmoisture{}", k + 1),
                        r.Sm1toSm4[k].value);
    if (r.Lw1toLw4[0].valid)
        appendWhole(out, "leafwetness", r.Lw1toLw4[0].value);
    if (r.Lw1toLw4[1].valid)
        appendWhole(out, "leafwetness2", r.Lw1toLw4[1].value);

    fmt::format_to(std::back_inserter(out), "&softwaretype=SkyloomV{:.2f}B{}&action=updateraw", 3.3, 255);
    if (options.realTime)
        fmt::format_to(std::back_inserter(out), "&realtime=1&rtfreq={:.1f}", options.realTimeInterval);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Keeps what follows the ID and password: "ID=a&PASSWORD=b&dateutc=..." becomes "dateutc=...". An
// "&" inside either is encoded, so the first match is the real field. Without a match the result
// is empty, so that no identity gets into a log.
QByteArray loggableQuery(const QByteArray& query)
{
    const qsizetype at = query.indexOf("&dateutc=");
    return at < 0 ? QByteArray() : query.mid(at + 1);
}

UploadRunState classifyReply(const QByteArray& body)
{
    // Checked before decoding; a body of exactly kMaxReplyBytes already counts as too long.
    if (body.size() >= kMaxReplyBytes)
        return UploadState::OtherError;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the bytes are converted as the result becomes a QString, so hasError() has
    // its answer only after this line.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return UploadState::UnreadableReply;
    // The match is exact, line end included: "success" without it ends as OtherError.
    if (text == QLatin1String("success\n"))
        return UploadState::Running;
    if (text == QLatin1String("INVALIDPASSWORDID|Password and/or id are incorrect\n") ||
        text == QLatin1String("unauthorized\n"))
        return UploadState::Rejected;
    return UploadState::OtherError;
}

} // namespace WundergroundRequest
