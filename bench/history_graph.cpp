// History graphs of 50 days of one-minute data (72,000 minutes) drawn into
// 1200 x 400 pictures from the sample store: one graph, and the fifteen
// built-in graphs that one press of a history button redraws.
#include "BenchSupport.h"
#include "FiftyDays.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app/SettingsRegistry.h"
#include "history/BasicGraph.h"
#include "history/HistoryGraphSource.h"
#include "history/HistoryPosition.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <cstdlib>
#include <memory>

namespace {

// The fifteen built-in graphs.
const int kGraphs[] = {kSelTemperature, kSelWindchill, kSelHeatIndex, kSelCloudBase, kSelSolarRadiation,
                       kSelUVIndex, kSelDewpoint, kSelPressure, kSelWindspeed, kSelWindDirection,
                       kSelRainRate, kSelRainTotal, kSelHumidity, kSelInsideHumidity, kSelInsideTemperature};

// One graph with its own span and picture. The graph is handed a pointer to this object's
// position, so a Window must stay at its address: copying or moving it would leave the graph
// pointing at the old one. The position is declared before the graph and so outlives it.
struct Window
{
    explicit Window(int selector)
    {
        graph.setSource(data().source);
        graph.setDataType(selector);
        graph.setHistoryPosition(&position);
    }
    FixedHistoryPosition position{50, 0};
    BasicGraph graph;
    QImage image{1200, 400, QImage::Format_ARGB32_Premultiplied};

    // The painter ends when this returns, which leaves the image free to be read or filled again.
    void draw()
    {
        image.fill(Qt::white);
        QPainter p(&image);
        graph.drawRect(p, QRectF(0, 0, 1200, 400));
    }
};

void BM_OneGraphOf50Days(benchmark::State& state)
{
    Window w(kSelTemperature);
    for (auto _ : state) {
        w.draw();
        benchmark::DoNotOptimize(w.image.constBits());
    }
    // The display length is one less than the minutes drawn: 50 days are 50 * 1440 = 72,000
    // minutes and a length of 71,999.
    state.counters["minutes"] = double(w.graph.displayLength() + 1);
}
BENCHMARK(BM_OneGraphOf50Days)->Unit(benchmark::kMillisecond);

void BM_FifteenGraphsOf50Days(benchmark::State& state)
{
    // Held by pointer, so that the vector can grow without moving a Window.
    std::vector<std::unique_ptr<Window>> windows;
    for (int selector : kGraphs)
        windows.push_back(std::make_unique<Window>(selector));
    for (auto _ : state) {
        for (auto& w : windows)
            w->draw();
        benchmark::DoNotOptimize(windows.front()->image.constBits());
    }
}
BENCHMARK(BM_FifteenGraphsOf50Days)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings and data go to a folder of their own, never the user's.
    bench::Home home;
    QApplication app(argc, argv);
    // Reloaded once the home is in place, so that the settings come from there, and before the
    // factory defaults and the units are set up.
    Defaults::sharedInstance().reload();
    SettingsRegistry::registerFactoryDefaults();
    Units::set_units();

    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the arguments it knows; one left over ends the run with 1 before
    // anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
