#pragma once
// The sample pipeline of the station room: the driver host's calibrated
// station record (the driver's channels with the calibration offsets and wind
// multipliers applied) becomes the cycle's WeatherSample, each quantity
// present where its validity flag is set, and then gets its derived values.
#include <optional>

#include "store/HWWeatherRecord.h"
#include "store/MinuteSample.h"
#include "weather/WeatherSample.h"

namespace SamplePipeline {

// What the host gathered since the previous sample.
struct SinceLastSample
{
    std::optional<double> highestRainRate;  // mm/h
    std::optional<double> highestWind;      // km/h
};

// The measured quantities of the record (the first step; the cycle checks
// these before it takes the sample).
WeatherSample measured(const HWWeatherRecord& record, double time);
// The last step, once per taken sample: the highest rain rate and wind since
// the previous sample, then the derived values.
void complete(WeatherSample& sample, const SinceLastSample& since, WindChillWind wind);
// Both.
WeatherSample fromRecord(const HWWeatherRecord& record, double time, const SinceLastSample& since,
                         WindChillWind wind);

// The WindChillWindType setting, kept (any thread).
WindChillWind windChillWindSetting();

// A stored minute that a reading stands for as a sample (uploads of past
// data): the quantities the minute carries, the average wind and gust
// directions those of the minute, solar radiation and UV only for a station
// that measures them, an extra sensor only with a value above 0. Whether a
// reading stands for the minute is the store's answer (readingStandsAt).
WeatherSample fromMinute(const MinuteSample& minute, bool hasSolar, bool hasUV);

} // namespace SamplePipeline
