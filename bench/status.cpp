// The status window:
// - BM_StatusOpen: making the window, one refresh, showing it until it has
//   painted (the first showing from the Window menu).
// - BM_StatusRefresh: one refresh with every line changing, as each second
//   while the uploads run.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include "prefs/Status.h"

namespace {

bench::Home& home()
{
    static bench::Home h;
    return h;
}

// A source whose answers move at every call.
StatusSource busySource()
{
    static quint64 tick = 0;
    StatusSource s;
    s.ftpThreadStatus = [](int thread) { return int((tick + quint64(thread)) % 10); };
    s.ftpQueueSize = [](int) { return qint64(tick % 120); };
    s.ftpBytesSent = [](int thread) { return 1000000 * tick + quint64(thread); };
    s.wundergroundState = [] { return qint64(tick % 2 ? 200 : 210); };
    s.wundergroundSentPackets = [] { return ++tick; };
    s.wundergroundBadPackets = [] { return tick - 1; };
    s.CWOPState = [] { return qint64(255); };
    s.CWOPSentPackets = [] { return tick; };
    s.CWOPBadPackets = [] { return tick; };
    s.customWebLastRunDate = [] { return QDateTime::currentDateTime(); };
    s.uptimeStringWithSeconds = [] { return QStringLiteral("1 days 2 hours 3 minutes %1 seconds").arg(tick % 60); };
    s.secondsSinceStart = [] { return 1000.0; };
    s.comms = [] { return StatusSource::Comms{10000 + tick, 7, tick % 50, true}; };
    s.getNumberOFRCPAccesses = [] { return tick % 3; };
    s.webCamStatus = [] { return 2; };
    s.webCamFrameCount = [] { return qint64(tick); };
    s.versionNumber = 3.3;
    s.buildNumber = 255;
    return s;
}

} // namespace

static void BM_StatusOpen(benchmark::State& state)
{
    home();
    for (auto _ : state) {
        Status window{busySource()};
        window.runStatus();
        window.showWindow();
        QApplication::processEvents();
        window.repaint();
        benchmark::DoNotOptimize(window.isVisible());
    }
}
BENCHMARK(BM_StatusOpen)->Unit(benchmark::kMillisecond);

static void BM_StatusRefresh(benchmark::State& state)
{
    home();
    Status window{busySource()};
    window.showWindow();
    QApplication::processEvents();
    for (auto _ : state)
        window.runStatus();
}
BENCHMARK(BM_StatusRefresh)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    home();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
