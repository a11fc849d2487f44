// Per-sample and per-graph-point work: unit conversions, weather formulas,
// units labels and axis ranges, and the sun model's astronomy.
// The "allocs" counter is the number of heap allocations per call.
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Defaults.h"
#include "weather/Units.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Times small functions called once per loop pass, with arguments that change so the compiler
// cannot fold the work into a constant. The replaced operator new adds to one shared counter, and
// an AllocationCounter placed just before each loop turns its growth into allocations per pass.
// main points the settings at a temporary directory and loads the units before the benchmarks run,
// so the process-wide conversion has settings of 1 to work from, like the explicit choice in
// imperial().
std::atomic<long> g_allocations{0};
}

// Replaces the allocator of the whole program, so C++ allocations inside libraries count too where
// they go through it; direct malloc calls do not.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which here would look like a failure, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kCodes[] = {1, 2, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 22, 24, 63, 85, 9, 6};
constexpr int kCodeCount = int(sizeof(kCodes) / sizeof(kCodes[0]));

struct AllocationCounter
{
    explicit AllocationCounter(benchmark::State& s) : state(s), start(g_allocations.load()) {}
    // The library divides by the iterations: 3000 allocations over 1000 passes report 3. The state
    // must outlive this object, which holds it by reference.
    ~AllocationCounter()
    {
        state.counters["allocs"] =
            benchmark::Counter(double(g_allocations.load() - start), benchmark::Counter::kAvgIterations);
    }
    benchmark::State& state;
    long start;
};

UnitsChoice imperial()
{
    UnitsChoice u;
    u.t_units_type = 1;
    u.d_units_type = 1;
    u.p_units_type = 1;
    u.w_units_type = 1;
    u.precipitation_units_type = 1;
    u.cb_units_type = 1;
    return u;
}

void BM_ConvertWithSnapshot(benchmark::State& state)
{
    const UnitsChoice u = imperial();
    double v = 12.5;
    int i = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Units::convert(v, kCodes[i], u));
        i = (i + 1) % kCodeCount;
        v += 0.25;
    }
}
BENCHMARK(BM_ConvertWithSnapshot);

void BM_ConvertProcessWide(benchmark::State& state)
{
    double v = 12.5;
    int i = 0;
    Units::convert(v, 1); // first use loads the settings
    // Created after the first conversion, so the allocations of loading the settings stay out of
    // the figure.
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Units::convert(v, kCodes[i]));
        i = (i + 1) % kCodeCount;
        v += 0.25;
    }
}
BENCHMARK(BM_ConvertProcessWide);

void BM_ReverseConvertWithSnapshot(benchmark::State& state)
{
    const UnitsChoice u = imperial();
    double v = 12.5;
    int i = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Units::reverseConvert(v, kCodes[i], u));
        i = (i + 1) % kCodeCount;
        v += 0.25;
    }
}
BENCHMARK(BM_ReverseConvertWithSnapshot);

void BM_GetUnits(benchmark::State& state)
{
    const UnitsChoice u = imperial();
    // The wrap below uses a literal 9, so it must change with the length of this list.
    constexpr int known[] = {1, 2, 4, 5, 6, 7, 16, 85, 9};
    int i = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Units::get_units(known[i], u));
        i = (i + 1) % 9;
    }
}
BENCHMARK(BM_GetUnits);

// Calls f with t from -10 to 45 in steps of 0.125, then starts again: 441 values. The step is a
// power of two, so t stays exact and 45 itself is included.
template <typename F>
void runFormula(benchmark::State& state, F f)
{
    double t = -10.0;
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(t));
        t += 0.125;
        if (t > 45.0)
            t = -10.0;
    }
}

