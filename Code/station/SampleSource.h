#pragma once
// What the sampling cycle takes from the station, once per sample (main
// thread). The driver host answers it; tests give their own.
#include "weather/WeatherSample.h"

#include <optional>

class SampleSource
{
public:
    virtual ~SampleSource() = default;

    // The measured quantities of the station's record (the first step of the
    // sample pipeline).
    virtual WeatherSample readSample() = 0;
    // The highest rain rate (mm/h) and wind speed (km/h) seen since the last
    // sample, starting again from now. Default: none gathered.
    virtual std::optional<double> takeHighestRainRate() { return std::nullopt; }
    virtual std::optional<double> takeHighestWindSpeed() { return std::nullopt; }
    // False while the station's communications fail. Default: true.
    virtual bool getCommsFlag() const { return true; }
    // The driver's time of its last good update (0: none yet, the default)
    // and the host's stale notice (default: not stale).
    virtual double timeOfLastUpdate() const { return 0; }
    virtual bool isDataStale() const { return false; }
};
