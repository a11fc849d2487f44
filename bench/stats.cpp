// The statistics engine on a generated data folder of 10 years of one-minute
// samples (January 2026 to December 2035) with current hourly statistics
// files: loading the cache (side by side and on one core, with its memory,
// with and without the cache file of the older months),
// all-time and yearly highest temperature, a year's rain with 50 rain edits,
// a month's averages record, the re-read after a sample, and queries from a
// second thread while the main thread re-reads.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace bench::tenYears;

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
        host.cacheOf = &cache;
        c.host = &host;
        manager.init(c);
    }
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    StatsManager manager;
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

} // namespace

// Arg 0: threads (1: one core; 0: as many as the machine gives). Arg 1: 1
// with the cache file of the older months in place (as at every start but
// the first of a month), 0 without it (every month parsed and the file
// written).
static void BM_LoadCache10Years(benchmark::State& state)
{
    Folder& f = folder();
    const int threads = int(state.range(0));
    const bool withCacheFile = state.range(1) != 0;
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    if (threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    const QString cacheFile = Paths::locationFolder() + QStringLiteral("/HourlyStats.cache");
    if (withCacheFile) {
        StatsManagerThread warm;
        warm.init(0, f.environment());
    }
    int64_t memory = 0;
    int months = 0;
    for (auto _ : state) {
        if (!withCacheFile) {
            state.PauseTiming();
            QFile::remove(cacheFile);
            state.ResumeTiming();
        }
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
BENCHMARK(BM_LoadCache10Years)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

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
    // Inside the lock, and apart from it the wait for it.
    state.counters["longest_hold_ms"] = double(l.cache->longestLockHoldNs()) / 1e6;
    state.counters["longest_wait_ms"] = double(l.cache->longestLockWaitNs()) / 1e6;
}
BENCHMARK(BM_QueryWhileStoring)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