void BM_WindChill(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcWindChillInC(t, 20.0); }); }
// Maps the sweep to 32 up to 131: -10 * 1.8 + 50 = 32 and 45 * 1.8 + 50 = 131.
void BM_HeatIndex(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcHeatIndex(t * 1.8 + 50, 60.0); }); }
void BM_DewPoint(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcDewpointInC(65.0, t); }); }
void BM_ApparentTemperatureAus(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcApparentTemperatureAus(t, 15.0, 55.0); }); }
void BM_ApparentTemperatureUS(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcApparentTemperatureUS(t, 15.0, 55.0); }); }
void BM_Humidex(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcHumidex(t, 0.0, 55.0); }); }
void BM_CloudBase(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::calcCloudBase(t * 1.8 + 32, 40.0); }); }
void BM_ConditionsKey(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::currentConditionsKey(0.5, 70.0, t, 300.0); }); }
// The angles run from -60 to 270, so some pairs lie more than 180 apart when simply subtracted:
// 200 and -60 differ by 260, or by 100 the other way round.
void BM_AngularDiff(benchmark::State& s) { runFormula(s, [](double t) { return WeatherAlgorithms::GetAngularDiff(t * 6, 200.0); }); }
BENCHMARK(BM_WindChill);
BENCHMARK(BM_HeatIndex);
BENCHMARK(BM_DewPoint);
BENCHMARK(BM_ApparentTemperatureAus);
BENCHMARK(BM_ApparentTemperatureUS);
BENCHMARK(BM_Humidex);
BENCHMARK(BM_CloudBase);
BENCHMARK(BM_ConditionsKey);
BENCHMARK(BM_AngularDiff);

void BM_UnitsString(benchmark::State& state)
{
    const UnitsChoice u = imperial();
    int i = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        QString label = UnitsLabels::getUnitsString(kCodes[i], u);
        benchmark::DoNotOptimize(label);
        i = (i + 1) % kCodeCount;
    }
}
BENCHMARK(BM_UnitsString);

void BM_SensibleMinMax(benchmark::State& state)
{
    const UnitsChoice u = imperial();
    double where[2];
    // Only the maximum grows, so it stays above the minimum of 3.2 and the range widens with each
    // pass.
    double max = 17.8;
    int i = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        UnitsLabels::get_sensible_min_max(max, 3.2, where, kCodes[i], u);
        benchmark::DoNotOptimize(where);
        i = (i + 1) % kCodeCount;
        max += 0.5;
    }
}
BENCHMARK(BM_SensibleMinMax);

void BM_SunriseUTC(benchmark::State& state)
{
    double jd = WeatherAlgorithms::calcJD(2026, 3, 29);
    AllocationCounter c(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(WeatherAlgorithms::calcSunriseUTC(jd, 51.5074, 0.1278));
        jd += 1.0;
    }
}
BENCHMARK(BM_SunriseUTC);

void BM_SolarPositionAndClearSky(benchmark::State& state)
{
    int minute = 0;
    AllocationCounter c(state);
    for (auto _ : state) {
        double az, r, elev;
        WeatherAlgorithms::solarPosition(51.5074, -0.1278, 2026, 6, 21, 6 + minute / 60, minute % 60, 0, 1, 0, &az, &r,
                                         &elev);
        benchmark::DoNotOptimize(WeatherAlgorithms::RyanStolzSolar(elev, r, 0.8, 0.0));
        // 7 and 720 share no factor, so the steps visit every minute from 6:00 to 17:59 before
        // repeating. A minute of 125 gives hour 6 + 2 = 8 and minute 5, that is 8:05.
        minute = (minute + 7) % 720;
    }
}
BENCHMARK(BM_SolarPositionAndClearSky);

} // namespace

int main(int argc, char** argv)
{
    // Settings are read from a scratch home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QVariantMap factory;
    for (const char* key : {"temperatureUnitsMenu", "dewpointUnitsMenu", "pressureUnitsMenu", "windspeedUnitsMenu",
                            "winddirectionUnitsMenu", "precipitationUnitsMenu", "heightUnitsMenu"})
        factory.insert(key, "1");
    Defaults::sharedInstance().registerDefaults(factory);
    // Follows registerDefaults, so that the units are loaded with these values in place.
    Units::set_units();

    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over ends the run with exit
    // code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
