// Current and past values, wind run and key strings over a year of stored
// minutes (generated months, every minute real).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "BenchSupport.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "weather/DataSelector.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "store/WindRunData.h"

#include <cstdlib>
#include <memory>

namespace {

// A store over twelve generated months of 2025, at 31 December 23:59.
class YearOfMinutes
{
public:
    YearOfMinutes() : clock(LocalTime::join(2025, 12, 31, 23, 59, 30))
    {
        bench::settleTimeZone();
        // The three variables are replaced before the defaults are reloaded and before a store is
        // made, so a path derived from them lands in the temporary folder and not in the user's
        // own.
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            setenv(var, home.path().toLocal8Bit().constData(), 1);
        Clock::setCurrent(&clock);
        Defaults::sharedInstance().reload();
        Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
        {
            // The writer lives in its own scope and is destroyed before the store that the
            // benchmarks use is made.
            SkyloomDataManager writer;
            for (int m = 1; m <= 12; ++m) {
                // The time is one second past local midnight on the first, which lies inside month
                // m.
                writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, m, 1, 0, 0, 1))),
                                       true);
                writer.saveDataSet();
            }
        }
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        // Read every month once, so that the figures are of lookups, not file reads.
        for (int64_t k = 0; k < store->sampleCache().start_index; k += 40000)
            store->getSampleByIndex(k);
    }
    // The global clock points at a member, so it is cleared here, before the members are
    // destroyed.
    ~YearOfMinutes() { Clock::setCurrent(nullptr); }

    // Members are destroyed in reverse order: the store goes first, then the clock, and the folder
    // last, so the files outlive the store.
    QTemporaryDir home;
    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
};

YearOfMinutes& year()
{
    // The year is built at the first call and then shared. The benchmarks call this before their
    // timed loops, so the cost of building it stays out of the figures.
    static YearOfMinutes y;
    return y;
}

} // namespace

static void BM_WindRunOfADay(benchmark::State& state)
{
    SkyloomDataManager& dm = *year().store;
    WindRunData data;
    for (auto _ : state) {
        dm.getWindRunData(data, 1439, 0, false);
        benchmark::DoNotOptimize(data.windrun_max);
    }
}
BENCHMARK(BM_WindRunOfADay)->Unit(benchmark::kMicrosecond);

static void BM_WindRose45OfADay(benchmark::State& state)
{
    SkyloomDataManager& dm = *year().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(dm.getWindRoseData(45));
}
BENCHMARK(BM_WindRose45OfADay)->Unit(benchmark::kMicrosecond);

static void BM_HourDelta(benchmark::State& state)
{
    SkyloomDataManager& dm = *year().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(dm.getHourDelta(kSelTemperature));
}
BENCHMARK(BM_HourDelta);

static void BM_GenerateWebKeyData(benchmark::State& state)
{
    SkyloomDataManager& dm = *year().store;
    WeatherSample now;
    now.temperature_C = 12.5;
    now.dewpoint_C = 8.0;
    now.rh = 75;
    now.pressure_mB = 1013.2;
    now.windspeed_kmh = 14;
    now.winddirection_degrees = 200;
    now.rainRate_mmh = 0;
    now.rainTotal_mm = 100;
    now.dailyRain_mm = 1.5;
    for (auto _ : state)
        dm.generateWebKeyData(now);
}
BENCHMARK(BM_GenerateWebKeyData)->Unit(benchmark::kMicrosecond);

// A dry year: the storm search walks every stored minute.
static void BM_RainStormSearchOfADryYear(benchmark::State& state)
{
    SkyloomDataManager& dm = *year().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(dm.getStartOfRainStorm());
    // One search counts as start_index items, so the report shows stored minutes per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * dm.sampleCache().start_index);
}
BENCHMARK(BM_RainStormSearchOfADryYear)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
