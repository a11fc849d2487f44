// Month data file parse and write of a full 31-day month, cache lookups by
// sample index, the write path of one sample with a full current month, and a
// year's rain total and minima and maxima with the months loaded.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"

#include "BenchSupport.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using bench::fullMonth;
using Home = bench::Home;


// Writes months `first`..`last` of 2025 into the store's data folder, the
// last one stored only up to the minute before `lastMinutes`.
void writeMonths(int first, int last, int64_t lastMinutes = INT64_MAX)
{
    SkyloomDataManager writer;
    for (int m = first; m <= last; ++m) {
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, m, 1, 0, 1))), false);
        MonthData month = fullMonth(2025, m);
        if (m == last)
            for (int64_t i = lastMinutes; i < month.number_of_samples; ++i)
                month.sampleArray[size_t(i)] = SampleSlot();
        *writer.monthData1Dict() = std::move(month);
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, m, true));
    }
}

double hoursOfYearSoFar(double t)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(qint64(t));
    return double((d.date().dayOfYear() - 1) * 1440 + d.time().hour() * 60 + d.time().minute()) / 60.0;
}

} // namespace

static void BM_ComposeMonth(benchmark::State& state)
{
    const MonthData m = fullMonth(2025, 1);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = MonthFile::composeWhole(m, 4e9);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_ComposeMonth)->Unit(benchmark::kMillisecond);

static void BM_ParseMonth(benchmark::State& state)
{
    const std::string text = MonthFile::composeWhole(fullMonth(2025, 1), 4e9);
    for (auto _ : state) {
        MonthData m;
        MonthFile::parse(text, 1, 2025, m);
        benchmark::DoNotOptimize(m.sampleArray.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMonth)->Unit(benchmark::kMillisecond);

// The floor for BM_ParseMonth: the same bytes, with std::from_chars run on
// the value after every colon and nothing else done.
static void BM_FromCharsOverMonth(benchmark::State& state)
{
    const std::string text = MonthFile::composeWhole(fullMonth(2025, 1), 4e9);
    const char* const end = text.data() + text.size();
    for (auto _ : state) {
        float sum = 0;
        const char* p = text.data();
        while ((p = static_cast<const char*>(std::memchr(p, ':', size_t(end - p)))) != nullptr) {
            float v = 0;
            const auto r = std::from_chars(p + 1, end, v);
            sum += v;
            p = r.ptr > p ? r.ptr : p + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_FromCharsOverMonth)->Unit(benchmark::kMillisecond);

// One line of 360 KB: many "t:" fields in a row, then fields without one.
static void BM_ParseOneLongLine(benchmark::State& state)
{
    std::string line;
    while (line.size() < 360 * 1024)
        line += state.range(0) == 0 ? "t:010000 " : "T:1.00 ";
    const std::string text = std::string(MonthFile::header()) + std::string(MonthFile::versionLine())
        + "t:010000 " + line + "V:4 \n";
    for (auto _ : state) {
        MonthData m;
        MonthFile::parse(text, 1, 2025, m);
        benchmark::DoNotOptimize(m.sampleArray.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOneLongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_HourlyStatsOfMonth(benchmark::State& state)
{
    const MonthData m = fullMonth(2025, 1);
    for (auto _ : state) {
        const std::string text = HourlyStatsFile::compose(m);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_HourlyStatsOfMonth)->Unit(benchmark::kMillisecond);

// The whole-month write as the store does it: compose, atomic replace, and
// the hourly statistics file.
static void BM_SaveMonthToDisk(benchmark::State& state)
{
    Home home;
    FakeClock clock(LocalTime::join(2025, 1, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    SkyloomDataManager dm;
    dm.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, 1, 1, 0, 1))), false);
    *dm.monthData1Dict() = fullMonth(2025, 1);
    const QString path = home.dir.path() + QStringLiteral("/1_SkyloomData.slm");
    for (auto _ : state)
        benchmark::DoNotOptimize(dm.create_pv2_file_from_dict(path));
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_SaveMonthToDisk)->Unit(benchmark::kMillisecond);

// Random lookups over twelve stored months, every month already read.
static void BM_CacheLookupByIndex(benchmark::State& state)
{
    Home home;
    FakeClock clock(LocalTime::join(2025, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    writeMonths(1, 12);
    SkyloomDataManager dm;
    dm.init(0);
    const int64_t oldest = dm.sampleCache().start_index;
    for (int64_t k = 0; k < oldest; k += 40000)
        dm.getSampleByIndex(k);
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int64_t> pick(0, oldest);
    double sum = 0;
    for (auto _ : state)
        sum += dm.getSampleByIndex(pick(rng)).temperature_C;
    benchmark::DoNotOptimize(sum);
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_CacheLookupByIndex);

static void BM_TemperatureAtIndex(benchmark::State& state)
{
    Home home;
    FakeClock clock(LocalTime::join(2025, 1, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    writeMonths(1, 1);
    SkyloomDataManager dm;
    dm.init(0);
    int64_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += dm.getTemperatureAtIndexConverted(k);
        k = (k + 7919) % 44000;
    }
    benchmark::DoNotOptimize(sum);
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_TemperatureAtIndex);


// One sample through the write path (month in memory, cache, append to the
// month data file, hourly statistics file, pre-fill, year so far), with
// every minute of the current month stored up to the sample.
static void BM_InsertReadingFullMonth(benchmark::State& state)
{
    Home home;
    FakeClock clock(LocalTime::join(2025, 1, 31, 20, 0, 30));
    Clock::setCurrent(&clock);
    writeMonths(1, 1, (31 - 1) * 1440 + 20 * 60 + 1);
    SkyloomDataManager dm;
    dm.init(0);
    double rain = 120;
    auto sample = [&] {
        clock.advance(60);
        WeatherSample s;
        s.temperature_C = 7.5;
        s.dewpoint_C = 3.2;
        s.windchill_C = 6.1;
        s.rh = 81;
        s.pressure_mB = 1012.4;
        s.averageWindspeed_kmh = 9.5;
        s.averageWinddirection_degrees = 225;
        s.rainRate_mmh = 0.2;
        s.rainTotal_mm = rain += 0.2;
        s.highestWind_kmh = 14.1;
        s.insideTemperature_C = 20.5;
        s.insideRh = 44;
        s.solar_WM2 = 120;
        s.uvIndex = 1.2;
        s.conditions = "Light rain";
        dm.insertSample(s, 4, true);
    };
    sample(); // the first sample of the run walks the year so far once
    for (auto _ : state)
        sample();
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_InsertReadingFullMonth)->Unit(benchmark::kMillisecond)->Iterations(200);

// The rain of the year so far and its minima and maxima on 31 December, every
// month already read into the cache.
static void BM_YearTotalsAndMinMax(benchmark::State& state)
{
    Home home;
    const double now = LocalTime::join(2025, 12, 31, 23, 59, 30);
    FakeClock clock(now);
    Clock::setCurrent(&clock);
    writeMonths(1, 12);
    SkyloomDataManager dm;
    dm.init(0);
    const double hours = hoursOfYearSoFar(now);
    dm.getTotalPrecipitationOverPeriodUnconverted(hours, 0, false);
    double sum = 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            sum += dm.getTotalPrecipitationOverPeriodUnconverted(hours, 0, false);
        else
            sum += dm.initMinMaxOverPeriodInHours(hours, -1, false, true, false).max_temp;
    }
    benchmark::DoNotOptimize(sum);
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_YearTotalsAndMinMax)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
