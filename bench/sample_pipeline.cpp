// The sample pipeline per sample: the driver host's calibrated station record
// becomes the cycle's sample (measured values, the highest rain and wind since
// the last sample, the derived values), which the store writes as the new
// minute (month in memory, cache, the line appended to the month data file,
// hourly statistics), with every minute of the current month stored before.
// BM_PipelineRecordToSample is the pipeline's own part alone;
// BM_PipelineDriverChannelsToStoredLine starts one step earlier, at the
// driver's channels: a polling pass of a real station driver host over the
// scripted test driver with the WeatherLink Live's channels (the driver reads
// its readings from a small JSON file), the host's calibrated record, the
// sample, and the stored line.
#include <benchmark/benchmark.h>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "station/StationHostContext.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"
#include "station/SamplePipeline.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"

#include "BenchSupport.h"

#include <cstring>

namespace {

// A record with the quantities a WeatherLink Live delivers.
HWWeatherRecord stationRecord()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.ext_temperature_in_C = 7.5;
    r.got_ext_temperature = true;
    r.ext_humidity = 81;
    r.got_ext_hum = true;
    r.int_temperature_in_C = 20.5;
    r.got_int_temperature = true;
    r.int_humidity = 44;
    r.got_int_hum = true;
    r.dewpoint_in_C = 4.4;
    r.got_dewpoint = true;
    r.rel_pressure_in_MB = 1012.4;
    r.got_rel_pressure = true;
    r.precipitation_in_mm_per_hour = 0.2;
    r.got_precipitation_per_hour = true;
    r.total_rain_in_mm = 120;
    r.got_total_rain = true;
    r.precipitation_in_mm_24hour = 3.2;
    r.got_precipitation_per_24hour = true;
    r.windspeed_in_KMH = 11;
    r.got_windspeed = true;
    r.average_windspeed_in_KMH = 9.5;
    r.got_average_windspeed = true;
    r.winddirection_in_degrees = 230;
    r.average_winddirection = 225;
    r.got_winddirection = true;
    r.windgust_in_KMH_1_mins = r.windgust_in_KMH_10_mins = r.windgust_in_KMH_15_mins = 14.1;
    r.solar_radiation_WM2 = 120;
    r.got_solar_radiation = true;
    r.uv_index = 1.2;
    r.got_uv_index = true;
    r.T1toT8[0] = {7.9, true};
    r.H1toH8[0] = {80, true};
    std::strcpy(r.current_conditions, "Light rain");
    r.got_current_conditions = true;
    return r;
}

// A store whose current month holds every minute up to now (a month's file of
// 43,000 lines), on the fake clock.
void fillMonthUpTo(FakeClock& clock)
{
    clock.set(LocalTime::join(2025, 1, 31, 20, 0, 30));
    SkyloomDataManager writer;
    writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, 1, 1, 0, 1))), false);
    MonthData month = bench::fullMonth(2025, 1);
    for (int64_t i = (31 - 1) * 1440 + 20 * 60 + 1; i < month.number_of_samples; ++i)
        month.sampleArray[size_t(i)] = SampleSlot();
    *writer.monthData1Dict() = std::move(month);
    writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, 1, true));
}

} // namespace

static void BM_PipelineRecordToSample(benchmark::State& state)
{
    const HWWeatherRecord record = stationRecord();
    for (auto _ : state) {
        WeatherSample s = SamplePipeline::fromRecord(record, 1.7e9, {0.4, 15.0}, WindChillWind::Average);
        benchmark::DoNotOptimize(s.heatIndex_C);
    }
}
BENCHMARK(BM_PipelineRecordToSample);

static void BM_PipelineRecordToStoredLine(benchmark::State& state)
{
    bench::Home home;
    FakeClock clock(0);
    Clock::setCurrent(&clock);
    fillMonthUpTo(clock);
    SkyloomDataManager dm;
    dm.init(0);
    HWWeatherRecord record = stationRecord();
    auto sample = [&] {
        clock.advance(60);
        record.total_rain_in_mm += 0.2;
        const WeatherSample s = SamplePipeline::fromRecord(record, clock.now(), {0.4, 15.0}, WindChillWind::Average);
        dm.insertSample(s, 4, true);
    };
    sample(); // the first sample of the run walks the year so far once
    for (auto _ : state)
        sample();
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_PipelineRecordToStoredLine)->Unit(benchmark::kMillisecond)->Iterations(200);

static void BM_PipelineDriverChannelsToStoredLine(benchmark::State& state)
{
    bench::Home home;
    FakeClock clock(0);
    Clock::setCurrent(&clock);
    fillMonthUpTo(clock);

    const QString folder = home.dir.path() + QStringLiteral("/plugins");
    if (!StationTest::installDrivers(folder, {QStringLiteral("ScriptedDriver")})) {
        state.SkipWithError("no test driver");
        Clock::setCurrent(nullptr);
        return;
    }
    Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
    Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
    StationPlugInManager host(nullptr, QStringList{folder});
    const QList<int> types = StationTest::quilletTypes();
    QList<double> values;
    for (int t : types)
        values << (t == 4 ? 1012.4 : t == 12 || t == 13 ? 60.0 : 7.5);
    QJsonObject fx = StationTest::fixture(types, values);
    fx["timeOfLastUpdate"] = 0;  // no staleness check: the fake clock runs on
    // The test driver's pause in every call (there to widen the window of
    // overlapping calls in the concurrency tests) is no part of the pipeline:
    // with it, the channels' two calls each put 0.2 ms of sleep per channel
    // into every pass.
    fx["callWindowUs"] = 0;
    const QString fixture = home.dir.path() + QStringLiteral("/fixture.json");
    StationTest::writeJson(fixture, fx);
    if (!host.connectToStation(QStringLiteral("Scripted Station"), fixture, QString())
        || !host.startThread(QStringLiteral("Scripted Station"))) {
        state.SkipWithError("the test driver did not start");
        Clock::setCurrent(nullptr);
        return;
    }
    QObject* driver = host.driverObject(QStringLiteral("Scripted Station"));
    StationTest::waitFor([&] { return driver->property("updateCount").toInt() >= 1; });
    host.stopUpdateThread(true);  // the benchmark drives the passes

    SkyloomDataManager dm;
    dm.init(0);
    auto sample = [&] {
        clock.advance(60);
        host.pollOnce();
        WeatherSample s = host.readSample();
        SamplePipeline::complete(s, {0.4, 15.0}, WindChillWind::Average);
        dm.insertSample(s, 4, true);
        benchmark::DoNotOptimize(s.heatIndex_C);
    };
    sample();  // the first sample of the run walks the year so far once
    for (auto _ : state)
        sample();
    host.performQuit();
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_PipelineDriverChannelsToStoredLine)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
