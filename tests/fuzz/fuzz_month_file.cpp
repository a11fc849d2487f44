// The month file reader, then the hourly statistics writer on the month it
// built; and the writer's scan of a file's last lines. The first byte picks
// the month and whether the standard header and version line go in front of
// the rest.
#include "store/HourlyStatsFile.h"
#include "store/MonthFile.h"
#include "store/MonthFileTail.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "Europe/London", 1);   // months with a daylight-saving change
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int month = (data[0] >> 1) % 12 + 1;
    std::string text;
    if (data[0] & 1) {
        text += MonthFile::header();
        text += MonthFile::versionLine();
    }
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    // The writer's look at the file's last lines: a minute of a month or none.
    const int64_t newest = MonthFileTail::newestMinute(text);
    if (newest < -1 || newest >= 31 * 1440)
        std::abort();
    MonthData m;
    if (MonthFile::parse(text, month, 2024, m) == MonthFile::Status::Ok) {
        const std::string hourly = HourlyStatsFile::compose(m);
        std::vector<HourlyStatsLine> lines;
        HourlyStatsFile::parse(hourly, lines);
    }
    return 0;
}
