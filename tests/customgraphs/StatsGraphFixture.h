#pragma once
// A generated data folder for the statistics graphs (Europe/London): 20
// September to "now", Saturday 1 November 2025 15:20:30, one sample a minute.
// The current week begins on Sunday 26 October, the day daylight-saving time
// ends (01:00-01:59 comes twice, so it is a 25-hour day), and runs over the
// end of October. No data: 1-19 September, 14 October, 30 October 10:00-13:59.
// No rain counter (the rest is read): 29 October.
// The test figures are worked out from these minutes alone.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Clock.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace StatsGraphFixture {

inline double nowSeconds() { return LocalTime::join(2025, 11, 1, 15, 20, 30); }
inline const int kMonths[][2] = {{2025, 9}, {2025, 10}, {2025, 11}};

struct RainEvent
{
    int month, day, minuteOfDay;
    float mm;
};
// Rain added to the counter: in the repeated hour, mid-week, on the last
// minute of October and this morning.
inline const RainEvent kRain[] = {{9, 25, 600, 1.6f}, {10, 26, 90, 2.0f}, {10, 28, 720, 3.2f},
                                  {10, 31, 1439, 1.4f}, {11, 1, 550, 0.6f}};

inline bool rainRead(int month, int day)
{
    return !(month == 10 && day == 29);
}

inline bool stored(int month, int day, int minuteOfDay)
{
    if (month < 9 || month > 11 || (month == 9 && day < 20))
        return false;
    if (month == 10 && day == 14)
        return false;
    if (month == 10 && day == 30 && minuteOfDay >= 600 && minuteOfDay < 840)
        return false;
    if (month == 11 && (day > 1 || minuteOfDay > 15 * 60 + 20))
        return false;
    return true;
}

// The weather of a stored minute: values vary within every hour.
inline float temperature(int month, int day, int minuteOfDay)
{
    const double phase = 2 * M_PI * (minuteOfDay - 540) / 1440.0;
    return float(8 + 6 * std::sin(phase) + (day % 7) * 0.7 + (month == 9 ? 5 : 0) + (minuteOfDay % 60) * 0.02);
}
inline float humidity(int, int day, int minuteOfDay)
{
    return float(70 + 15 * std::cos(2 * M_PI * minuteOfDay / 1440.0) + (day % 3));
}
inline float windspeed(int, int day, int minuteOfDay) { return float(3 + (minuteOfDay % 37) * 0.25 + day % 4); }
inline float gust(int month, int day, int minuteOfDay) { return windspeed(month, day, minuteOfDay) * 1.5f; }

inline MonthData makeMonth(int year, int month)
{
    MonthData m;
    m.month_start_date = LocalTime::join(year, month, 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
    m.sampleArray.resize(size_t(m.number_of_samples));
    float counter = 50;
    for (int64_t i = 0; i < m.number_of_samples; ++i) {
        const int day = int(i / 1440) + 1, minuteOfDay = int(i % 1440);
        for (const RainEvent& r : kRain)
            if (r.month == month && r.day == day && r.minuteOfDay == minuteOfDay)
                counter += r.mm;
        if (!stored(month, day, minuteOfDay))
            continue;
        SampleSlot s;
        s.validation = 4;
        const float t = temperature(month, day, minuteOfDay);
        s.set(SampleKey::Temperature, t);
        s.set(SampleKey::Dewpoint, t - 3);
        s.set(SampleKey::Windchill, t - 1);
        s.set(SampleKey::RH, humidity(month, day, minuteOfDay));
        s.set(SampleKey::Pressure, 1000 + float(day));
        s.set(SampleKey::Windspeed, windspeed(month, day, minuteOfDay));
        s.set(SampleKey::Windgust, gust(month, day, minuteOfDay));
        s.set(SampleKey::Winddirection, 180);
        s.set(SampleKey::Precipitation, 0);
        if (rainRead(month, day))
            s.set(SampleKey::TotalRain, counter);
        s.set(SampleKey::IntTemperature, 20);
        s.set(SampleKey::IntRH, 45);
        s.set(SampleKey::Solar, 0);
        s.set(SampleKey::UV, 0);
        s.setTime(LocalTime::join(year, month, day, minuteOfDay / 60, minuteOfDay % 60));
        m.sampleArray[size_t(i)] = s;
    }
    return m;
}

inline void writeMonths()
{
    SkyloomDataManager writer;
    for (const auto& x : kMonths) {
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(x[0], x[1], 1, 0, 1))), false);
        *writer.monthData1Dict() = makeMonth(x[0], x[1]);
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(x[0], x[1], true));
    }
}

