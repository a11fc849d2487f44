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

std::string build(const HWWeatherRecord& r, const MinMaxRecord& m, const LegacyExtras& extras)
{
    fmt::memory_buffer out;
    const auto to = std::back_inserter(out);
    auto flagged = [&to](double value, bool flag) { fmt::format_to(to, "{:f},{},", value, int(flag)); };
    auto flaggedInt = [&to](qint64 value, bool flag) { fmt::format_to(to, "{},{},", int(value), int(flag)); };

    fmt::format_to(to, "5,{},{},{},", r.good_comms, r.bad_comms, r.implausible_data);
    flagged(r.ext_temperature_in_C, r.got_ext_temperature);
    flaggedInt(r.ext_humidity, r.got_ext_hum);
    flagged(r.int_temperature_in_C, r.got_int_temperature);
    flaggedInt(r.int_humidity, r.got_int_hum);
    flagged(r.dewpoint_in_C, r.got_dewpoint);
    flagged(r.rel_pressure_in_MB, r.got_rel_pressure);
    flagged(r.precipitation_in_mm_per_hour, r.got_precipitation_per_hour);
    flagged(r.precipitation_in_mm_24hour, r.got_precipitation_per_24hour);
    flagged(r.windspeed_in_KMH, r.got_windspeed);
    flagged(r.winddirection_in_degrees, r.got_winddirection);
    flagged(r.windchill_in_C, r.got_windchill);
    fmt::format_to(to, "{:f},{:f},{:f},", r.average_windspeed_in_KMH, r.windgust_in_KMH_10_mins, r.average_winddirection);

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
                               {r.solar_radiation_WM2, m.max_solar_radiation},
                               {r.uv_index, m.max_uv}};
    for (const auto& pair : pairs)
        fmt::format_to(to, "{:f},{:f},", pair[0], pair[1]);
    // A change needs a reading at both ends; the record has no flag for it, so
    // a missing change is written as the program's number for no value.
    const double change = r.got_rel_pressure ? r.rel_pressure_in_MB - extras.pressure3HoursAgo : kNoChange;
    fmt::format_to(to, "{:f},{:f},", std::isfinite(change) ? change : kNoChange, extras.dailyWindRunKm);
    const std::string conditions = conditionsField(extras.conditions);
    out.append(conditions.data(), conditions.data() + conditions.size());
    out.push_back('\0');
    if (out.size() > kMaxBytes)
        return {};
    return std::string(out.data(), out.size());
}

} // namespace LegacyRecord
