#pragma once
// One file that keeps the hours of the older months' hourly statistics files
// as they are in memory, so that the statistics cache loads them without
// parsing text. Each month is stored with the size and modification time of
// its hourly statistics file; a month whose file differs is read from the file
// again and the cache file written anew.
//
// Layout (this machine's byte order; another machine's file fails the header
// check): "SKYHRSC1", then four 32-bit numbers: the layout version, the bytes
// of one item, the items of one hour and the count of months. Per month: year
// and month (32-bit), the hourly file's size and its modification time in
// milliseconds since 1970 (64-bit), the day of its last line and its count of
// hours (32-bit), then the hours, item after item.
//
// The file is outside input like any other: every count, offset and value is
// checked before it is used, by the same rules as the text of the hourly files.
#include "store/HourlyStatsFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace HourlyStatsCacheFile {

constexpr char kMagic[8] = {'S', 'K', 'Y', 'H', 'R', 'S', 'C', '1'};
constexpr uint32_t kLayoutVersion = 1;
constexpr int kMaxHours = 31 * 24;
constexpr int kItems = HourlyStatsFile::kItems;
constexpr int64_t kHeaderBytes = 8 + 4 * 4;
constexpr int64_t kMonthHeaderBytes = 4 + 4 + 8 + 8 + 4 + 4;
constexpr int64_t kHourBytes = int64_t(sizeof(HourlyStatsItem)) * kItems;

struct Month
{
    int32_t year = 0, month = 0;
    int64_t fileSize = 0, fileModifiedMs = 0;
    int32_t dayCount = 0, hours = 0;
    int64_t offset = 0;  // of the first hour in the bytes read
};

template <typename T>
T take(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void put(std::string& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The months of a cache file; false (and none) when its header is not this
// layout's or a month's header or hours reach past the end.
inline bool readIndex(const char* bytes, int64_t size, std::vector<Month>& months, int maxMonths)
{
    months.clear();
    if (!bytes || size < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return false;
    if (take<uint32_t>(bytes + 8) != kLayoutVersion || take<uint32_t>(bytes + 12) != sizeof(HourlyStatsItem)
        || take<uint32_t>(bytes + 16) != uint32_t(kItems))
        return false;
    const uint32_t count = take<uint32_t>(bytes + 20);
    if (count > uint32_t(maxMonths))
        return false;
    int64_t at = kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kMonthHeaderBytes) {
            months.clear();
            return false;
        }
        const char* p = bytes + at;
        Month m;
        m.year = take<int32_t>(p);
        m.month = take<int32_t>(p + 4);
        m.fileSize = take<int64_t>(p + 8);
        m.fileModifiedMs = take<int64_t>(p + 16);
        m.dayCount = take<int32_t>(p + 24);
        m.hours = take<int32_t>(p + 28);
        at += kMonthHeaderBytes;
        if (m.month < 1 || m.month > 12 || m.year < 1 || m.year > 100000 || m.dayCount < 1 || m.dayCount > 31
            || m.hours < 0 || m.hours > kMaxHours || (size - at) / kHourBytes < m.hours) {
            months.clear();
            return false;
        }
        m.offset = at;
        at += int64_t(m.hours) * kHourBytes;
        months.push_back(m);
    }
    return true;
}

// Copies the hours of `m` into `hours` (every later hour emptied); false when
// a value is not a finite number within single precision or a minute is not
// -1 to 59.
inline bool readHours(const char* bytes, const Month& m, HourlyStatsItem (*hours)[kItems])
{
    std::memcpy(hours, bytes + m.offset, size_t(m.hours) * size_t(kHourBytes));
    for (int h = 0; h < m.hours; ++h)
        for (int i = 0; i < kItems; ++i) {
            const HourlyStatsItem& it = hours[h][i];
            for (float v : {it.max, it.min, it.average})
                if (!std::isfinite(v) || std::fabs(v) > 3.0e38f)
                    return false;
            if (it.minute_of_max < -1 || it.minute_of_max > 59 || it.minute_of_min < -1 || it.minute_of_min > 59)
                return false;
        }
    for (int h = m.hours; h < kMaxHours; ++h)
        for (int i = 0; i < kItems; ++i)
            hours[h][i] = HourlyStatsItem{0, 0, 0, -1, -1};
    return true;
}

inline std::string header(uint32_t count)
{
    std::string out(kMagic, sizeof kMagic);
    put(out, kLayoutVersion);
    put(out, uint32_t(sizeof(HourlyStatsItem)));
    put(out, uint32_t(kItems));
    put(out, count);
    return out;
}

// A month's header and its first `m.hours` hours.
inline std::string month(const Month& m, const HourlyStatsItem (*hours)[kItems])
{
    std::string out;
    out.reserve(size_t(kMonthHeaderBytes + int64_t(m.hours) * kHourBytes));
    put(out, m.year);
    put(out, m.month);
    put(out, m.fileSize);
    put(out, m.fileModifiedMs);
    put(out, m.dayCount);
    put(out, m.hours);
    out.append(reinterpret_cast<const char*>(hours), size_t(m.hours) * size_t(kHourBytes));
    return out;
}

} // namespace HourlyStatsCacheFile
