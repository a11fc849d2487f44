#pragma once
// A generated data folder for the record check and the long reports: minutes
// of a weather that repeats every day exactly (so no day beats another),
// between two local times, with single-minute spikes where a test wants a
// record. Time zone Europe/London; the clock is set by the test.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <memory>
#include <vector>

namespace RecordData {

struct Spike
{
    QDateTime at;
    int key;  // SampleKey
    float value;
};

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, mo, d, h, mi)));
}

// The repeating day: temperature 1..9, pressure 1008..1012, gust 2..18.
inline SampleSlot minute(int minuteOfDay)
{
    SampleSlot s;
    s.validation = 4;
    const double phase = 2 * M_PI * (minuteOfDay - 540) / 1440.0;
    const float t = 5 + float(4 * std::sin(phase));
    s.set(SampleKey::Temperature, t);
    s.set(SampleKey::Dewpoint, t - 3);
    s.set(SampleKey::Windchill, t - 1);
    s.set(SampleKey::RH, 70);
    s.set(SampleKey::Pressure, 1010 + float(2 * std::cos(phase)));
    const float wind = 1 + float(8 * std::fabs(std::sin(phase)));
    s.set(SampleKey::Windspeed, wind);
    s.set(SampleKey::Windgust, 2 * wind);
    s.set(SampleKey::Winddirection, 180);
    s.set(SampleKey::Precipitation, 0);
    s.set(SampleKey::TotalRain, 50);
    s.set(SampleKey::IntTemperature, 20);
    s.set(SampleKey::IntRH, 45);
    const float solar = std::max(0.0f, float(400 * std::sin(phase + M_PI / 2)));
    s.set(SampleKey::Solar, solar);
    s.set(SampleKey::UV, solar / 200);
    return s;
}

// Writes the month files of every minute from `first` to `last` (local
// times, both included); `keep` may leave a minute out.
template <typename Keep>
void write(const QDateTime& first, const QDateTime& last, const std::vector<Spike>& spikes, Keep&& keep)
{
    SkyloomDataManager writer;
    const QDate d0 = first.toLocalTime().date(), d1 = last.toLocalTime().date();
    for (QDate m(d0.year(), d0.month(), 1); m <= d1; m = m.addMonths(1)) {
        MonthData data;
        data.month_start_date = LocalTime::join(m.year(), m.month(), 1);
        data.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(m.month(), m.year());
        data.sampleArray.resize(size_t(data.number_of_samples));
        for (int64_t i = 0; i < data.number_of_samples; ++i) {
            const int day = int(i / 1440) + 1, minuteOfDay = int(i % 1440);
            if (day > m.daysInMonth())
                break;
            const double t = LocalTime::join(m.year(), m.month(), day, minuteOfDay / 60, minuteOfDay % 60);
            if (t < double(first.toSecsSinceEpoch()) || t > double(last.toSecsSinceEpoch()) || !keep(t))
                continue;
            SampleSlot s = minute(minuteOfDay);
            for (const Spike& spike : spikes)
                if (double(spike.at.toSecsSinceEpoch()) == t)
                    s.set(spike.key, spike.value);
            s.setTime(t);
            data.sampleArray[size_t(i)] = s;
        }
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(m.year(), m.month(), 1, 0, 1))),
                               false);
        *writer.monthData1Dict() = data;
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(m.year(), m.month(), true));
    }
}

inline void write(const QDateTime& first, const QDateTime& last, const std::vector<Spike>& spikes = {})
{
    write(first, last, spikes, [](double) { return true; });
}

} // namespace RecordData

// A temporary home, London time, a fake clock, and a store, cache and
// statistics manager opened over whatever the test wrote.
class RecordStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        TestEnvironment::pointHomeAt(m_home.path());
        TestEnvironment::setTimeZone("Europe/London");
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        manager.reset();
        cache.reset();
        store.reset();
        Clock::setCurrent(nullptr);
    }
    // The clock at half a minute past `now` (the store writes nothing later).
    void setNow(const QDateTime& now) { clock.set(double(now.toSecsSinceEpoch()) + 30); }
    // Opens (or reopens, after more was written) the store and its statistics.
    void open(const QDateTime& now)
    {
        setNow(now);
        manager.reset();
        cache.reset();
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        dayTypes.initRulesArray();
        snow.initRulesArray();
        cache = std::make_shared<StatsManagerThread>();
        cacheHost.snow = &snow;
        StatsEnvironment env;
        env.store = store.get();
        env.host = &cacheHost;
        cache->init(0, env);
        manager = std::make_unique<StatsManager>();
        host.cacheOf = &cache;
        host.log = &log;
        StatsManagerContext c;
        c.store = store.get();
        c.dayTypes = &dayTypes;
        c.host = &host;
        manager->init(c);
    }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    std::shared_ptr<StatsManagerThread> cache;
    // The cache's host (snow edits) and the manager's (cache and log).
    FakeStatsHost cacheHost, host;
    std::unique_ptr<StatsManager> manager;
    DayTypeList dayTypes;
    SnowEditList snow;
    QStringList log;

private:
    QTemporaryDir m_home;
};
