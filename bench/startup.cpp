// Start-up with ten years of data.
//
// Benchmarks (Google Benchmark, the default), over ten years of full month
// data files with their hourly statistics files and a clock at the last
// minute:
//   BM_StoreStartTenYears: the store's part of the program's start (the
//     cache build, the year so far, the statistics cache load), with the
//     resident memory after it.
// Whole-program figures (bench/startup_ten_years.sh runs them):
//   --generate HOME ADDRESS   writes ten years of minutes up to two minutes
//                             ago (the real clock) as month data files with
//                             their hourly statistics files in HOME, and the
//                             settings of a WeatherLink Live at ADDRESS.
#include "BenchSupport.h"
#include "TenYearsFolder.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "stats/StatsManagerThread.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

// A line of /proc/self/status in megabytes (10^6 bytes): "VmRSS", "VmHWM".
double statusMB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) * 1024.0 / 1e6;
    return 0;
}

bool writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// Ten years of months ending with the month of `lastMinute` (its minutes up
// to that moment). Months of the same length share their texts.
int64_t writeTenYears(double now, double lastMinute)
{
    const LocalTime::Parts end = LocalTime::split(lastMinute);
    SkyloomDataManager paths;
    std::map<int, std::pair<std::string, std::string>> texts;
    int64_t bytes = 0;
    for (int k = 119; k >= 0; --k) {
        const int months = end.year * 12 + end.month - 1 - k;
        const int y = months / 12, m = months % 12 + 1;
        const QString path = paths.getNewPathForYear(y, m, true);
        std::string text, hrs;
        if (k == 0) {
            MonthData month = bench::tenYears::generatedMonth(y, m);
            for (SampleSlot& s : month.sampleArray)
                if (s.time_of_sample > lastMinute)
                    s = SampleSlot();
            text = MonthFile::composeWhole(month, now);
            hrs = HourlyStatsFile::compose(month);
        } else {
            const int days = LocalTime::daysInMonth(m, y);
            auto it = texts.find(days);
            if (it == texts.end()) {
                // From a month of that length without a change of the clocks,
                // so that every minute lies in its own month.
                const int refYear = days == 29 ? 2024 : 2025;
                const int refMonth = days == 31 ? 1 : days == 30 ? 4 : 2;
                const MonthData month = bench::tenYears::generatedMonth(refYear, refMonth);
                it = texts.emplace(days, std::make_pair(MonthFile::composeWhole(month, 4e9),
                                                        HourlyStatsFile::compose(month)))
                         .first;
            }
            text = it->second.first;
            hrs = it->second.second;
        }
        if (!writeBytes(path, text) || !writeBytes(path + QStringLiteral(".hrs"), hrs))
            return -1;
        bytes += int64_t(text.size());
    }
    return bytes;
}

int generate(const QString& home, const QString& address)
{
    bench::pointHomeAt(home);
    const double now = Clock::current().now();
    const double lastMinute = now - std::fmod(now, 60.0) - 120;
    const int64_t bytes = writeTenYears(now, lastMinute);
    if (bytes < 0)
        return 1;
    Defaults& d = Defaults::sharedInstance();
    d.reload();
    // What the set-up window would have stored, and nothing that leaves the machine.
    d.setObject(QStringLiteral("Davis WeatherLinkLive"), QStringLiteral("stationDriverName1"));
    d.setObject(address, QStringLiteral("stationIPAddress1"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(false, QStringLiteral("checkUpdatesAllowed"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    d.setInteger(9, QStringLiteral("docsVersion"));
    d.setInteger(1, QStringLiteral("locationSet"));
    if (!d.synchronize())
        return 1;
    std::cout << "generated " << bytes / 1000000 << " MB of month data files\n";
    return 0;
}

// Ten years of full month files (2026-2035) in a temporary home, made once.
struct TenYearFiles
{
    TenYearFiles()
    {
        clock.set(LocalTime::join(bench::tenYears::kLastYear, 12, 31, 23, 59, 30));
        Clock::setCurrent(&clock);
        writeTenYears(clock.now(), clock.now() - 90);
        Clock::setCurrent(nullptr);
    }
    bench::Home home;
    FakeClock clock;
};

} // namespace

// The store's share of the start: its set-up (the cache build and the
// current month), the year so far, and the statistics cache's first load.
static void BM_StoreStartTenYears(benchmark::State& state)
{
    static TenYearFiles files;
    Clock::setCurrent(&files.clock);
    double rss = 0, annualMs = 0, statsMs = 0;
    for (auto _ : state) {
        // The statistics cache file of an earlier round would stand in for the parse.
        QFile::remove(Paths::locationFolder() + QStringLiteral("/HourlyStats.cache"));
        SkyloomDataManager store;
        store.init(0);
        QElapsedTimer t;
        t.start();
        store.initAnnualMinMax();
        annualMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        StatsManagerThread stats;
        StatsEnvironment env;
        env.store = &store;
        stats.init(0, env);
        statsMs += double(t.nsecsElapsed()) / 1e6;
        rss = statusMB("VmRSS");
    }
    state.counters["annual_ms"] = annualMs / double(state.iterations());
    state.counters["stats_load_ms"] = statsMs / double(state.iterations());
    state.counters["rss_after_MB"] = rss;
    state.counters["peak_rss_MB"] = statusMB("VmHWM");
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_StoreStartTenYears)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
