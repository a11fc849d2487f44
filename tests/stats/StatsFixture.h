#pragma once
// A small generated data folder for the statistics: October to December 2025
// and the morning of 1 January 2026 (Europe/London), one sample a minute.
// October holds the end of daylight-saving time (26th); 10 November has no
// data at all; rain falls on the last minute of 15 October, of 30 November
// (a month end) and of 31 December (a year end). "Now" is 1 January 2026
// 10:00:30. The test figures are worked out from these minutes alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "platform/PropertyList.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"
#include "support/TestEnvironment.h"
#include "weather/Units.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace StatsFixture {

struct Month
{
    int year, month;
};
inline const Month kMonths[] = {{2025, 10}, {2025, 11}, {2025, 12}, {2026, 1}};
// Minutes of 1 January stored: 00:00 to 10:00 (the minute of "now").
constexpr int kJanuaryMinutes = 10 * 60 + 1;
inline double nowSeconds() { return LocalTime::join(2026, 1, 1, 10, 0, 30); }

struct RainEvent
{
    int year, month, day, hour, minute;
    float mm;
};
// Rain added to the station's counter at these minutes.
inline const RainEvent kRain[] = {
    {2025, 10, 3, 14, 10, 2.4f},  {2025, 10, 3, 14, 40, 1.0f}, {2025, 10, 15, 23, 59, 1.2f},
    {2025, 10, 20, 6, 0, 0.8f},   {2025, 10, 26, 1, 30, 3.0f}, {2025, 11, 2, 9, 15, 1.0f},
    {2025, 11, 12, 12, 0, 4.6f},  {2025, 11, 30, 23, 59, 0.8f}, {2025, 12, 5, 8, 5, 2.2f},
    {2025, 12, 24, 16, 45, 0.4f}, {2025, 12, 31, 23, 59, 0.6f},
};

// One minute of the generated weather (a slot of month data).
inline SampleSlot minuteAt(int year, int month, int day, int minuteOfDay, float rainCounter)
{
    SampleSlot s;
    s.validation = 4;
    const double phase = 2 * M_PI * (minuteOfDay - 540) / 1440.0;
    const float base = month == 10 ? 14.0f : month == 11 ? 8.0f : month == 12 ? 6.0f : 2.0f;
    // A slow rise through the day keeps the daily wave from peaking on an hour boundary.
    float t = base + float(7 * std::sin(phase)) + float(day % 5) * 0.3f + float(minuteOfDay) * 0.0004f;
    // The extremes, each at one minute only.
    if (year == 2025 && month == 10 && day == 3 && minuteOfDay == 14 * 60 + 37)
        t = 27.5f;
    if (year == 2025 && month == 12 && day == 18 && minuteOfDay == 6 * 60 + 13)
        t = -8.25f;
    if (year == 2026 && month == 1 && day == 1 && minuteOfDay == 9 * 60 + 41)
        t = 11.75f;
    if (year == 2026 && month == 1 && day == 1 && minuteOfDay == 3 * 60 + 7)
        t = -6.5f;
    const float rh = 60 + float(20 * std::cos(phase));
    const float wind = 4 + float(9 * std::fabs(std::sin(phase * 1.5))) + float(day % 3);
    s.set(SampleKey::Temperature, t);
    s.set(SampleKey::Dewpoint, t - 4);
    s.set(SampleKey::Windchill, t - 1);
    s.set(SampleKey::RH, rh);
    s.set(SampleKey::Pressure, 1000 + float(day));
    s.set(SampleKey::Windspeed, wind);
    s.set(SampleKey::Windgust, wind * 1.5f);
    s.set(SampleKey::Winddirection, float((minuteOfDay / 4) % 360));
    s.set(SampleKey::Precipitation, 0);
    s.set(SampleKey::TotalRain, rainCounter);
    s.set(SampleKey::IntTemperature, 20);
    s.set(SampleKey::IntRH, 45);
    const float solar = minuteOfDay > 8 * 60 && minuteOfDay < 16 * 60 ? float(500 * std::sin(phase + M_PI / 2) + 100)
                                                                       : 0.0f;
    s.set(SampleKey::Solar, std::max(0.0f, solar));
    s.set(SampleKey::UV, 1);
    return s;
}

