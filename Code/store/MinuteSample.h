#pragma once
#include <cstdint>

// The validation code that every stored minute carries. Only the store reads
// these codes and compares minute kinds; everything else asks it: the reading
// a minute holds (SkyloomDataManager::storedReading, holdsSample), the reading
// that stands for it (readingStandsAt, standingReadingAt), what the station
// delivered (takenFromStation) and what a graph shows (shownOf).
namespace SampleValidation {
constexpr int32_t Empty = 0;      // no sample was ever stored for this minute
constexpr int32_t Synthetic = 1;  // a repeat (MinuteKind::Repeat)
constexpr int32_t Real = 4;       // taken from the station (or its logger)
constexpr int32_t Void = 8;       // the store's answer for a minute it does not hold
constexpr int32_t Filled = 16;    // a filled copy (MinuteKind::Filled)
}  // namespace SampleValidation

// What a stored minute is:
// - Real: the station's sample of that minute, stored by the write path (or
//   a line of the station's logger that gap filling stored).
// - Repeat: a sample the write path stored at a sampling step whose station
//   data were suspect: the newest stored minute's readings once more. It is
//   a sample of its step (the program was sampling, and the month file holds
//   its line), so it holds readings; a reader that wants only what the
//   station delivered (the newest good sample, a rain minute, enough data for
//   records) counts Real alone.
// - Filled: a copy, in memory only, of a neighbouring sample: the one before
//   it when a month is read, the next one back-filled across a rebuilt gap.
//   Never written to a file. It is no sample and holds no reading; a walk
//   that draws or reads the value standing at each minute (a graph, the
//   value at an index) may show the copied reading (SkyloomDataManager::
//   carriedReading). A sum over the minutes, or a past minute handed on,
//   takes it only between two samples at most ten minutes apart, the gap
//   the hourly statistics credit to the sample after it (readingStandsAt).
// - None: nothing (empty, void, or a code no writer uses).
enum class MinuteKind { None, Real, Repeat, Filled };

// What a graph shows at a minute: the value standing there (SkyloomDataManager::
// carriedReading) as a reading of the station (real, or a filled copy), or as
// a repeat of suspect data; or nothing.
enum class MinuteShown { Nothing, Reading, Repeat };

namespace SampleValidation {
constexpr MinuteKind kindOf(int32_t code)
{
    switch (code) {
    case Real: return MinuteKind::Real;
    case Synthetic: return MinuteKind::Repeat;
    case Filled: return MinuteKind::Filled;
    default: return MinuteKind::None;
    }
}
// Whether a minute of this code holds a sample (real or a repeat): the rule
// behind SkyloomDataManager::holdsSample, for the store's own slots.
constexpr bool holdsSample(int32_t code)
{
    return kindOf(code) == MinuteKind::Real || kindOf(code) == MinuteKind::Repeat;
}
// What a graph shows at a minute of this code (SkyloomDataManager::shownOf).
constexpr MinuteShown shownOf(int32_t code)
{
    switch (kindOf(code)) {
    case MinuteKind::Real:
    case MinuteKind::Filled: return MinuteShown::Reading;
    case MinuteKind::Repeat: return MinuteShown::Repeat;
    case MinuteKind::None: break;
    }
    return MinuteShown::Nothing;
}
}  // namespace SampleValidation

// One stored minute as the month cache holds it. Every value is metric.
struct MinuteSample
{
    float temperature_C;
    float dewpoint_C;
    float windspeed_kmh;
    float pressure_mB;
    float winddirection_degrees;
    float windchill_C;
    float rh;
    float visibility_km;
    float precipitation_mm;      // rain rate, mm per hour
    float total_rain_in_mm;      // the station's running rain total
    float windgust;
    float int_temp;
    float int_rh;
    float solar_radiation_WM2;
    float uv_index;
    float aux_rh[8];
    float aux_temperature_C[8];
    float leaf_wetness[4];
    float soil_moisture[4];
    float soil_temperature[4];
    float leaf_temperature[4];
    float CO2[4];
    float synthetic[5];
    float monthly_rain;
    float yearly_rain;
    float daily_et;
    float monthly_et;
    float yearly_et;
    double time_of_sample;       // seconds since 1970
    int32_t validation;
    char conditions[128];        // UTF-8, NUL-terminated, at most 126 bytes of text
};
