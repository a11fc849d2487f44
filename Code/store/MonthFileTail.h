#pragma once
// What the month file writer reads of a file before it appends: the minute of
// the newest data line in its last bytes. Lines are appended in time order, so
// no minute after it is in the file.
#include <QString>

#include <cstdint>
#include <string_view>

namespace MonthFileTail {

constexpr int64_t kTailBytes = 8192;   // more than two of the longest lines

// The minute of the month (slot index) of the newest data line of `tail`, -1
// when it holds none. A first line that the tail starts inside is passed over.
int64_t newestMinute(std::string_view tail);
// The same for the last kTailBytes of the file at `path` (-1 without a file).
int64_t newestMinuteInFile(const QString& path);

} // namespace MonthFileTail
