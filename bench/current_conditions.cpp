// The current-conditions panel: a full drawing pass of the 860 x 382 panel,
// the web copy's idle one-second tick, one instrument picture and the whole
// set of 18 pictures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "app/SettingsRegistry.h"
#include "gauges/currentConditionsView.h"
#include "platform/Defaults.h"
#include "store/HWWeatherRecord.h"
#include "weather/Units.h"

namespace {

using View = currentConditionsView;

HWWeatherRecord record()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.ext_temperature_in_C = 12.5;
    r.got_ext_temperature = true;
    r.ext_humidity = 71;
    r.got_ext_hum = true;
    r.int_temperature_in_C = 20.5;
    r.got_int_temperature = true;
    r.int_humidity = 45;
    r.got_int_hum = true;
    r.dewpoint_in_C = 7.3;
    r.got_dewpoint = true;
    r.rel_pressure_in_MB = 1013.2;
    r.got_rel_pressure = true;
    r.precipitation_in_mm_per_hour = 0.4;
    r.got_precipitation_per_hour = true;
    r.precipitation_in_mm_24hour = 2.5;
    r.got_precipitation_per_24hour = true;
    r.windspeed_in_KMH = 14.0;
    r.average_windspeed_in_KMH = 10.0;
    r.windgust_in_KMH_10_mins = 22.0;
    r.got_windspeed = true;
    r.winddirection_in_degrees = 225.0;
    r.average_winddirection = 215.0;
    r.got_winddirection = true;
    r.windchill_in_C = 11.0;
    r.got_windchill = true;
    r.solar_radiation_WM2 = 420.0;
    r.uv_index = 3.0;
    r.good_comms = 1000;
    r.bad_comms = 5;
    return r;
}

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
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/.config");
    const QString data = home.path() + QStringLiteral("/.local/share");
    QDir().mkpath(config);
    QDir().mkpath(data);
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", data.toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit().constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
