// The statistics window on ten years of one-minute samples (January 2026 to
// December 2035, at the last minute):
// - BM_SwitchDisplayType: what the main thread does when the display type
//   changes: the request to the worker, then showing the worker's RTF answer
//   (read, put into the text view, laid out). The report itself is built on
//   the worker; its time is BM_WorkerBuildsReport.
// - BM_NightlyPdfPair: the daily and the monthly report PDFs as written at
//   night (report, rendering, atomic write).
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/Clock.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "stats/StatsReportWorker.h"
#include "stats/StatsWindow.h"

namespace {

using namespace bench::tenYears;

} // namespace

static void BM_SwitchDisplayType(benchmark::State& state)
{
    const int type = int(state.range(0));
    const QByteArray rtf = StatsReportWorker::reportAsRtf(loadedStats().manager, type);
    struct TakesEveryRequest final : StatsWindowHost
    {
        bool requestStatsString(int) override { return true; }
    } host;
    StatsWindow window(host);
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.changeType(type);
        window.displayStatsString(rtf);
        benchmark::DoNotOptimize(window.textView()->document()->size());
    }
    state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(BM_SwitchDisplayType)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

static void BM_WorkerBuildsReport(benchmark::State& state)
{
    const int type = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsReportWorker::reportAsRtf(loadedStats().manager, type));
}
BENCHMARK(BM_WorkerBuildsReport)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

static void BM_NightlyPdfPair(benchmark::State& state)
{
    StatsManager& m = loadedStats().manager;
    for (auto _ : state) {
        const QString daily = m.saveDailyRecordAsPDF();
        const QString monthly = m.saveMonthlyRecordAsPDF();
        if (daily.isEmpty() || monthly.isEmpty())
            state.SkipWithError("a PDF was not written");
    }
}
BENCHMARK(BM_NightlyPdfPair)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    folder();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
