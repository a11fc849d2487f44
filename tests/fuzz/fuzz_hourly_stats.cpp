// The hourly statistics readers: the store's and the statistics cache's.
#include "stats/HourlyStatsText.h"
#include "store/HourlyStatsFile.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Gives the same bytes to both parsers in turn, each with its length, since the input has no
// terminating zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<HourlyStatsLine> lines;
    HourlyStatsFile::parse(std::string_view(reinterpret_cast<const char*>(data), size), lines);

    // Rows for 31 days of 24 hours, 744 in all, allocated once and reused by later inputs.
    static const auto hours = std::make_unique<HourlyStatsItem[][HourlyStatsFile::kItems]>(31 * 24);
    int64_t dayCount = 0;
    HourlyStatsText::parseHours(reinterpret_cast<const char*>(data), int64_t(size), hours.get(), &dayCount);
    return 0;
}
