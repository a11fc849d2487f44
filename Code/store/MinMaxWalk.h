#pragma once
#include "store/MinMaxRecord.h"
#include "store/MinuteSample.h"

#include <cstdint>

// One walk over stored minutes for a MinMaxRecord, oldest minute first, in
// metric units. The store keeps the walk of the year so far between samples,
// so that a new sample only adds the minutes that are new.
struct MinMaxWalk
{
    // Every quantity that is compared minute by minute (the daily rain is
    // kept apart: it is summed per day first).
    enum Quantity : int {
        CloudBase, HeatIndex, Solar, UV, Temperature, Dewpoint, Windchill, Pressure, Windspeed, RainRate, Gust,
        IntTemperature, IntHumidity, Humidity,
        AuxTemperature1, AuxHumidity1 = AuxTemperature1 + 8, LeafWetness1 = AuxHumidity1 + 8,
        SoilMoisture1 = LeafWetness1 + 4, SoilTemperature1 = SoilMoisture1 + 4, CO2_1 = SoilTemperature1 + 4,
        LeafTemperature1 = CO2_1 + 4, Synthetic1 = LeafTemperature1 + 4, MonthlyRain = Synthetic1 + 5,
        YearlyRain, DailyET, MonthlyET, YearlyET,
        Count
    };
    static constexpr int64_t kNoLimit = INT64_MAX;

    double min[Count];
    double max[Count];
    int64_t minIndex[Count];
    int64_t maxIndex[Count];
    double minDayRain, maxDayRain;
    int64_t minDayRainIndex, maxDayRainIndex;

    bool haveRainBase;
    double rainBase;
    double dayRain;
    int64_t dayCounter;

    int64_t start;               // newest index of the period
    int64_t end;                 // oldest index: it only seeds the rain base
    bool useInvalid;
    int64_t synthLimit[5];       // largest index that synthetic channel n counts

    // Starts a walk of the period end..start. `dayCounter` is the minutes left
    // in the day of the end index.
    void begin(int64_t start, int64_t end, bool useInvalid, int64_t dayCounter, const int64_t synthLimit[5]);
    // Takes the minute at `index` (a minute the store holds).
    void step(int64_t index, const MinuteSample& s);
    // The cache's indexes moved `delta` further back (new minutes arrived):
    // the indexes of the minutes taken so far move with them.
    void shift(int64_t delta);
    // The record of the minutes taken so far (unconverted): the newest day's
    // rain compared once more, and wind speed 0 when no minute had one.
    void finish(MinMaxRecord& out) const;
};
