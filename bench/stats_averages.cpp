// The averages of a period on the ten years' folder (the current month's
// minutes in the store, every month's hourly statistics file), as the Recent
// report and the statistics tags ask for them: the 28-day and 24-hour
// averages records, one position over 28 days (a tag), and a past day's
// (yesterday's) record. Run with SKYLOOM_BENCH_NO_TZ set for a desktop
// session's zone.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include "stats/StatsManagerThread.h"
#include "store/StatsRecords.h"

namespace {

using namespace bench::tenYears;

StatsManagerThread& cache()
{
    return *loadedStats().cache;
}

}  // namespace

// Arg: hours back from now.
static void BM_AveragesRecordOverHours(benchmark::State& state)
{
    StatsManagerThread& c = cache();
    for (auto _ : state) {
        const AveragesRecord r = c.getAverageOverPeriodInHours(state.range(0), 0, false);
        benchmark::DoNotOptimize(r.values[0]);
    }
    state.counters["temperature"] = c.getAverageOverPeriodInHours(state.range(0), 0, false).values[0];
}
BENCHMARK(BM_AveragesRecordOverHours)->Arg(24)->Arg(672)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The temperature alone over the last 28 days (a tag's figure).
static void BM_TemperatureAverage28Days(benchmark::State& state)
{
    StatsManagerThread& c = cache();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.getAverageOfPositionOverPeriodInHours(672, 0, 0));
    state.counters["temperature"] = c.getAverageOfPositionOverPeriodInHours(672, 0, 0);
}
BENCHMARK(BM_TemperatureAverage28Days)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Yesterday's whole hours (a day's tag).
static void BM_YesterdayAverages(benchmark::State& state)
{
    StatsManagerThread& c = cache();
    // Now is 23:59 on the last day: yesterday's minutes lie 1440 to 2879 back.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.averageOverRange(1443, 2876).values[0]);
    state.counters["temperature"] = c.averageOverRange(1443, 2876).values[0];
}
BENCHMARK(BM_YesterdayAverages)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
