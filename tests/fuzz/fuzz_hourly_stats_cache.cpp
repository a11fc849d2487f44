// The statistics cache's file of the older months' hours.
#include "stats/HourlyStatsCacheFile.h"

#include <cstdint>
#include <memory>
#include <vector>

// Reads the index first and, only if that succeeds, the hours of each month it listed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto hours =
        std::make_unique<HourlyStatsItem[][HourlyStatsFile::kItems]>(HourlyStatsCacheFile::kMaxHours);
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<HourlyStatsCacheFile::Month> months;
    // readHours gets no size, only the month readIndex filled in; each month goes to the buffer's
    // start.
    if (HourlyStatsCacheFile::readIndex(bytes, int64_t(size), months, 600))
        for (const HourlyStatsCacheFile::Month& m : months)
            HourlyStatsCacheFile::readHours(bytes, m, hours.get());
    return 0;
}
