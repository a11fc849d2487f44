// The climate reports on ten years of one-minute samples (January 2026 to
// December 2035, the statistics cache loaded, the clock at the last minute):
// one monthly report, one annual report, the rewrite after a sample (this
// month's file, and this year's at a change of hour) and Save All (120
// monthly and 10 annual files). Everything runs on the calling thread.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>

#include "app/SettingsRegistry.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "stats/NOAAManager.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "stats/StatsReportText.h"
#include "support/FakeStatsHost.h"

#include <cmath>

namespace {

using namespace bench::tenYears;

struct Loaded
{
    Loaded()
    {
        SettingsRegistry::registerFactoryDefaults();
        cache = std::make_shared<StatsManagerThread>();
        cache->init(0, folder().environment());
        snow.initRulesArray();
        StatsManagerContext c;
        c.store = &folder().store;
        host.cacheOf = &cache;
        c.host = &host;
        c.snow = &snow;
        stats.init(c);
        // The dominant directions read the hour records, as the controller wires them.
        folder().store.setHost(nullptr, &hourWinds);
        NOAAContext n;
        n.store = &folder().store;
        n.stats = &stats;
        n.host = &noaaHost;
        noaa.initialise(n);
        // The monthly norms are worked out once, before the first annual report.
        StatsReportText warm = StatsReportText::plain();
        noaa.getStatsString(warm, 2, now());
    }
    static QDateTime now() { return QDateTime::fromSecsSinceEpoch(qint64(Clock::current().now())); }
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    struct ReadyHost final : NOAAHost
    {
        bool ready() const override { return true; }
    } noaaHost;
    SnowEditList snow;
    StatsManager stats;
    struct HourWinds final : StoreValueSource
    {
        explicit HourWinds(Loaded& l) : l(l) {}
        bool hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection) override
        {
            DailyStatsRecord r;
            if (!l.cache->getHourlyStatsAtIndex(index, &r) || !r.hasData())
                return false;
            l.stats.getHourlyStatsAtIndexConverted(index, &r);
            maxWindspeed = r.items[StatsItem::kWindspeed].max;
            averageDirection = r.items[StatsItem::kWindDirection].average;
            return true;
        }
        Loaded& l;
    } hourWinds{*this};
    NOAAManager noaa;
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

} // namespace

// One monthly report (31 days) as plain text.
static void BM_NOAAMonthlyReport(benchmark::State& state)
{
    NOAAManager& m = loaded().noaa;
    qsizetype size = 0;
    for (auto _ : state) {
        StatsReportText t = StatsReportText::plain();
        m.getStatsString(t, 1, Loaded::now());
        size = t.plainText().size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_NOAAMonthlyReport)->Unit(benchmark::kMillisecond);

// One annual report (12 months, three parts) as plain text.
static void BM_NOAAAnnualReport(benchmark::State& state)
{
    NOAAManager& m = loaded().noaa;
    qsizetype size = 0;
    for (auto _ : state) {
        StatsReportText t = StatsReportText::plain();
        m.getStatsString(t, 2, Loaded::now());
        size = t.plainText().size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_NOAAAnnualReport)->Unit(benchmark::kMillisecond);

// After a sample: this month's file; range(0) 1 also this year's (a change of hour).
static void BM_NOAARewriteAfterSample(benchmark::State& state)
{
    NOAAManager& m = loaded().noaa;
    for (auto _ : state) {
        m.saveMonthlyAsTextFile();
        if (state.range(0))
            m.saveAnnualAsTextFile();
    }
    state.SetLabel(state.range(0) ? "month and year" : "month");
}
BENCHMARK(BM_NOAARewriteAfterSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every month and year of the store: 120 monthly and 10 annual files.
static void BM_NOAASaveAll(benchmark::State& state)
{
    NOAAManager& m = loaded().noaa;
    for (auto _ : state)
        m.saveAll();
    int files = 0;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        files += int(QDir(NOAAManager::reportsFolder() + QLatin1Char('/') + QString::number(y))
                         .entryList({QStringLiteral("*.txt")}, QDir::Files)
                         .size());
    state.counters["files"] = files;
}
BENCHMARK(BM_NOAASaveAll)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    folder();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
