// The statistics graphs over ten years of hourly statistics (the clock at the
// last minute of 2035): a type-10 year graph (12 monthly bar groups of three
// series), a type-7 month graph (744 hours, three series) and a type-1
// 56-day rolling graph, each drawn into an 840x480 picture.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include "customgraphs/CustomGraphStatsPlot.h"
#include "stats/StatsManager.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
        c.cache = [this] { return std::shared_ptr<const StatsManagerThread>(cache); };
        manager.init(c);
    }
    std::shared_ptr<StatsManagerThread> cache;
    StatsManager manager;
};

Graphs& graphs()
{
    static Graphs g;
    return g;
}

constexpr int kW = 840, kH = 480;

Canvas canvas()
{
    Canvas c;
    c.bounds = QRectF(0, 0, kW, kH);
    c.leftMargin = 96;  // three scales
    c.rightMargin = 96;
    c.toDevice = [](const QPointF& p) { return QPointF(p.x(), kH - p.y()); };
    return c;
}

std::vector<Series> threeSeries()
{
    std::vector<Series> out;
    const int selectors[] = {1, 9, 5};
    const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen};
    for (int k = 0; k < 3; ++k) {
        Series s;
        s.selector = selectors[k];
        s.style.colour = colours[k];
        s.style.style = k == 0 ? 3 : 0;
        s.min = k == 1 ? 0 : -10;
        s.max = k == 1 ? 100 : 40;
        out.push_back(s);
    }
    return out;
}

void anchored(benchmark::State& state, int type, int row)
{
    Graphs& g = graphs();
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const auto series = threeSeries();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const CustomGraphStatsBuckets::Reader reader(g.manager);
        const auto period = CustomGraphStatsBuckets::anchoredPeriod(row, Clock::current().nowAsDate());
        const QDateTime latest = g.cache->dateOfIndex(0);
        for (const Series& s : series)
            benchmark::DoNotOptimize(drawAnchored(painter, canvas(), reader, type, period, latest, s));
    }
}

void BM_Type10YearGraph(benchmark::State& state) { anchored(state, 10, 3); }
void BM_Type7MonthGraph(benchmark::State& state) { anchored(state, 7, 2); }

void BM_Type1FiftySixDayGraph(benchmark::State& state)
{
    Graphs& g = graphs();
    auto& store = bench::tenYears::folder().store;
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const auto series = threeSeries();
    // Only December's minutes are in the folder's data files: every position
    // pays for its validity look-up and counts as stored.
    auto validity = [&store](int64_t index) {
        benchmark::DoNotOptimize(store.isEntryValid(index));
        return 4;
    };
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const CustomGraphStatsBuckets::Reader reader(g.manager);
        for (const Series& s : series)
            benchmark::DoNotOptimize(drawRolling(painter, canvas(), reader, validity, 1, 9, 0, s));
    }
}

BENCHMARK(BM_Type10YearGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type7MonthGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type1FiftySixDayGraph)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
