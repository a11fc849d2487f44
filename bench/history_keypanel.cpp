// The key panel's refresh after a sample: reading every row for the newest
// minute (values, changes, the day's statistics) and drawing the key into a
// picture of the control panel's size; and the same for a minute in history.
// Two months of one-minute data with their hourly statistics.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/SettingsRegistry.h"
#include "history/KeyView.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "weather/Units.h"
#include "support/FakeStatsHost.h"

namespace {

constexpr int kYear = 2026;

struct Panel
{
    Panel()
    {
        clock.set(LocalTime::join(kYear, 3, 15, 14, 0, 30));
        Clock::setCurrent(&clock);
        SettingsRegistry::registerFactoryDefaults();
        Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
        Units::set_units();
        {
            SkyloomDataManager writer;
            for (int month : {2, 3}) {
                writer.initialiseMonth(
                    QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kYear, month, 1, 0, 1))), false);
                *writer.monthData1Dict() = bench::fullMonth(kYear, month);
                writer.create_pv2_file_from_dict(writer.getNewPathForYear(kYear, month, true));
            }
        }
        store.init(0);
        cache = std::make_shared<StatsManagerThread>();
        StatsEnvironment env;
        env.store = &store;
        cache->init(0, env);
        StatsManagerContext c;
        c.store = &store;
        host.cacheOf = &cache;
        c.host = &host;
        manager.init(c);

        KeyView::register_controller(&source);
        view.setHistText(QStringLiteral("Today"));
    }

    bench::Home home;
    FakeClock clock;
    SkyloomDataManager store;
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    StatsManager manager;
    int64_t cursor = 0;
    KeyView view;

    // The panel's store and statistics as the key reads them.
    class Source final : public KeyViewSource
    {
    public:
        explicit Source(Panel& p) : p(p) {}
        SkyloomDataManager* store() const override { return &p.store; }
        int64_t scrollIndex() const override { return p.cursor; }
        // As the program asks: the day's record, then the day up to the index.
        bool dailyStats(int64_t index, DailyStatsRecord* stats) const override
        {
            return p.manager.getDailyStatsAtIndexConverted(index, stats)
                   && p.manager.getDailyStatsUpToIndexConverted(index, stats);
        }
        double precipitationDaily() const override { return p.store.getDailyRainConverted().value_or(0.0); }
        double precipitationDelta1() const override
        {
            return std::max(0.0, p.store.getDailyRainConverted().value_or(0.0) - p.store.getDailyRain1HourAgoConverted().value_or(0.0));
        }
        QString currentConditions(int) const override { return QStringLiteral("Partly cloudy"); }
        QString shortForecast() const override { return QStringLiteral("Mostly clear"); }
        bool channelExists(int) const override { return true; }

    private:
        Panel& p;
    } source{*this};
};

Panel& thePanel()
{
    static Panel panel;
    return panel;
}

void refresh(benchmark::State& state, int64_t cursor)
{
    Panel& panel = thePanel();
    panel.cursor = cursor;
    const std::vector<KeyView::Row> rows = panel.view.rows();
    if (rows.size() < 2 || rows[1].high == QLatin1String("N/A")) {
        state.SkipWithError("the key found no statistics in the generated data");
        return;
    }
    QImage picture(SkyloomControlPanel::kKeyWidth, SkyloomControlPanel::kKeyHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        picture.fill(Qt::white);
        QPainter p(&picture);
        panel.view.paintKey(p, QRectF(picture.rect()));
    }
}

// The newest minute: what the redraw after each sample draws.
void BM_KeyPanelRefreshAfterSample(benchmark::State& state) { refresh(state, 0); }
BENCHMARK(BM_KeyPanelRefreshAfterSample)->Unit(benchmark::kMicrosecond);

// Three weeks back: the historical rows.
void BM_KeyPanelRefreshInHistory(benchmark::State& state) { refresh(state, 21 * 1440 + 77); }
BENCHMARK(BM_KeyPanelRefreshInHistory)->Unit(benchmark::kMicrosecond);

// The day so far at 14:00 (its averages from the store's 841 minutes), the
// part of the refresh that reads the day's statistics, and the store's hour
// so far alone for comparison.
void BM_KeyPanelDaySoFar(benchmark::State& state)
{
    Panel& panel = thePanel();
    DailyStatsRecord r;
    for (auto _ : state)
        benchmark::DoNotOptimize(panel.manager.getDailyStatsUpToIndexConverted(0, &r));
}
BENCHMARK(BM_KeyPanelDaySoFar)->Unit(benchmark::kMicrosecond);

// The store's items of the hour so far and of the day so far.
using SoFar = bool (SkyloomDataManager::*)(int64_t, HourlyStatsItem (&)[HourlyStatsFile::kItems]);
void storeSoFar(benchmark::State& state, SoFar which)
{
    Panel& panel = thePanel();
    HourlyStatsItem items[HourlyStatsFile::kItems];
    for (auto _ : state)
        benchmark::DoNotOptimize((panel.store.*which)(0, items));
}
BENCHMARK_CAPTURE(storeSoFar, StoreHourSoFar, &SkyloomDataManager::hourSoFar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(storeSoFar, StoreDaySoFar, &SkyloomDataManager::daySoFar)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
