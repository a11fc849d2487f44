// The redraw after a sample of everything a user may have open: the fifteen
// built-in graph windows, the control panel's day or night background and its
// key panel, over ten years of data with the graphs at their longest (50
// days) and shortest (1 day) spans; and one web picture of a built-in graph
// (JPEG), as the web pages and remote requests ask for it.
#include "BenchSupport.h"
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/SettingsRegistry.h"
#include "history/BasicGraph.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/HistoryGraphSource.h"
#include "history/HistoryPosition.h"
#include "history/KeyView.h"
#include "history/SkyloomControlPanel.h"
#include "history/WebGraphPictures.h"
#include "platform/Defaults.h"
#include "stats/StatsManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "support/FakeStatsHost.h"

namespace {

using bench::tenYears::kLastYear;

struct Displays
{
    Displays()
    {
        bench::tenYears::Folder& data = bench::tenYears::folder();
        SettingsRegistry::registerFactoryDefaults();
        Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
        Units::set_units();
        {
            // The two months before the current one, so that 50 days back
            // every minute is held.
            SkyloomDataManager writer;
            for (int month : {10, 11}) {
                writer.initialiseMonth(
                    QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kLastYear, month, 1, 0, 1))), false);
                *writer.monthData1Dict() = bench::tenYears::generatedMonth(kLastYear, month);
                writer.create_pv2_file_from_dict(writer.getNewPathForYear(kLastYear, month, true));
            }
        }
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, data.environment());
        StatsManagerContext c;
        c.store = &data.store;
        host.cacheOf = &cache;
        c.host = &host;
        manager.init(c);

        KeyView::register_controller(&keySource);

        // The graphs read a store opened once the three months are there.
        graphStore.init(0);
        source = std::make_shared<StoreHistoryGraphSource>(&graphStore);
        windows = std::make_unique<GraphWindows>(wiring);
        for (int order = 1; order <= kGraphWindowCount; ++order)
            windows->showGraph(order);
        panel.resize(SkyloomControlPanel::kKeyWidth, SkyloomControlPanel::kKeyHeight + 90);
        panel.show();
        QApplication::processEvents();

        pictures = std::make_unique<WebGraphPictures>(wiring);
    }

    // What the hub redraws after a sample, painted before it returns.
    void redraw()
    {
        panel.myKeyView()->force_redraw(false);
        panel.updateBGImage(0);
        windows->forceRedrawAll();
        panel.repaint();
    }

    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    StatsManager manager;

    // The ten years' store and the statistics as the key reads them.
    class KeySource final : public KeyViewSource
    {
    public:
        explicit KeySource(Displays& d) : d(d) {}
        SkyloomDataManager* store() const override { return &bench::tenYears::folder().store; }
        bool dailyStats(int64_t index, DailyStatsRecord* stats) const override
        {
            return d.manager.getDailyStatsAtIndexConverted(index, stats);
        }
        double precipitationDaily() const override { return store()->getDailyRainConverted().value_or(0.0); }
        double precipitationDelta1() const override
        {
            return std::max(0.0, store()->getDailyRainConverted().value_or(0.0) - store()->getDailyRain1HourAgoConverted().value_or(0.0));
        }
        QString currentConditions(int) const override { return QStringLiteral("Partly cloudy"); }
        QString shortForecast() const override { return QStringLiteral("Mostly clear"); }
        bool channelExists(int) const override { return true; }

    private:
        Displays& d;
    } keySource{*this};
    SkyloomDataManager graphStore;

    // The graph store's minutes in every view, the windows 50 days back.
    struct Wiring final : GraphWindows::Host, WebGraphPictures::Host
    {
        explicit Wiring(Displays& d) : d(d) {}
        void configureView(BasicGraph* view, int selector) override
        {
            view->setSource(d.source);
            view->setDataType(selector);
            view->setHistoryPosition(&d.position);
        }
        std::shared_ptr<HistoryGraphSource> webSource(int) override { return d.source; }
        Displays& d;
    } wiring{*this};
    std::shared_ptr<StoreHistoryGraphSource> source;
    FixedHistoryPosition position{50, 0};
    std::unique_ptr<GraphWindows> windows;
    SkyloomControlPanel panel;
    std::unique_ptr<WebGraphPictures> pictures;
};

