// Resident memory and time of a walk that reads one sample from every month
// of ten years of full month data files, with the store's month array budget
// and (for comparison) with every month kept; the store's own walk over the
// ten years inside one hold of its lock; and the re-read of a month the
// budget released, beside the parse of its text alone.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLastYear = 2025;
constexpr int kYears = 10;

using bench::fullMonth;

void writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), qint64(bytes.size()));
}

// Ten years of month files (with their hourly statistics files) in a
// temporary home folder. The texts are composed once per month length.
struct TenYears
{
    TenYears()
    {
        std::map<int, std::pair<std::string, std::string>> texts; // by days in the month
        SkyloomDataManager paths;
        for (int y = kLastYear - kYears + 1; y <= kLastYear; ++y) {
            for (int m = 1; m <= 12; ++m) {
                const int days = LocalTime::daysInMonth(m, y);
                auto it = texts.find(days);
                if (it == texts.end()) {
                    const MonthData month = fullMonth(y, m);
                    it = texts.emplace(days, std::make_pair(MonthFile::composeWhole(month, 4e9),
                                                            HourlyStatsFile::compose(month)))
                             .first;
                }
                const QString path = paths.getNewPathForYear(y, m, true);
                writeBytes(path, it->second.first);
                writeBytes(path + QStringLiteral(".hrs"), it->second.second);
            }
        }
    }
    bench::Home home;
};

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

} // namespace

// Arg: the month array budget. The program always runs with
// kMonthArrayBudget (setMonthArrayBudget is for tests and benchmarks); 1000
// keeps every month, as before the budget, and is there only to show what the
// budget saves: its resident memory is 120 month arrays by construction.
static void BM_TouchEveryMonthOf10Years(benchmark::State& state)
{
    state.SetLabel(state.range(0) == SkyloomDataManager::kMonthArrayBudget
                       ? "the program's budget"
                       : "no budget: every month kept, for comparison only");
    static TenYears files;
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    {
        SkyloomDataManager dm;
        dm.setMonthArrayBudget(int(state.range(0)));
        dm.init(0);
        std::vector<int64_t> indexes; // one minute of every month, newest first
        for (int y = kLastYear; y > kLastYear - kYears; --y)
            for (int m = 12; m >= 1; --m)
                indexes.push_back(dm.getIndexFromDate(
                    QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, m, 15, 12, 0)))));
        const double rssBefore = statusMegabytes("VmRSS");
        double sum = 0;
        int valid = 0;
        for (auto _ : state) {
            for (int64_t k : indexes) {
                QMutexLocker locker(&dm.lock());
                const MinuteSample& s = dm.getSampleByIndex(k);
                sum += s.temperature_C;
                valid += s.validation == 4;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.counters["months_read"] = double(valid) / double(state.iterations());
        state.counters["months_held"] = dm.monthArraysHeld();
        state.counters["rss_before_walk_MB"] = rssBefore;
        state.counters["rss_MB"] = statusMegabytes("VmRSS");
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM");
    }
    Clock::setCurrent(nullptr);
}
// The bounded run goes first, so that its peak is its own.
BENCHMARK(BM_TouchEveryMonthOf10Years)
    ->Arg(SkyloomDataManager::kMonthArrayBudget)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

// The store's own walk over the ten years (the extremes of the whole
// period) inside one hold of the lock, as a caller holding the lock across
// it would run it; and the export of every minute. Each reports the month
// arrays the cache holds afterwards and the resident memory.
static void BM_WalkTenYearsInOneHold(benchmark::State& state)
{
    static TenYears files;
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    {
        SkyloomDataManager dm;
        dm.init(0);
        const double hours = double(dm.sampleCache().start_index) / 60.0;
        double sum = 0;
        int held = 0;
        for (auto _ : state) {
            QMutexLocker locker(&dm.lock());
            sum += dm.initMinMaxOverPeriodInHours(hours, 0, false, false, false).max_temp;
            held = std::max(held, dm.monthArraysHeld());
        }
        benchmark::DoNotOptimize(sum);
        state.counters["months_held_in_hold"] = held;
        state.counters["months_held"] = dm.monthArraysHeld();
        state.counters["rss_MB"] = statusMegabytes("VmRSS");
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM");
    }
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_WalkTenYearsInOneHold)->Unit(benchmark::kSecond)->Iterations(2);

// CPU time of this thread in milliseconds: on a busy machine wall time
// measures the other processes as much as this one.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Two older months alternate under a budget of two arrays (the current month
// keeps one): every read re-reads its month from the file. The parse of the
// same month's text in memory is timed first; the ratios compare the two, in
// wall time and in this thread's CPU time.
static void BM_RereadReleasedMonth(benchmark::State& state)
{
    static TenYears files;
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    const std::string text = MonthFile::composeWhole(fullMonth(kLastYear, 3), 4e9);
    constexpr int kParses = 20;
    QElapsedTimer timer;
    timer.start();
    double cpu = threadCpuMs();
    for (int i = 0; i < kParses; ++i) {
        MonthData m;
        MonthFile::parse(text, 3, kLastYear, m);
        benchmark::DoNotOptimize(m.sampleArray.data());
    }
    const double parseMs = double(timer.nsecsElapsed()) / 1e6 / kParses;
    const double parseCpuMs = (threadCpuMs() - cpu) / kParses;
    {
        SkyloomDataManager dm;
        dm.setMonthArrayBudget(2);
        dm.init(0);
        const int64_t months[2] = {
            dm.getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kLastYear, 3, 15, 12, 0)))),
            dm.getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kLastYear, 5, 15, 12, 0))))};
        int n = 0;
        double sum = 0;
        timer.restart();
        cpu = threadCpuMs();
        for (auto _ : state) {
            QMutexLocker locker(&dm.lock());
            sum += dm.getSampleByIndex(months[n++ % 2]).temperature_C;
        }
        const double rereadCpuMs = (threadCpuMs() - cpu) / double(state.iterations());
        const double rereadMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
        benchmark::DoNotOptimize(sum);
        state.counters["parse_ms"] = parseMs;
        state.counters["reread_ms"] = rereadMs;
        state.counters["reread_per_parse"] = rereadMs / parseMs;
        state.counters["parse_cpu_ms"] = parseCpuMs;
        state.counters["reread_cpu_ms"] = rereadCpuMs;
        state.counters["reread_per_parse_cpu"] = rereadCpuMs / parseCpuMs;
    }
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_RereadReleasedMonth)->Unit(benchmark::kMillisecond)->Iterations(40);

BENCHMARK_MAIN();
