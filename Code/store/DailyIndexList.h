#pragma once
#include <cstdint>

// The real minutes of one day (SkyloomDataManager::getDailyIndexes): entry k
// holds the sample index of a real minute and its time in hours after 00:01.
struct DailyIndexList
{
    static constexpr int kCapacity = 1500;

    int64_t indexes[kCapacity];
    double hour_of_day[kCapacity];
    int64_t number_of_indexes = 0;
};
