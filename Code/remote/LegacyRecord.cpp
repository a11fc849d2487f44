#include "remote/LegacyRecord.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "remote/RemoteLog.h"

namespace LegacyRecord {

std::string conditionsField(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    if (size_t(utf8.size()) > kMaxConditionsBytes) {
        qsizetype cut = qsizetype(kMaxConditionsBytes);
        // Never end inside a character: step back over continuation bytes.
        while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    std::string out(utf8.constData(), size_t(utf8.size()));
    for (char& c : out) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            c = ' ';
    }
    return out;
}

std::string build(const WeatherSample& r, const StationComms& comms, const MinMaxRecord& m,
                  const LegacyExtras& extras)
{
    fmt::memory_buffer out;
    const auto to = std::back_inserter(out);
    // A quantity the sample lacks is its flag 0 beside a value of 0.
    auto flagged = [&to](const WeatherSample::Value& value) {
        fmt::format_to(to, "{:f},{},", value.value_or(0.0), int(value.has_value()));
    };
    auto flaggedInt = [&to](const WeatherSample::Value& value) {
        fmt::format_to(to, "{},{},", value ? int(*value) : 0, int(value.has_value()));
    };
    // The values without a flag of their own: the program's number for no value.
    auto plain = [](const WeatherSample::Value& value) { return value.value_or(kNoChange); };

    fmt::format_to(to, "5,{},{},{},", comms.good, comms.bad, comms.implausible);
    flagged(r.temperature_C);
    flaggedInt(r.rh);
    flagged(r.insideTemperature_C);
    flaggedInt(r.insideRh);
    flagged(r.dewpoint_C);
    flagged(r.pressure_mB);
    flagged(r.rainRate_mmh);
    flagged(r.dailyRain_mm);
    flagged(r.windspeed_kmh);
    flagged(r.winddirection_degrees);
    flagged(r.windchill_C);
    fmt::format_to(to, "{:f},{:f},{:f},", plain(r.averageWindspeed_kmh), plain(r.gust10m_kmh),
                   plain(r.averageWinddirection_degrees));

    const WindRunData& w = extras.windrun;
    fmt::format_to(to, "\nW:{},{:f},{:f},", int(w.live_bucket), w.windrun_max, w.live_windrun);
    for (double bucket : w.windrun_buckets) {
        if (out.size() > kBucketLimit) {
            RemoteLog::shared().write(QStringLiteral(
                "Memory error in Skyloom Server whilst forming packet for client, please report this to Ostrel"));
            break;
        }
        fmt::format_to(to, "{:f},", bucket);
    }
    const double pairs[][2] = {{m.min_temp, m.max_temp},
                               {m.min_dew, m.max_dew},
                               {m.min_windchill, m.max_windchill},
                               {m.min_heatindex, m.max_heatindex},
                               {m.min_cloudbase, m.max_cloudbase},
                               {m.min_rh, m.max_rh},
                               {m.min_pressure, m.max_pressure},
                               {m.min_windspeed, m.max_windspeed},
                               {m.min_precipitation, m.max_precipitation},
                               {m.min_cum_precipitation, m.max_cum_precipitation},
                               {m.min_windgust, m.max_windgust},
                               {m.min_int_temp, m.max_int_temp},
                               {m.min_int_hum, m.max_int_hum},
                               // Without the sensor there is no highest value.
                               {plain(r.solar_WM2), r.solar_WM2 ? m.max_solar_radiation : kNoChange},
                               {plain(r.uvIndex), r.uvIndex ? m.max_uv : kNoChange}};
    // An extreme of a day without a reading keeps the record's starting mark
    // (10000 lowest, -10000 highest, 1000000 lowest cloud base): no value.
    auto extreme = [](double v) { return v == 10000 || v == -10000 || v == 1000000 ? kNoChange : v; };
    for (const auto& pair : pairs)
        fmt::format_to(to, "{:f},{:f},", extreme(pair[0]), extreme(pair[1]));
    // A change needs a reading at both ends, and a wind run a wind reading;
    // the record has no flag for them, so a missing one is written as the
    // program's number for no value.
    auto orNone = [](double v) { return std::isfinite(v) ? v : kNoChange; };
    fmt::format_to(to, "{:f},{:f},", orNone(extras.pressureChange3Hours), orNone(extras.dailyWindRunKm));
    const std::string conditions = conditionsField(extras.conditions);
    out.append(conditions.data(), conditions.data() + conditions.size());
    out.push_back('\0');
    if (out.size() > kMaxBytes)
        return {};
    return std::string(out.data(), out.size());
}

} // namespace LegacyRecord
