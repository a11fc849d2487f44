#pragma once
#include "store/MinuteSample.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The numeric keys a stored minute may hold. Their order is the order of the
// float fields of MinuteSample, so key k is the k-th float of a record.
namespace SampleKey {
enum : int {
    Temperature = 0, Dewpoint, Windspeed, Pressure, Winddirection, Windchill, RH, Visibility,
    Precipitation, TotalRain, Windgust, IntTemperature, IntRH, Solar, UV,
    H1, H8 = H1 + 7,
    T1, T8 = T1 + 7,
    Lw1, Lw4 = Lw1 + 3,
    Sm1, Sm4 = Sm1 + 3,
    St1, St4 = St1 + 3,
    Lt1, Lt4 = Lt1 + 3,
    CO21, CO24 = CO21 + 3,
    Sy1, Sy5 = Sy1 + 4,
    MonthlyRain, YearlyRain, DailyET, MonthlyET, YearlyET,
    Count
};

// The key of the value in a sample dictionary ("temperature_C", "T1" ...).
const char* dictionaryKey(int key);
// The key of the value in a month data file line ("T", "Ti" ...); nullptr for
// the one value that the file never holds (visibility).
const char* fileKey(int key);
// The value a cached record takes when the minute lacks the key: NaN, but 0
// for visibility, which no month file holds.
float cacheDefault(int key);
// The key whose dictionary key is `name`, or -1.
int fromDictionaryKey(std::string_view name);
// The key whose file key is `name`, or -1.
int fromFileKey(std::string_view name);
// The decimals a month data file line writes the key with; -1 for the value
// the file never holds.
int fileDecimals(int key);
// A stored single-precision value as a double with the digits the month file
// holds (1024.006 rather than 1024.0059814453125).
double widen(int key, float value);
// A value as the month file line writes it (its decimals): -3.00 rather than
// -2.9999999999999991. Unchanged for a key the file never holds.
double fileDigits(int key, double value);
// The key a station ChannelType is stored under; -1 for none.
int ofChannelType(int channelType);
// Whether `value`, read for `key` from a stored minute, stands for a reading
// the minute lacks: NaN (the cached record of a minute without the key), or
// the stand-in that month files of earlier versions wrote for a missing
// pressure, Pr:0.0000 (below 1 mB, which no reading takes). Those files wrote
// their other stand-ins as values real readings take (0 degrees, calm, no
// rain, a dark sky), so those read as readings.
bool standsInForMissing(int key, double value);
}

// One minute of the month in its editable form: every value with a presence
// flag, so that a minute holds exactly the keys the station delivered. This is
// the fixed-record form of a sample dictionary.
struct SampleSlot
{
    // Values are read only where their presence bit is set, so a new slot
    // leaves them unset (a month holds tens of thousands of slots).
    SampleSlot() {}

    float values[SampleKey::Count];
    uint64_t present = 0;
    double time_of_sample = 0;
    int32_t validation = 0;
    bool hasTime = false;
    bool hasConditions = false;
    std::string conditions; // UTF-8

    bool has(int key) const { return (present >> key) & 1u; }
    // Whether the minute holds a reading of `key`: the key is present and its
    // value is not the file's stand-in for a missing one.
    bool holds(int key) const { return has(key) && !SampleKey::standsInForMissing(key, double(values[key])); }
    float value(int key, float fallback) const { return has(key) ? values[key] : fallback; }
    void set(int key, float v) { values[key] = v; present |= uint64_t(1) << key; }
    void remove(int key) { present &= ~(uint64_t(1) << key); values[key] = 0; }
    void setTime(double t) { time_of_sample = t; hasTime = true; }
    // Makes the minute a real sample (MinuteKind::Real): the station's, or
    // the user's edit of one.
    void markReal() { validation = SampleValidation::Real; }
    void setConditions(const QString& text);
    void setConditionsUtf8(std::string_view utf8);
    void clearConditions() { hasConditions = false; conditions.clear(); }

    // The minute of a newly made month: validation 0 with the values that mark
    // "nothing stored yet" (the rain total 10000000 means no rain reading).
    static SampleSlot newMonthEmpty();

    // The record of the month cache, with the defaults of missing keys. The
    // conditions text is copied only when it fits 126 bytes, else "N/A".
    void toMinuteSample(MinuteSample& out) const;

    // Conversions to and from the dictionary form used by callers and by the
    // predecessor's property-list files. `suspectConditions` is set when the
    // conditions key holds something other than a text.
    QVariantMap toVariantMap() const;
    static SampleSlot fromVariantMap(const QVariantMap& map, bool* suspectConditions = nullptr);
};

// Conditions texts come from outside (stations, users). Before they are
// written into a month data file, double quotes become single quotes, line
// breaks, tabs and other control characters become blanks, bytes that are not
// UTF-8 become U+FFFD, and the text is cut to `maxBytes` on a character
// boundary.
std::string sanitiseConditions(std::string_view utf8, size_t maxBytes);
// True when `bytes` are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
// Cuts `utf8` to at most `maxBytes` without splitting a character.
size_t utf8PrefixLength(std::string_view utf8, size_t maxBytes);

// The in-memory form of one calendar month (the month dictionary).
struct MonthData
{
    int data_version = 3;
    double month_start_date = 0;                 // local 00:00 on day 1 (or the set-up date)
    std::optional<double> date_of_last_sample;   // newest line read / creation time
    int64_t number_of_samples = 0;               // days x 1440 (fewer for a 15-minute month)
    std::vector<SampleSlot> sampleArray;
};
