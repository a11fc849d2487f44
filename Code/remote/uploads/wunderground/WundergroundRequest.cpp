/*
 * Builds the query string of a Weather Underground upload and sorts the service's reply into an
 * upload state. buildQuery() writes the identity, then the time, then the sample's fields, then
 * the software and real-time parts; loggableQuery() relies on that order to cut the identity off.
 * carriesReading() runs the same field writer as buildQuery(), so the two agree on what counts as
 * a reading. Nothing is kept between calls.
 */
#include "remote/uploads/wunderground/WundergroundRequest.h"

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
    // Clamped to the limits of int before the cast, since converting a double outside them is
    // undefined. Cutting is toward zero, so 359.9 is sent as 359.
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    fmt::format_to(std::back_inserter(out), "&{}={}", key, int(std::clamp(cut, lo, hi)));
}

void appendFixed(fmt::memory_buffer& out, const char* key, double value, int decimals)
{
    // Without this check the text "nan" or "inf" would go out as the value.
    if (!std::isfinite(value))
        return;
    fmt::format_to(std::back_inserter(out), "&{}={:.{}f}", key, value, decimals);
}

// A field name with the sensor's number in it ("temp2f", "soiltemp3f").
class NumberedKey
{
public:
    explicit NumberedKey(const char* plain) { std::snprintf(m_text, sizeof m_text, "%s", plain); }
    // At most 23 characters are written, which leaves room for the terminator that format_to_n()
    // does not add; a longer name would be cut short.
    NumberedKey(const char* pattern, int n)
    {
        *fmt::format_to_n(m_text, sizeof m_text - 1, fmt::runtime(pattern), n).out = '\0';
    }
    // The pointer leads into this object. A temporary passed straight to appendFixed() or
    // appendWhole() lives until that call ends, but the pointer must not be stored beyond it.
    operator const char*() const { return m_text; }

private:
    char m_text[24];
};

void appendEncoded(fmt::memory_buffer& out, const char* prefix, const QString& text)
{
    // Encoding keeps a "&" or "=" in a password from starting a new field: "a&b" becomes "a%26b".
    const QByteArray encoded = QUrl::toPercentEncoding(text);
    out.append(std::string_view(prefix));
    out.append(std::string_view(encoded.constData(), size_t(encoded.size())));
}

// The sample's fields: one it lacks is left out (gusts and their directions
// are missing without the anemometer or the vane).
void appendFields(fmt::memory_buffer& out, const WeatherSample& r, const Options& options)
{
    if (r.winddirection_degrees)
        appendWhole(out, "winddir", *r.winddirection_degrees);
    if (r.windspeed_kmh)
        appendFixed(out, "windspeedmph", *r.windspeed_kmh * kKmhToMph, 1);
    if (r.gust1m_kmh)
        appendFixed(out, "windgustmph", *r.gust1m_kmh * kKmhToMph, 1);
    if (r.gustDirection1m_degrees)
        appendWhole(out, "windgustdir", *r.gustDirection1m_degrees);
    if (r.gust10m_kmh)
        appendFixed(out, "windgustmph_10m", *r.gust10m_kmh * kKmhToMph, 1);
    if (r.gustDirection10m_degrees)
        appendWhole(out, "windgustdir_10m", *r.gustDirection10m_degrees);
    // A reading of exactly 0 is sent as 1, here and for the indoor humidity.
    if (r.rh)
        appendWhole(out, "humidity", *r.rh == 0 ? 1.0 : *r.rh);
    if (r.insideRh && options.uploadIndoor)
        appendWhole(out, "indoorhumidity", *r.insideRh == 0 ? 1.0 : *r.insideRh);
    if (r.dewpoint_C)
        appendFixed(out, "dewptf", toFahrenheit(*r.dewpoint_C), 2);
    if (r.temperature_C)
        appendFixed(out, "tempf", toFahrenheit(*r.temperature_C), 2);
    if (r.insideTemperature_C && options.uploadIndoor)
        appendFixed(out, "indoortempf", toFahrenheit(*r.insideTemperature_C), 2);
    if (r.rainRate_mmh)
        appendFixed(out, "rainin", *r.rainRate_mmh / kMmPerInch, 2);
    if (r.dailyRain_mm)
        appendFixed(out, "dailyrainin", *r.dailyRain_mm / kMmPerInch, 2);
    // Millibars to inches of mercury: 1013.25 / 33.8639 gives baromin=29.921.
    if (r.pressure_mB)
        appendFixed(out, "baromin", *r.pressure_mB / kMbPerInHg, 3);
    if (r.solar_WM2)
        appendFixed(out, "solarradiation", *r.solar_WM2, 0);
    if (r.uvIndex)
        appendFixed(out, "UV", *r.uvIndex, 1);

    // The outdoor temperature has the plain name "tempf", so the extra sensors count from 2: index
    // 0 is "temp2f" and index 7 is "temp9f".
    for (int k = 0; k < 8; ++k)
        if (const auto& v = r.extraTemperature_C[size_t(k)])
            appendFixed(out, NumberedKey("temp{}f", k + 2), toFahrenheit(*v), 2);
    // The first soil sensor has no number and the others use index + 1: "soiltempf", then
    // "soiltemp2f" to "soiltemp4f". Soil moisture follows the same pattern.
    for (int k = 0; k < 4; ++k)
        if (const auto& v = r.soilTemperature_C[size_t(k)])
            appendFixed(out, k == 0 ? NumberedKey("soiltempf") : NumberedKey("soiltemp{}f", k + 1), toFahrenheit(*v),
                        2);
    for (int k = 0; k < 4; ++k)
        if (const auto& v = r.soilMoisture[size_t(k)])
            appendWhole(out, k == 0 ? NumberedKey("soilmoisture") : NumberedKey("soilmoisture{}", k + 1), *v);
    if (r.leafWetness[0])
        appendWhole(out, "leafwetness", *r.leafWetness[0]);
    if (r.leafWetness[1])
        appendWhole(out, "leafwetness2", *r.leafWetness[1]);
}

} // namespace