inline MonthData makeMonth(int year, int month)
{
    MonthData m;
    m.month_start_date = LocalTime::join(year, month, 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
    m.sampleArray.resize(size_t(m.number_of_samples));
    float counter = 100;
    const int64_t stored = year == 2026 ? kJanuaryMinutes : m.number_of_samples;
    for (int64_t i = 0; i < stored; ++i) {
        const int day = int(i / 1440) + 1, minuteOfDay = int(i % 1440);
        if (year == 2025 && month == 11 && day == 10)
            continue;  // a day without data
        for (const RainEvent& r : kRain)
            if (r.year == year && r.month == month && r.day == day && r.hour * 60 + r.minute == minuteOfDay)
                counter += r.mm;
        SampleSlot s = minuteAt(year, month, day, minuteOfDay, counter);
        // Minutes are dated by the local clock of their slot.
        s.setTime(LocalTime::join(year, month, day, minuteOfDay / 60, minuteOfDay % 60));
        m.sampleArray[size_t(i)] = s;
    }
    return m;
}

// The months as written, for the figures of the tests (each minute dated in
// the time zone of the test).
inline const std::map<int, MonthData>& months()
{
    static std::map<QByteArray, std::map<int, MonthData>> byZone;
    std::map<int, MonthData>& all = byZone[TestEnvironment::timeZone()];
    if (all.empty())
        for (const Month& x : kMonths)
            all.emplace(x.year * 100 + x.month, makeMonth(x.year, x.month));
    return all;
}

// The minutes of one local day (an empty slot has validation 0).
inline const SampleSlot* day(int year, int month, int d)
{
    return months().at(year * 100 + month).sampleArray.data() + size_t(d - 1) * 1440;
}

inline void writeMonths()
{
    SkyloomDataManager writer;
    for (const Month& x : kMonths) {
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(x.year, x.month, 1, 0, 1))),
                               false);
        *writer.monthData1Dict() = months().at(x.year * 100 + x.month);
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(x.year, x.month, true));
    }
}

inline QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, mo, d, h, mi)));
}

} // namespace StatsFixture

// A data folder of the fixture, a store over it, the three lists and a cache.
// Each test starts from its own home and empty user settings, and leaves the
// home, the settings and the units as it found them.
class StatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_previousHome = TestEnvironment::home();
        TestEnvironment::pointHomeAt(m_home.path());
        Defaults::sharedInstance().reload();
        Units::set_units();
        m_previousZone = TestEnvironment::timeZone();
        TestEnvironment::setTimeZone(zone());
        clock.set(nowSeconds());
        Clock::setCurrent(&clock);
        writeData();
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        rain.initRulesArray();
        snow.initRulesArray();
        dayTypes.initRulesArray();
        makeCache();
    }
    void TearDown() override
    {
        cache.reset();
        store.reset();
        Clock::setCurrent(nullptr);
        TestEnvironment::restoreTimeZone(m_previousZone);
        TestEnvironment::pointHomeAt(m_previousHome);
        Defaults::sharedInstance().reload();
        Units::set_units();
    }

    // The local time of the fixture's minutes, "now" and the data folder.
    virtual const char* zone() const { return "Europe/London"; }
    virtual double nowSeconds() const { return StatsFixture::nowSeconds(); }
    virtual void writeData() { StatsFixture::writeMonths(); }
    StatsEnvironment environment()
    {
        cacheHost.rain = &rain;
        cacheHost.snow = &snow;
        cacheHost.log = &log;
        StatsEnvironment env;
        env.store = store.get();
        env.host = &cacheHost;
        return env;
    }
    void makeCache()
    {
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, environment());
        host.cacheOf = &cache;
        StatsManagerContext c;
        c.store = store.get();
        c.dayTypes = &dayTypes;
        c.host = &host;
        manager.init(c);
    }
    int64_t indexOf(const QDateTime& d) { return store->getIndexFromDate(d); }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    RainEditList rain;
    SnowEditList snow;
    DayTypeList dayTypes;
    std::shared_ptr<StatsManagerThread> cache;
    // The cache's host (edits and log) and the manager's.
    FakeStatsHost cacheHost, host;
    StatsManager manager;
    QStringList log;

private:
    QTemporaryDir m_home;
    QString m_previousHome;
    QByteArray m_previousZone;
};
