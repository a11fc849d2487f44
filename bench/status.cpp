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
    // Built on the first call and kept until the process exits, so later calls only return the
    // same object.
    static bench::Home h;
    return h;
}

// A source whose answers move at every call.
class BusySource final : public StatusSource
{
public:
    // Neighbouring threads differ by one and wrap at 10: at tick 12, thread 0 answers 2 and thread
    // 1 answers 3.
    int ftpThreadStatus(int thread) const override { return int((tick + quint64(thread)) % 10); }
    qint64 ftpQueueSize(int) const override { return qint64(tick % 120); }
    quint64 ftpBytesSent(int thread) const override { return 1000000 * tick + quint64(thread); }
    qint64 wundergroundState() const override { return tick % 2 ? 200 : 210; }
    // The one place where tick advances; the other tick-based answers hold still until this is
    // called again, so what a refresh reads depends on whether it asks before or after this.
    quint64 wundergroundSentPackets() const override { return ++tick; }
    quint64 wundergroundBadPackets() const override { return tick - 1; }
    qint64 CWOPState() const override { return 255; }
    quint64 CWOPSentPackets() const override { return tick; }
    quint64 CWOPBadPackets() const override { return tick; }
    QDateTime customWebLastRunDate() const override { return QDateTime::currentDateTime(); }
    QString uptimeStringWithSeconds() const override
    {
        return QStringLiteral("1 days 2 hours 3 minutes %1 seconds").arg(tick % 60);
    }
    double secondsSinceStart() const override { return 1000.0; }
    Comms comms() const override { return Comms{10000 + tick, 7, tick % 50, true}; }
    quint64 getNumberOFRCPAccesses() const override { return tick % 3; }
    int webCamStatus() const override { return 2; }
    qint64 webCamFrameCount() const override { return qint64(tick); }
    double versionNumber() const override { return 3.3; }
    qint64 buildNumber() const override { return 255; }

private:
    // Static, so the const overrides can change it and a new source carries on from the last one's
    // values instead of starting again at 0.
    static inline quint64 tick = 0;
};

} // namespace

static void BM_StatusOpen(benchmark::State& state)
{
    home();
    for (auto _ : state) {
        // Declared before the window, so it is destroyed after it; both are made and torn down
        // inside the timed loop.
        BusySource source;
        Status window{source};
        window.runStatus();
        window.showWindow();
        QApplication::processEvents();
        // Unlike update(), repaint() paints before it returns, which keeps the painting inside the
        // measured time.
        window.repaint();
        benchmark::DoNotOptimize(window.isVisible());
    }
}
BENCHMARK(BM_StatusOpen)->Unit(benchmark::kMillisecond);

static void BM_StatusRefresh(benchmark::State& state)
{
    home();
    BusySource source;
    Status window{source};
    window.showWindow();
    // Handles the events of the first showing here, outside the timing; the loop runs no event
    // processing, so paints left in the queue are not counted.
    QApplication::processEvents();
    for (auto _ : state)
        window.runStatus();
}
BENCHMARK(BM_StatusRefresh)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Made before the application and, being static, destroyed after it.
    home();
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, leaving the rest for
    // the benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
