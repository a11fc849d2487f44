#pragma once
#include "store/SampleSlot.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One quantity of one hour in the hourly statistics file.
struct HourlyStatsItem
{
    float max = 0;
    float min = 0;
    float average = 0;
    int16_t minute_of_max = -1;  // minute of the hour; -1 = no data
    int16_t minute_of_min = -1;
};

// One hour line: the day of the month (1-31), the hour and the 55 items.
struct HourlyStatsLine
{
    int day = 0;
    int hour = 0;
    HourlyStatsItem items[55];
};

// The hourly statistics file beside each month data file: for every hour of
// the month the maximum, minimum (with their minutes) and average (the mean
// of the hour's readings; for the wind direction the mean of the winds as
// vectors) of 52 stored quantities, then the hour's rain, wind run and bright
// sunshine.
class HourlyStatsFile
{
public:
    // 6: the averages are the mean of the hour's readings (5 and earlier
    // halved a running figure with each reading). A file of another version
    // is computed again from its month data file when the cache is built.
    static constexpr int kVersion = 6;
    static constexpr int kItems = 55;
    static constexpr int64_t kCheckLimit = 20000000;   // bytes read by the version check
    // The longest run of minutes without a reading that the next reading
    // stands in for in the hour's wind run and sunshine.
    static constexpr int kLongestFilledGap = 10;

    // How many minutes a sample counts for in a sum over time (wind run,
    // sunshine), fed the minutes oldest first: itself and the minutes without
    // a sample since the sample before it, across a short gap (a station that
    // samples every few minutes, kLongestFilledGap minutes in all at most);
    // after a longer one (the station was off, the day's first sample) itself
    // alone. The station's very first sample counts for none: before it there
    // is no interval between readings. A minute without a sample counts for
    // none.
    class MinuteCredit
    {
    public:
        // A new day: its first sample stands in for no minute before it.
        void startDay()
        {
            if (m_gap != kNoSampleYet)
                m_gap = 1;
        }
        // The minutes fed next are the first the station has: no sample
        // precedes them.
        void startStore() { m_gap = kNoSampleYet; }
        int add(bool holdsSample)
        {
            if (!holdsSample) {
                if (m_gap != kNoSampleYet)
                    m_gap = std::min(m_gap + 1, kLongestFilledGap + 1);
                return 0;
            }
            const int credit = m_gap == kNoSampleYet ? 0 : m_gap <= kLongestFilledGap ? m_gap : 1;
            m_gap = 1;
            return credit;
        }

    private:
        static constexpr int kNoSampleYet = 0;
        int m_gap = 1;  // minutes since the last sample
    };

    enum Item : int {
        Temperature = 0, Dewpoint, Windchill, HeatIndex, Pressure, Windspeed, Windgust, Winddirection,
        RainRate, TotalRain, RH, IntRH, IntTemperature, Solar, UV,
        H1 = 15, T1 = 23, Lw1 = 31, Sm1 = 35, St1 = 39, CO21 = 43, Sy1 = 47,
        RainOfHour = 52, WindRunOfHour = 53, SunshineOfHour = 54,
    };

    // Whether an hour's items hold any reading: one of the 52 quantities has
    // a minute. The hour's rain, wind run and sunshine are figures of every
    // hour, with or without readings, so they do not count.
    static bool holdsReading(const HourlyStatsItem* items)
    {
        for (int i = 0; i < RainOfHour; ++i)
            if (items[i].minute_of_max != -1)
                return true;
        return false;
    }

    // The items of an hour from its minutes, fed oldest first: compose()
    // runs one over a whole month, and an hour so far is one fed up to its
    // newest minute.
    class HourBuilder
    {
    public:
        // Adds the minute `minuteOfHour` of the hour (0 starts a new hour).
        void add(const SampleSlot& minute, int minuteOfHour);
        // A new day: its first minute stands in for no missed minute.
        void startDay() { m_credit.startDay(); }
        // The minutes added next are the station's first (MinuteCredit).
        void startStore() { m_credit.startStore(); }
        // The hour's items so far, its wind direction's average finished.
        void items(HourlyStatsItem (&out)[kItems]) const;

    private:
        HourlyStatsItem m_items[kItems];
        double m_sum[RainOfHour] = {};  // the hour's readings of each quantity
        int m_count[RainOfHour] = {};
        double m_east = 0, m_north = 0;  // the hour's wind, as a vector
        bool m_windy = false;
        float m_lastRain = 0;
        bool m_firstRain = true;
        MinuteCredit m_credit;
    };

    // The text of the file computed from a whole month; `storeBegins` when
    // no month before it holds the station's readings.
    static std::string compose(const MonthData& month, bool storeBegins = false);

    enum class Check { Current, Missing, OtherVersion };
    // Whether the file at `path` exists and is of the current version.
    static Check check(const QString& path);

    // Reads the hour lines of a file. False when it cannot be opened or its
    // version line is not "V:" and the current version.
    static bool read(const QString& path, std::vector<HourlyStatsLine>& lines);
    static bool parse(std::string_view text, std::vector<HourlyStatsLine>& lines);
};