bool carriesReading(const WeatherSample& sample, const Options& options)
{
    fmt::memory_buffer fields;
    appendFields(fields, sample, options);
    // Indoor readings count only when the options include them, so a sample with nothing else
    // gives false while uploadIndoor is off.
    return fields.size() > 0;
}

QByteArray buildQuery(const Identity& identity, const WeatherSample& r, double dateUtc, const Options& options)
{
    fmt::memory_buffer out;
    appendEncoded(out, "ID=", identity.stationID);
    appendEncoded(out, "&PASSWORD=", identity.password);

    const std::time_t seconds = std::isfinite(dateUtc) ? std::time_t(std::floor(dateUtc)) : 0;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The date part is already encoded for a URL: "+" stands for the space and "%3A" for each
    // colon. A time that is not finite was set to 0 and gives 1970-01-01+00%3A00%3A00.
    fmt::format_to(std::back_inserter(out), "&dateutc={:04}-{:02}-{:02}+{:02}%3A{:02}%3A{:02}", utc.tm_year + 1900,
                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    appendFields(out, r, options);

    fmt::format_to(std::back_inserter(out), "&softwaretype=SkyloomV{:.2f}B{}&action=updateraw", 3.3, 255);
    if (options.realTime)
        fmt::format_to(std::back_inserter(out), "&realtime=1&rtfreq={:.1f}", options.realTimeInterval);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray loggableQuery(const QByteArray& query)
{
    // The ID and password are percent-encoded, so neither can contain this marker, and the first
    // match is the real field. If the marker is absent the result is empty, so the password cannot
    // reach a log that way.
    const qsizetype at = query.indexOf("&dateutc=");
    return at < 0 ? QByteArray() : query.mid(at + 1);
}

UploadRunState classifyReply(const QByteArray& body)
{
    // A body that reaches the limit is classed without being decoded.
    if (body.size() >= kMaxReplyBytes)
        return UploadState::OtherError;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return UploadState::UnreadableReply;
    // The whole body must match, including its line feed; "success" without one, or with more text
    // after it, ends as OtherError.
    if (text == QLatin1String("success\n"))
        return UploadState::Running;
    if (text == QLatin1String("INVALIDPASSWORDID|Password and/or id are incorrect\n") ||
        text == QLatin1String("unauthorized\n"))
        return UploadState::Rejected;
    return UploadState::OtherError;
}

} // namespace WundergroundRequest
