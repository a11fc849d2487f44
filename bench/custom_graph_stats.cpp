// The statistics graphs over ten years of hourly statistics (the clock at the
// last minute of 2035), each a whole 840x480 view (background, grid, labels,
// three series with their scales, key): a type-10 year graph (12 monthly bar
// groups of three series), a type-7 month graph (744 hours, three series) and
// a type-1 56-day rolling graph (1344 hours, three series).
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include "customgraphs/CustomGraphPlotterRealTimeAnchoredStats.h"
#include "customgraphs/CustomGraphPlotterType1to3.h"
#include "customgraphs/CustomGraphTestSupport.h"
#include "stats/StatsManager.h"
#include "support/FakeStatsHost.h"

#include <QGuiApplication>
#include <QImage>

namespace {

using namespace CustomGraphStatsPlot;

struct Graphs
{
    Graphs()
    {
        auto& f = bench::tenYears::folder();
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, f.environment());
        StatsManagerContext c;
        c.store = &f.store;
        host.cacheOf = &cache;
        c.host = &host;
        manager.init(c);
    }
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    StatsManager manager;
};

Graphs& graphs()
{
    static Graphs g;
    return g;
}

void renderGraph(benchmark::State& state, int type, int row)
{
    graphs();  // made before the timing
    // The ten years' store and their statistics.
    class Stores final : public CustomGraphStores
    {
    public:
        SkyloomDataManager* store() const override { return &bench::tenYears::folder().store; }
        StatsManager* stats() const override { return &graphs().manager; }
    } stores;
    CustomGraphStoreSource source(stores);
    FakeGraphOwner owner(&source);
    CustomGraphView view(QSizeF(840, 480));
    view.setWindowController(&owner);
    view.setType(type);
    view.setPeriod(row);
    for (int n = 1; n <= 3; ++n)
        view.setSeries(n, n);  // outside temperature, dew point, gust
    view.setDrawingStyle(1, 3);
    for (auto _ : state) {
        const QImage picture = view.renderImage();
        benchmark::DoNotOptimize(picture.constBits());
    }
    // What the last drawing placed: points or bars of all curves.
    const auto* plotter = view.getGraphPlotter();
    const auto* anchored = dynamic_cast<const CustomGraphPlotterRealTimeAnchoredStatsBase*>(plotter);
    const auto* rolling = dynamic_cast<const CustomGraphPlotterRollingStats*>(plotter);
    size_t placed = 0;
    for (const SeriesTrace& t : anchored ? anchored->lastTrace() : rolling->lastTrace())
        for (const Placed& p : t.placed)
            placed += p.points.size() + p.bars.size();
    state.counters["placed"] = double(placed);
}

void BM_Type10YearGraph(benchmark::State& state) { renderGraph(state, 10, 3); }
void BM_Type7MonthGraph(benchmark::State& state) { renderGraph(state, 7, 2); }
void BM_Type1FiftySixDayGraph(benchmark::State& state) { renderGraph(state, 1, 9); }

BENCHMARK(BM_Type10YearGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type7MonthGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type1FiftySixDayGraph)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
