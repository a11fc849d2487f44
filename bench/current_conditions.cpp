// The current-conditions panel: a full drawing pass of the 860 x 382 panel,
// the web copy's idle one-second tick, one instrument picture and the whole
// set of 18 pictures.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "support/FullWeatherRecord.h"
#include "app/SettingsRegistry.h"
#include "gauges/currentConditionsView.h"
#include "platform/Defaults.h"
#include "store/HWWeatherRecord.h"
#include "weather/Units.h"

namespace {

using View = currentConditionsView;

HWWeatherRecord record() { return fullWeatherRecord(); }

// A web copy with a full day of wind run, settled on one record.
std::unique_ptr<View> settledWebCopy()
{
    CurrentConditionsSource s;
    s.currentPressureConverted = [] { return 1013.2; };
    s.pressure3HoursAgoConverted = [] { return 1011.5; };
    s.dailyMaxWindSpeedConverted = [] { return 31.0; };
    s.todaysWindRunData = [](WindRunData& data) {
        for (int i = 0; i < 360; ++i)
            data.windrun_buckets[i] = 1.0 + (i % 37) * 0.1;
        data.windrun_max = 4.6;
    };
    s.dailyWindRun = [] { return 123.4; };
    auto view = std::make_unique<View>();
    view->register_controller(s, true);
    view->takeRecord(record());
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
