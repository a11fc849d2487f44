#pragma once
// The records that carry statistics between the statistics engine and its
// users: the 55 items of an hour or a day, the averages of a period, and the
// query pair of the statistics query service.
#include "store/HourlyStatsFile.h"

#include <cstdint>

// One item of an hour or day record: maximum (items 52-54: the total),
// minimum, average, and the minutes of the maximum and minimum (-1 = none).
using DailyStatsItem = HourlyStatsItem;

namespace StatsItem {
constexpr int kCount = 55;
constexpr int kTemperature = 0;
constexpr int kDewpoint = 1;
constexpr int kWindchill = 2;
constexpr int kHeatIndex = 3;
constexpr int kPressure = 4;
constexpr int kWindspeed = 5;
constexpr int kGust = 6;
constexpr int kWindDirection = 7;
constexpr int kRainRate = 8;
constexpr int kRainCounter = 9;
constexpr int kHumidity = 10;
constexpr int kInsideHumidity = 11;
constexpr int kInsideTemperature = 12;
constexpr int kSolar = 13;
constexpr int kUV = 14;
constexpr int kSynthetic1 = 47;
constexpr int kSynthetic5 = 51;
constexpr int kRain = 52;       // rain of the hour (day: of the day)
constexpr int kWindRun = 53;
constexpr int kSunshine = 54;

// The DataSelector that converts an item to the user's units; 0 = none.
// Items 47-51 answer 0: they take the units type of their channel.
int conversion(int item);
// The item a DataSelector is searched in over hour records; -1 = none.
int ofSelector(int selector);
} // namespace StatsItem

// Sentinels of the statistics.
namespace StatsValue {
constexpr double kMissing = -10000;     // a value left empty
constexpr double kNotFound = -1000000;  // a search or count that found nothing
} // namespace StatsValue

struct DailyStatsRecord
{
    DailyStatsItem items[StatsItem::kCount];

    // Items 0-51 maximum -10000, minimum 10000, average 0; items 52-54 all 0;
    // every minute -1.
    void resetForDay();
    // Every item empty (values 0, minutes -1), as an hour without data.
    void resetEmpty();
    // An hour (or a day) holds data when any of its quantities holds a reading.
    bool hasData() const { return HourlyStatsFile::holdsReading(items); }
};

// The means of hourly averages over a period, in the order below; each over
// the hours that hold its quantity, StatsValue::kMissing where none does.
struct AveragesRecord
{
    float values[52];
};

namespace AveragesPosition {
// The averages record position of each of the first 52 day-record items.
int ofItem(int item);
// The position of the cloud base, which no item holds: the mean of the
// hours' cloud bases, each from the hour's mean temperature and dew point.
constexpr int kCloudBase = 4;
// The DataSelector each position is converted with; 0 = none, -2 = the units
// type of a synthetic channel.
int conversion(int position);
} // namespace AveragesPosition

// A question to the statistics query service.
struct StatsQuery
{
    int64_t query_type = 0;   // 1 highest, 2 lowest, 3 average, 4 total
    int64_t data_selector = 0;
    int64_t older_index = 0;
    int64_t newer_index = 0;
    int64_t location = 0;
    int64_t spare = 0;
    // The indexes are the period's own end minutes (its end hours count
    // from the older on and up to the newer), not only minutes of its end hours.
    bool fromOlderMinute = false;
};

struct StatsQueryReply
{
    StatsQuery query;
    double value = 0;  // user units
    double time = 0;   // seconds since 1970 of a highest or lowest; 0 = none
    bool valid = false;
};
