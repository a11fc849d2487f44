// The hourly statistics reader.
#include "store/HourlyStatsFile.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<HourlyStatsLine> lines;
    HourlyStatsFile::parse(std::string_view(reinterpret_cast<const char*>(data), size), lines);
    return 0;
}