// Figures recomputed from the generated minutes of the local wall-clock
// minutes `first` to `last` (both included): extremes of the minutes, and the
// mean of the hourly averages. An hourly statistics file keeps an hour's
// average as the mean of its minutes' readings.
struct Expected
{
    bool present = false;
    double lowest = 0, highest = 0, average = 0;
};
inline Expected expected(float (*quantity)(int, int, int), const QDate& first, int firstMinute, const QDate& last,
                         int lastMinute)
{
    Expected e;
    double hourSum = 0;
    int hours = 0;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const int from = d == first ? firstMinute : 0, to = d == last ? lastMinute : 1439;
        for (int h = from / 60; h <= to / 60; ++h) {
            double sum = 0;
            int n = 0;
            for (int mi = std::max(from, h * 60); mi <= std::min(to, h * 60 + 59); ++mi) {
                if (d.year() != 2025 || !stored(d.month(), d.day(), mi))
                    continue;
                const double v = quantity(d.month(), d.day(), mi);
                e.lowest = e.present ? std::min(e.lowest, v) : v;
                e.highest = e.present ? std::max(e.highest, v) : v;
                e.present = true;
                sum += v;
                ++n;
            }
            if (n) {
                hourSum += sum / n;
                ++hours;
            }
        }
    }
    e.average = hours ? hourSum / hours : 0;
    return e;
}

// The rain of a local day from the counter (events within the stored minutes).
inline double rainOfDay(const QDate& d)
{
    double mm = 0;
    for (const RainEvent& r : kRain)
        if (d.month() == r.month && d.day() == r.day)
            mm += r.mm;
    return mm;
}

} // namespace StatsGraphFixture

// The fixture's data folder, a store over it and the statistics.
class StatsGraphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_previousHome = TestEnvironment::home();
        s_previousTz = qgetenv("TZ");
        s_home = new QTemporaryDir;
        TestEnvironment::pointHomeAt(s_home->path());
        TestEnvironment::setTimeZone("Europe/London");
        StatsGraphFixture::writeMonths();
    }
    // The suite's home and time zone are its own; the next suite gets the
    // process's back.
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
        TestEnvironment::pointHomeAt(s_previousHome);
        if (s_previousTz.isEmpty())
            unsetenv("TZ");
        else
            TestEnvironment::setTimeZone(s_previousTz.constData());
        tzset();
    }
    void SetUp() override
    {
        TestEnvironment::pointHomeAt(s_home->path());
        TestEnvironment::setTimeZone("Europe/London");
        clock.set(StatsGraphFixture::nowSeconds());
        Clock::setCurrent(&clock);
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        cache = std::make_shared<StatsManagerThread>();
        StatsEnvironment env;
        env.store = store.get();
        cache->init(0, env);
        host.cacheOf = &cache;
        StatsManagerContext c;
        c.store = store.get();
        c.host = &host;
        manager.init(c);
    }
    void TearDown() override
    {
        cache.reset();
        store.reset();
        Clock::setCurrent(nullptr);
    }
    static QDateTime local(int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute));
    }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    StatsManager manager;

private:
    static inline QTemporaryDir* s_home = nullptr;
    static inline QString s_previousHome;
    static inline QByteArray s_previousTz;
};
