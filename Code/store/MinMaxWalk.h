#pragma once
#include "store/MinMaxRecord.h"
#include "store/MinuteSample.h"
#include "store/SampleSlot.h"

#include <cstdint>

// One walk over stored minutes for a MinMaxRecord, oldest minute first, in
// metric units. The store keeps the walk of the year so far between samples,
// so that a new sample only adds the minutes that are new.
struct MinMaxWalk
{
    // The float values of a stored minute are compared in their own order
    // (SampleKey), padded to a multiple of the vector width; the two derived
    // quantities follow. The daily rain is kept apart: it is summed per day.
    static constexpr int kValues = 64;
    static_assert(kValues >= SampleKey::Count);
    enum Derived : int { CloudBase, HeatIndex, DerivedCount };
    static constexpr int64_t kNoLimit = INT64_MAX;

    float lo[kValues];
    float hi[kValues];
    int64_t loIndex[kValues];
    int64_t hiIndex[kValues];
    double derivedLo[DerivedCount];
    double derivedHi[DerivedCount];
    int64_t derivedLoIndex[DerivedCount];
    int64_t derivedHiIndex[DerivedCount];
    double minDayRain, maxDayRain;
    int64_t minDayRainIndex, maxDayRainIndex;

    bool haveRainBase;
    double rainBase;
    double dayRain;
    bool dayHadRain;  // a minute of the day being walked held a rain total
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
    // rain compared once more. A quantity no minute held keeps the record's
    // "no value" (initMinMaxStruct), and so does the rain of a day without a
    // rain reading.
    void finish(MinMaxRecord& out) const;
};
