// The current-conditions panel: a full drawing pass of the 860 x 382 panel,
// the web copy's idle one-second tick, one instrument picture and the whole
// set of 18 pictures.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "support/FullWeatherSample.h"
#include "app/SettingsRegistry.h"
#include "gauges/CurrentConditionsWindow.h"
#include "gauges/currentConditionsView.h"
#include "platform/Defaults.h"
#include "weather/Units.h"

namespace {

using View = currentConditionsView;

WeatherSample record() { return fullWeatherSample(); }

// A web copy with a full day of wind run, settled on one record.
class DayOfWindRun final : public CurrentConditionsSource
{
public:
    double dailyMaxWindSpeedConverted() const override { return 31.0; }
    std::optional<double> pressure3HoursAgoConverted() const override { return 1011.5; }
    void todaysWindRunData(WindRunData& data) const override
    {
        for (int i = 0; i < 360; ++i)
            data.windrun_buckets[i] = 1.0 + (i % 37) * 0.1;
        data.windrun_max = 4.6;
    }
    double dailyWindRun() const override { return 123.4; }
};

std::unique_ptr<View> settledWebCopy()
{
    static const DayOfWindRun s;
    auto view = std::make_unique<View>();
    view->register_controller(&s, true);
    view->takeSample(record(), kFullWeatherLink);
    for (int i = 0; i < 600; ++i)
        view->integrationTick();
    return view;
}

void BM_PanelFullPass(benchmark::State& state)
{
    auto view = settledWebCopy();
    for (auto _ : state)
        view->force_redraw();  // full erase and every instrument
    state.counters["width"] = view->width();
}
BENCHMARK(BM_PanelFullPass)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    auto view = settledWebCopy();
    for (auto _ : state)
        view->integrationTick();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_InstrumentJpeg(benchmark::State& state)
{
    auto view = settledWebCopy();
    const bool dial = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(dial ? view->getWindrunAsJPEG() : view->getOutsideTempAsJPEG());
}
BENCHMARK(BM_InstrumentJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_All18Pictures(benchmark::State& state)
{
    auto view = settledWebCopy();
    using Take = QByteArray (View::*)();
    const Take all[] = {
        &View::getWinddirectionAsJPEG, &View::getWindspeedAsJPEG, &View::getWindrunAsJPEG,
        &View::getBarometerAsJPEG, &View::getCloudbaseAsJPEG, &View::getSolarAsJPEG,
        &View::getOutsideTempAsJPEG, &View::getDewpointAsJPEG, &View::getWindchillAsJPEG,
        &View::getHeatIndexAsJPEG, &View::getOutsideHumidityAsJPEG, &View::getInsideTempAsJPEG,
        &View::getInsideHumidityAsJPEG, &View::getRain1HAsJPEG, &View::getRain24HAsJPEG,
        &View::getUVAsJPEG, &View::getAllAsJPEG, &View::getAllAsJPEGWithCommsCounts,
    };
    for (auto _ : state)
        for (Take take : all)
            benchmark::DoNotOptimize((view.get()->*take)());
}
BENCHMARK(BM_All18Pictures)->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The panel's window open on the desktop for 30 seconds while a station
// sends a record every 2.5 seconds whose wind wanders a little, as a live
// station does: the share of one core the process uses meanwhile.
void BM_WindowPanelIdleCpu(benchmark::State& state)
{
    class DayMaximum final : public CurrentConditionsSource
    {
    public:
        double dailyMaxWindSpeedConverted() const override { return 31.0; }
    } s;
    View view;
    view.register_controller(&s, false);
    CurrentConditionsWindow window(view);
    window.show();
    view.setOpen(true);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    WeatherSample r = record();
    view.takeSample(r, kFullWeatherLink);
    // Settle first, as a panel that has been open for a while has.
    for (int i = 0; i < 40000 && view.isAnimating(); ++i)
        view.integrationTick();
    QTimer station;
    station.setInterval(2500);
    QObject::connect(&station, &QTimer::timeout, [&] {
        r.winddirection_degrees = std::fmod(*r.winddirection_degrees + 360.0 + 3.0 * jitter(random), 360.0);
        r.windspeed_kmh = std::max(0.0, *r.windspeed_kmh + 0.3 * jitter(random));
        view.updateData(r, kFullWeatherLink);
    });
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        station.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        station.stop();
        state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    }
    state.counters["painted_passes"] = double(view.paintedPasses());
}
BENCHMARK(BM_WindowPanelIdleCpu)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings go to a folder of their own, never the user's.
    bench::Home home;
    QApplication app(argc, argv);
    Defaults::sharedInstance().reload();
    SettingsRegistry::registerFactoryDefaults();
    Units::set_units();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
