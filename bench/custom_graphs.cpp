// Custom graphs drawn from the sample store of a generated year (2025, every
// minute real, the clock at its last minute): a type-0 graph of three
// quantities over 56 days into 840 x 480, a type-4 graph of the current year,
// and the PNG of a web copy at 314 x 232.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/SettingsRegistry.h"
#include "customgraphs/CustomGraphOwner.h"
#include "customgraphs/CustomGraphPlotterRealTime.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphView.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

#include <memory>

namespace {

// Writes twelve generated months to disk, then opens them through a second manager that the graphs
// draw from. The constructor's order matters: clock and settings first, then the files, then the
// store that reads them.
class Year
{
public:
    Year() : clock(LocalTime::join(2025, 12, 31, 23, 59, 30))
    {
        Clock::setCurrent(&clock);
        Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
        {
            // The inner block ends the writer before the reading store is made, so the two never
            // exist side by side.
            SkyloomDataManager writer;
            for (int m = 1; m <= 12; ++m) {
                writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, m, 1, 0, 0, 1))),
                                       true);
                writer.saveDataSet();
            }
        }
        store = std::make_unique<SkyloomDataManager>();
        // The reads that follow touch indices 0 to 520000, 27 in all. A step of 20000 minutes is
        // less than half of a 28-day month (40320 minutes), so no month is stepped over.
        store->init(0);
        // The year's months in the cache.
        for (int64_t k = 0; k < 366 * 1440; k += 20000)
            store->getSampleByIndex(k);
        source = std::make_unique<CustomGraphStoreSource>(stores);
    }
    // Clock was given the address of a member, so it is withdrawn before that member is destroyed.
    ~Year() { Clock::setCurrent(nullptr); }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    // Looks up the store at the moment of the call, so this object can be built before the
    // constructor fills store.
    struct Stores final : CustomGraphStores
    {
        explicit Stores(const Year& y) : y(y) {}
        SkyloomDataManager* store() const override { return y.store.get(); }
        const Year& y;
    } stores{*this};
    // Declared last and so destroyed first, ahead of the stores object it was built on.
    std::unique_ptr<CustomGraphStoreSource> source;
};

Year& data()
{
    static Year y;
    return y;
}

// Series rows: 1 temperature, 2 dew point, 3 gust, 4 pressure.
class Owner : public CustomGraphOwner
{
public:
    Owner()
    {
        for (int run = 0; run < 3; ++run) {
            // Selectors and titles are parallel lists and must keep the same length and order:
            // three runs of five, 15 entries each. In the first run row 3 is selector 12, titled
            // Gust, and row 4 is selector 4, titled Pressure.
            selectors.insert(selectors.end(), {0, 1, 2, 12, 4});
            titles << QString() << QStringLiteral("Outside") << QStringLiteral("Dew") << QStringLiteral("Gust")
                   << QStringLiteral("Pressure");
        }
    }
    QString name() const override { return QStringLiteral("Bench"); }
    const std::vector<int64_t>& rtMenuSelectors() const override { return selectors; }
    const QStringList& rtMenuSelectorStrings() const override { return titles; }
    CustomGraphSource* graphSource() const override { return data().source.get(); }

    std::vector<int64_t> selectors;
    QStringList titles;
};

struct Graph
{
    Graph(QSizeF size, int64_t type, int64_t period, int64_t s3) : view(size)
    {
        view.setWindowController(&owner);
        view.setType(type);
        view.setPeriod(period);
        view.setSeries1(1);
        view.setSeries2(2);
        view.setSeries3(s3);
        for (int n = 1; n <= 3; ++n)
            view.setSeriesLineWidth(n, 1);
    }
    // Declared before the view, so it is destroyed after the view that was given its address.
    Owner owner;
    CustomGraphView view;
};

void draw(Graph& g, QImage& image)
{
    // The painter ends with this function, so its work on the image is finished when the caller
    // reads the bits.
    QPainter p(&image);
    g.view.draw(p);
}

void BM_RealTime56DaysThreeQuantities(benchmark::State& state)
{
    Graph g(QSizeF(840, 480), 0, 9, 3);
    QImage image(840, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        draw(g, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Asked after the loop, the plotter reports on the last drawing. If it is of another class the
    // cast gives null and the counters show 0.
    auto* plotter = dynamic_cast<CustomGraphPlotterRealTime*>(g.view.getGraphPlotter());
    state.counters["points"] = plotter ? double(plotter->lastPointCount()) : 0;
    state.counters["plot_width"] = plotter ? plotter->plotWidth() : 0;
}
BENCHMARK(BM_RealTime56DaysThreeQuantities)->Unit(benchmark::kMillisecond);

void BM_AnchoredYearThreeQuantities(benchmark::State& state)
{
    // The third series is row 4 here, so pressure takes the place of the gust in the 56-day graph.
    Graph g(QSizeF(840, 480), 4, 3, 4);
    QImage image(840, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        draw(g, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    auto* plotter = dynamic_cast<CustomGraphPlotterRealTimeAnchored*>(g.view.getGraphPlotter());
    state.counters["points"] = plotter ? double(plotter->lastPointCount()) : 0;
}
BENCHMARK(BM_AnchoredYearThreeQuantities)->Unit(benchmark::kMillisecond);

void BM_WebCopyPng314x232(benchmark::State& state)
{
    Graph g(QSizeF(314, 232), 0, 4, 3);
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = g.view.getAsJpeg(314, 232);
        bytes = size_t(png.size());
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WebCopyPng314x232)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings and data go to a folder of their own, never the user's.
    bench::Home home;
    QApplication app(argc, argv);
    Defaults::sharedInstance().reload();
    SettingsRegistry::registerFactoryDefaults();
    Units::set_units();

    data(); // the year is written and loaded before the first measurement
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv. Whatever is left is reported and ends
    // the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
