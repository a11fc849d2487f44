// A remote getData series of 500 or 10,000 values of the outside temperature
// (channel type 1), the pressure (4) and the daily rain (10) over one, five
// and ten years of stored minutes (a month file for every month, 2026 to 2035), read
// from the store as the controller reads it, on a thread that is not the
// store's owner. Each series is asked twice in a row (the
// second ask finds the store's cache as the first left it). The counter
// `lockWaitMs` is the longest another thread waited meanwhile for the store's
// lock: how long the main thread could be held by a series.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "store/HourlyStatsFile.h"
#include "store/MonthFile.h"

namespace {

constexpr int kFirstYear = 2026, kLastYear = 2035;

struct TenYears
{
    TenYears()
    {
        clock.set(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
        Clock::setCurrent(&clock);
        {
            SkyloomDataManager writer;
            for (int y = kFirstYear; y <= kLastYear; ++y)
                for (int mo = 1; mo <= 12; ++mo) {
                    const MonthData month = bench::fullMonth(y, mo);
                    const QString path = writer.getNewPathForYear(y, mo, true);
                    const std::string text = MonthFile::composeWhole(month, clock.now());
                    const std::string hours = HourlyStatsFile::compose(month);
                    QFile f(path);
                    f.open(QIODevice::WriteOnly);
                    f.write(text.data(), qint64(text.size()));
                    QFile h(path + QStringLiteral(".hrs"));
                    h.open(QIODevice::WriteOnly);
                    h.write(hours.data(), qint64(hours.size()));
                }
        }
        store.init(0);
    }
    FakeClock clock;
    SkyloomDataManager store;
};

TenYears& data()
{
    static TenYears d;
    return d;
}

constexpr int kDailyRain = 10;

std::vector<double> series(SkyloomDataManager& store, int channelType, const std::vector<int64_t>& indexes)
{
    std::vector<double> values;
    values.reserve(indexes.size());
    const std::vector<std::optional<double>> stored = channelType == kDailyRain
                                                          ? store.getDailyRainSeries(indexes)
                                                          : store.getStoredChannelSeries(channelType, indexes);
    for (const std::optional<double>& v : stored)
        values.push_back(v.value_or(-10000.0));
    return values;
}

// `count` values of channel type `type` spread over the newest `minutes`.
void askSeries(benchmark::State& state, int64_t minutes, int type, int64_t count)
{
    SkyloomDataManager& store = data().store;
    const int64_t n = minutes;
    const int64_t step = n / count;
    std::vector<int64_t> indexes;
    for (int64_t k = 0; k < n; k += step)
        indexes.push_back(k);

    // Another thread takes the store's lock again and again, as the main
    // thread's readers do, and notes its longest wait.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> longestNs{0};
    std::thread other([&] {
        while (!stop) {
            QElapsedTimer waited;
            waited.start();
            store.lock().lock();
            const int64_t ns = waited.nsecsElapsed();
            store.lock().unlock();
            if (ns > longestNs)
                longestNs = ns;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    size_t read = 0;
    double askMs[2] = {0, 0};
    double coldMs = -1;
    for (auto _ : state) {
        for (int ask = 0; ask < 2; ++ask) {
            QElapsedTimer timer;
            timer.start();
            const std::vector<double> values = series(store, type, indexes);
            askMs[ask] += double(timer.nsecsElapsed()) / 1e6;
            if (coldMs < 0)
                coldMs = double(timer.nsecsElapsed()) / 1e6;
            read += size_t(std::count_if(values.begin(), values.end(), [](double v) { return v > -9999; }));
            benchmark::DoNotOptimize(values.data());
        }
    }
    stop = true;
    other.join();
    // Every minute is stored but those of the hour the clocks skip each spring.
    if (read < size_t(state.iterations()) * 2 * indexes.size() * 99 / 100)
        state.SkipWithError("stored minutes were not read");
    state.counters["values"] = double(read) / double(2 * state.iterations());
    // The very first ask: a daily-rain series walks each day's minutes then,
    // and later asks go on from where the days' hours left off (cold only
    // when no other benchmark asked the same days before, e.g. run alone).
    state.counters["coldAskMs"] = coldMs;
    state.counters["firstAskMs"] = askMs[0] / double(state.iterations());
    state.counters["secondAskMs"] = askMs[1] / double(state.iterations());
    state.counters["lockWaitMs"] = double(longestNs.load()) / 1e6;
}

void BM_GetDataYears(benchmark::State& state)
{
    askSeries(state, state.range(0) * 525600, int(state.range(1)), state.range(2));
}
BENCHMARK(BM_GetDataYears)
    ->ArgNames({"years", "type", "count"})
    ->ArgsProduct({{1, 5, 10}, {1, 4, kDailyRain}, {500, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The daily rain of 10,000 minutes over the newest 30 days and ten years:
// each value turns its minute into its local day (run with
// SKYLOOM_BENCH_NO_TZ=1 too).
void BM_DailyRainDays(benchmark::State& state)
{
    askSeries(state, state.range(0) * 1440, kDailyRain, 10000);
}
BENCHMARK(BM_DailyRainDays)
    ->ArgNames({"days"})
    ->Arg(30)
    ->Arg(3650)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    QCoreApplication app(argc, argv);
    data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
