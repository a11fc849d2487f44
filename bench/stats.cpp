// The statistics engine on a generated data folder of 10 years of one-minute
// samples (January 2026 to December 2035) with current hourly statistics
// files: loading the cache (side by side and on one core, with its memory),
// all-time and yearly highest temperature, a year's rain with 50 rain edits,
// a month's averages record, the re-read after a sample, and queries from a
// second thread while the main thread re-reads.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFirstYear = 2026, kLastYear = 2035;

// A month of real minutes: a daily temperature wave, wind, sun by day and a
// shower most days.
MonthData generatedMonth(int year, int month)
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
        env.rainEdits = [this](double mm, const QDateTime& s, const QDateTime& e) {
            return edits.updateRainWithEdits(mm, s, e);
        };
        return env;
    }
    bench::Home home;
    FakeClock clock;
    SkyloomDataManager store;
    RainEditList edits;
    int64_t bytes = 0;
};

Folder& folder()
{
    static Folder f;
    return f;
}

int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Loaded
{
    Loaded()
    {
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, folder().environment());
        StatsManagerContext c;
        c.store = &folder().store;
        c.cache = [this] { return std::shared_ptr<const StatsManagerThread>(cache); };
        manager.init(c);
    }
    std::shared_ptr<StatsManagerThread> cache;
    StatsManager manager;
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

} // namespace

static void BM_LoadCache10Years(benchmark::State& state)
{
    Folder& f = folder();
    const int threads = int(state.range(0));
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    if (threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    int64_t memory = 0;
    int months = 0;
    for (auto _ : state) {
        const int64_t before = residentBytes();
        StatsManagerThread cache;
        cache.init(0, f.environment());
        memory = residentBytes() - before;
        months = cache.cachedMonths();
    }
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
    state.counters["months"] = months;
    state.counters["blocks_MB"] = double(months) * double(sizeof(StatsManagerThread::MonthBlock)) / 1e6;
    state.counters["hrs_MB"] = double(f.bytes) / 1e6;
    state.counters["cache_MB"] = double(memory) / 1e6;
}
// 1: one core; 0: as many as the machine gives.
BENCHMARK(BM_LoadCache10Years)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

static void BM_AllTimeHighestTemperature(benchmark::State& state)
{
    StatsManager& m = loaded().manager;
    double v = 0;
    QDateTime when;
    for (auto _ : state) {
        m.findHighestOrLowest(&v, &when, 0, 1, true);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(when.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_AllTimeHighestTemperature)->Unit(benchmark::kMicrosecond);

static void BM_YearHighestTemperature(benchmark::State& state)
{
    StatsManager& m = loaded().manager;
    double v = 0;
    QDateTime when;
    for (auto _ : state) {
        m.findHighestOrLowestThisYear(&v, &when, 0, 1, true);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_YearHighestTemperature)->Unit(benchmark::kMicrosecond);

static void BM_YearRainWith50Edits(benchmark::State& state)
{
    Loaded& l = loaded();
    const int64_t older = folder().store.getIndexFromDate(
        QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kLastYear, 1, 1, 0, 1))));
    double v = 0;
    for (auto _ : state) {
        l.manager.findTotalInDateRange(&v, 0, 7, 0, older);
        benchmark::DoNotOptimize(v);
    }
    state.counters["rain_mm"] = v;
}
BENCHMARK(BM_YearRainWith50Edits)->Unit(benchmark::kMicrosecond);

static void BM_MonthAveragesRecord(benchmark::State& state)
{
    Loaded& l = loaded();
    const int64_t start = l.manager.getMonthlyStartIndex();
    for (auto _ : state) {
        const AveragesRecord r = l.cache->getAverageOverPeriodInHours(start / 60, 0, false);
        benchmark::DoNotOptimize(r.values[0]);
    }
    state.counters["hours"] = double(start / 60);
    state.counters["temperature"] = l.cache->getAverageOverPeriodInHours(start / 60, 0, false).values[0];
}
BENCHMARK(BM_MonthAveragesRecord)->Unit(benchmark::kMicrosecond);

// Parsing one month's hourly statistics text in memory (the re-read without the file).
static void BM_ParseHourlyStatsMonth(benchmark::State& state)
{
    const std::string text = HourlyStatsFile::compose(generatedMonth(kLastYear, 12));
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsManagerThread::readData(text.data(), int64_t(text.size())));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHourlyStatsMonth)->Unit(benchmark::kMillisecond);

static void BM_UpdateCurrentMonth(benchmark::State& state)
{
    Loaded& l = loaded();
    for (auto _ : state)
        l.cache->update();
}
BENCHMARK(BM_UpdateCurrentMonth)->Unit(benchmark::kMillisecond);

// The main thread re-reads the current month after each "sample" while a
// second thread asks statistics queries without pause.
static void BM_QueryWhileStoring(benchmark::State& state)
{
    Loaded& l = loaded();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> queries{0};
    std::thread asker([&] {
        StatsQuery q;
        q.data_selector = 1;
        q.older_index = 5000000;
        int n = 0;
        while (!stop.load()) {
            q.query_type = 1 + n % 4;
            q.data_selector = n % 4 == 3 ? 7 : 1;
            benchmark::DoNotOptimize(l.manager.handleQuery(q).value);
            ++n;
            ++queries;
        }
    });
    for (auto _ : state)
        l.cache->update();
    stop = true;
    asker.join();
    state.counters["queries"] = double(queries.load());
    state.counters["longest_lock_ms"] = double(l.cache->longestSwapNs()) / 1e6;
}
BENCHMARK(BM_QueryWhileStoring)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
