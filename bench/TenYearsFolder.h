#pragma once
// Ten years of one-minute samples (January 2026 to December 2035) for the
// statistics benchmarks: the hourly statistics files of every month, the
// current month's minutes in the store, 50 rain edits and a clock at the
// last minute of the ten years.
#include "BenchSupport.h"

#include <QFile>

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"

#include <cmath>

namespace bench::tenYears {

constexpr int kFirstYear = 2026, kLastYear = 2035;

// A month of real minutes: a daily temperature wave, wind, sun by day and a
// shower most days.
inline MonthData generatedMonth(int year, int month)
{
    MonthData m;
    m.month_start_date = LocalTime::join(year, month, 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
    m.sampleArray.resize(size_t(m.number_of_samples));
    float rain = 100;
    const float season = float(10 * std::sin(2 * M_PI * (month - 4) / 12.0)) + float(year - kFirstYear) * 0.05f;
    for (int64_t i = 0; i < m.number_of_samples; ++i) {
        SampleSlot& s = m.sampleArray[size_t(i)];
        const int minute = int(i % 1440), day = int(i / 1440);
        const float f = float(std::sin(2 * M_PI * (minute - 540) / 1440.0));
        s.validation = 4;
        s.setTime(m.month_start_date + double(i) * 60);
        s.set(SampleKey::Temperature, 10 + season + 6 * f + float((day * 7) % 5) * 0.4f);
        s.set(SampleKey::Dewpoint, 5 + season + 3 * f);
        s.set(SampleKey::Pressure, 1005.25f + float(day % 9));
        s.set(SampleKey::Windspeed, 6 + 5 * std::fabs(f));
        s.set(SampleKey::Winddirection, float((minute / 4) % 360));
        s.set(SampleKey::Windchill, 9 + season + 6 * f);
        s.set(SampleKey::Windgust, 10 + 8 * std::fabs(f));
        s.set(SampleKey::Precipitation, 0);
        if (minute == 15 * 60 + (day % 40) && day % 3 != 0)
            rain += 0.2f * float(1 + day % 7);
        s.set(SampleKey::TotalRain, rain);
        s.set(SampleKey::RH, 70 - 20 * f);
        s.set(SampleKey::IntTemperature, 20);
        s.set(SampleKey::IntRH, 45);
        s.set(SampleKey::Solar, f > 0 ? 700 * f : 0);
        s.set(SampleKey::UV, f > 0 ? 4 * f : 0);
        s.set(SampleKey::T1, 7 + f);
        s.set(SampleKey::H1, 80);
    }
    return m;
}

struct Folder
{
    Folder()
    {
        clock.set(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
        Clock::setCurrent(&clock);
        SkyloomDataManager writer;
        // The hourly statistics files as the store writes them; the month data
        // files themselves are not needed by the cache.
        for (int y = kFirstYear; y <= kLastYear; ++y)
            for (int mo = 1; mo <= 12; ++mo) {
                const QString path = writer.getNewPathForYear(y, mo, true) + QStringLiteral(".hrs");
                const std::string text = HourlyStatsFile::compose(generatedMonth(y, mo));
                bytes += int64_t(text.size());
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(text.data(), qint64(text.size()));
            }
        store.init(0);
        // The store makes the current month at start; it then holds its minutes.
        *store.monthData1Dict() = generatedMonth(kLastYear, 12);
        store.create_pv2_file_from_dict(store.getNewPathForYear(kLastYear, 12, true));
        for (int k = 0; k < 50; ++k)
            edits.ruleFinishedBeingEdited(
                RainEditList::makeEdit(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kLastYear, 1 + k % 12,
                                                                                              1 + k, 12))),
                                       1.0, 2.0),
                -1);
    }
    StatsEnvironment environment()
    {
        StatsEnvironment env;
        env.store = &store;
        cacheHost.rain = &edits;
        env.host = &cacheHost;
        return env;
    }
    bench::Home home;
    FakeClock clock;
    SkyloomDataManager store;
    RainEditList edits;
    FakeStatsHost cacheHost;
    int64_t bytes = 0;
};

inline Folder& folder()
{
    static Folder f;
    return f;
}

// The statistics of the ten years, loaded once: the cache of the hourly files
// and a statistics manager reading it and the store (user log lines dropped).
struct LoadedStats
{
    LoadedStats()
    {
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, folder().environment());
        snow.initRulesArray();
        StatsManagerContext c;
        c.store = &folder().store;
        host.cacheOf = &cache;
        host.solar = true;
        c.snow = &snow;
        c.host = &host;
        manager.init(c);
    }
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    SnowEditList snow;
    StatsManager manager;
};

inline LoadedStats& loadedStats()
{
    static LoadedStats l;
    return l;
}

} // namespace bench::tenYears
