#pragma once
#include <cstdint>

// Wind run by bearing over a range of minutes
// (SkyloomDataManager::getWindRunData). The caller owns it.
struct WindRunData
{
    double windrun_buckets[360];  // km of wind run per whole degree of bearing
    double windrun_max;           // the largest bucket, or the live wind speed when larger
    int64_t live_bucket;          // whole-degree bearing of the live wind or of the newest sample read
    int64_t max_bearing;          // the bucket of the largest wind run
    double live_windrun;          // the live wind speed in km/h, when the live wind was taken
};
