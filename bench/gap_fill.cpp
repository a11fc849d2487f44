// Gap filling after a restart: the write path's first real sample after the
// program was off for 40 or 72 minutes (the store holds the months of the
// year before the gap). Against a station that keeps no archive, as the
// WeatherLink Live's driver says, and against the same station taken for an
// archive that does not answer, as every station was before (the probe asks
// five times, 3 s apart, the thread sleeping between).
//   bench_gap_fill --benchmark_filter=BM_GapFill
#include <benchmark/benchmark.h>

#include <QFile>

#include "platform/Clock.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "store/StationArchive.h"
#include "weather/WeatherSample.h"

#include "BenchSupport.h"

#include <memory>

namespace {

// A station whose archive has no record; `keeps` says whether it claims one.
class SilentArchive : public StationArchive
{
public:
    explicit SilentArchive(bool keeps) : m_keeps(keeps) {}
    qint64 getLoggerTimeInMinutes() override { return 10; }
    bool keepsArchive() override { return m_keeps; }
    bool downloadHistoricalFromHW(const QDateTime&) override { return false; }
    bool getHistoricalFromHW(const QDateTime&, HistoricalRecord*) override { return false; }
    bool getOldestHistoricalFromHW(HistoricalRecord*) override { return false; }
    qint64 findChannelOfType(ChannelType) override { return -1; }
    double getCalibrationOffset(qint64) override { return 0; }

private:
    bool m_keeps;
};

// The months of 2025 up to June, whose minutes end `gap` minutes before `now`.
void writeHistory(double now, int gap)
{
    SkyloomDataManager writer;
    for (int m = 1; m <= 6; ++m) {
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, m, 1, 0, 1))), false);
        MonthData month = bench::fullMonth(2025, m);
        for (SampleSlot& s : month.sampleArray)
            if (s.time_of_sample > now - 60.0 * gap)
                s = SampleSlot();
        *writer.monthData1Dict() = std::move(month);
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, m, true));
    }
}

}  // namespace

static void BM_GapFill(benchmark::State& state)
{
    const int minutes = int(state.range(0));
    bench::Home home;
    const double now = LocalTime::join(2025, 6, 20, 12, 0, 30);
    FakeClock clock(now);
    Clock::setCurrent(&clock);
    SilentArchive archive(state.range(1) != 0);
    WeatherSample sample;
    sample.temperature_C = 20;
    sample.dewpoint_C = 12;
    sample.rh = 60;
    sample.pressure_mB = 1012;
    sample.averageWindspeed_kmh = 5;
    sample.averageWinddirection_degrees = 200;
    sample.rainTotal_mm = 120;
    for (auto _ : state) {
        state.PauseTiming();
        writeHistory(now, minutes);
        auto dm = std::make_unique<SkyloomDataManager>();
        dm->init(0);
        dm->setStationArchive(&archive);
        state.ResumeTiming();
        dm->insertSample(sample, 4, true);
        state.PauseTiming();
        if (dm->getSampleByIndex(10).validation != 4)
            state.SkipWithError("the gap was not rebuilt");
        dm.reset();
        state.ResumeTiming();
    }
    Clock::setCurrent(nullptr);
}
// Arguments: the gap in minutes, and whether the station claims an archive.
// A gap of 2 minutes is no gap: the first sample's own cost (the write, the
// year's minima and maxima), which the other rows include.
BENCHMARK(BM_GapFill)
    ->Args({2, 0})
    ->Args({40, 0})
    ->Args({72, 0})
    ->Args({40, 1})
    ->Args({72, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