std::unique_ptr<Displays> g_displays;

Displays& displays()
{
    if (!g_displays) {
        g_displays = std::make_unique<Displays>();
        // The months the longest span reads are loaded once, as in a
        // running program.
        g_displays->redraw();
    }
    return *g_displays;
}

void BM_HubRedrawEverythingOpen(benchmark::State& state)
{
    Displays& d = displays();
    d.position = FixedHistoryPosition(state.range(0), 0);
    Defaults::sharedInstance().setInteger(state.range(0), QStringLiteral("Scale"));
    const HistoryGraphDrawing* drawn = nullptr;
    for (auto _ : state) {
        d.redraw();
        drawn = d.windows->view(1)->lastDrawing();
    }
    if (!drawn || drawn->displayLength() != state.range(0) * 1440 - 1)
        state.SkipWithError("the graphs did not draw the span asked for");
    state.SetLabel(std::to_string(state.range(0)) + " days");
}
BENCHMARK(BM_HubRedrawEverythingOpen)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond);

// The parts: the fifteen graphs alone, and the control panel with its key.
void BM_HubRedrawGraphsOnly(benchmark::State& state)
{
    Displays& d = displays();
    d.position = FixedHistoryPosition(state.range(0), 0);
    Defaults::sharedInstance().setInteger(state.range(0), QStringLiteral("Scale"));
    for (auto _ : state)
        d.windows->forceRedrawAll();
    state.SetLabel(std::to_string(state.range(0)) + " days");
}
BENCHMARK(BM_HubRedrawGraphsOnly)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond);

// One press of the big back button with the fifteen graphs open: the span
// moves back by its step (480 minutes at 50 days, 20 at one day) and every
// graph draws again.
void BM_ScrollStepFifteenGraphs(benchmark::State& state)
{
    Displays& d = displays();
    const int64_t days = state.range(0);
    Defaults::sharedInstance().setInteger(days, QStringLiteral("Scale"));
    const int64_t step = days == 1 ? 20 : 480;
    int64_t index = 0;
    for (auto _ : state) {
        index = (index + step) % (5 * 1440);
        d.position = FixedHistoryPosition(days, index);
        d.windows->forceRedrawAll();
    }
    state.SetLabel(std::to_string(days) + " days");
}
BENCHMARK(BM_ScrollStepFifteenGraphs)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The same step with the main thread's own CPU time: what the user waits
// for, whatever other threads and a loaded machine add to the wall time.
BENCHMARK(BM_ScrollStepFifteenGraphs)->Name("BM_ScrollStepFifteenGraphs_MainThread")->Arg(50)->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_HubRedrawControlPanelOnly(benchmark::State& state)
{
    Displays& d = displays();
    for (auto _ : state) {
        d.panel.myKeyView()->force_redraw(false);
        d.panel.updateBGImage(0);
        d.panel.repaint();
    }
}
BENCHMARK(BM_HubRedrawControlPanelOnly)->Unit(benchmark::kMillisecond);

void BM_WebGraphPicture(benchmark::State& state)
{
    Displays& d = displays();
    Defaults::sharedInstance().setInteger(state.range(0), QStringLiteral("Scale"));
    size_t bytes = 0;
    for (auto _ : state)
        bytes = size_t(d.pictures->webGraphViewDraw(kSelTemperature, 0).size());
    if (bytes == 0)
        state.SkipWithError("no picture");
    state.SetLabel(std::to_string(state.range(0)) + " days, " + std::to_string(bytes) + " bytes");
}
BENCHMARK(BM_WebGraphPicture)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_displays.reset();  // the windows go before the application
    return 0;
}
