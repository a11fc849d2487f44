// The statistics reports on a generated data folder of 10 years of one-minute
// samples (January 2026 to December 2035) with a loaded statistics cache, at
// the last minute of the ten years: the daily report (24 hours) and the full
// monthly report (31 days), each as plain text for web tags and as rich text
// for the window; the two monthly parts and the recent report for comparison.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "stats/StatsReportText.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"

#include <cmath>
#include <functional>

namespace {

using namespace bench::tenYears;

using Build = std::function<void(StatsManager&, StatsReportText&)>;

// range(0): 0 plain text (web tags), 1 rich text (the window), 2 rich text
// laid out as for showing it.
void runReport(benchmark::State& state, const Build& build)
{
    StatsManager& m = loadedStats().manager;
    const bool rich = state.range(0) >= 1;
    const bool layout = state.range(0) == 2;
    qsizetype size = 0;
    for (auto _ : state) {
        if (rich) {
            QTextDocument doc;
            {
                StatsReportText out(&doc);
                build(m, out);
            }
            if (layout)
                benchmark::DoNotOptimize(doc.size());
            size = doc.characterCount();
        } else {
            StatsReportText out = StatsReportText::plain();
            build(m, out);
            size = out.plainText().size();
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetLabel(layout ? "rich, laid out" : rich ? "rich" : "plain");
    state.counters["chars"] = double(size);
}

} // namespace

static void BM_DailyReport(benchmark::State& state)
{
    runReport(state, [](StatsManager& m, StatsReportText& t) { m.doDayString3(t); });
}
BENCHMARK(BM_DailyReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_FullMonthlyReport(benchmark::State& state)
{
    runReport(state, [](StatsManager& m, StatsReportText& t) { m.doMonthString3(t); });
}
BENCHMARK(BM_FullMonthlyReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_MonthlyReportBothParts(benchmark::State& state)
{
    runReport(state, [](StatsManager& m, StatsReportText& t) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(Clock::current().now()));
        m.doMonthString1(t, now);
        m.doMonthString2(t, now);
    });
}
BENCHMARK(BM_MonthlyReportBothParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_RecentReport(benchmark::State& state)
{
    runReport(state, [](StatsManager& m, StatsReportText& t) { m.doStatsString(0, t); });
}
BENCHMARK(BM_RecentReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The data folder (and its temporary home) is made before the application.
    folder();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
