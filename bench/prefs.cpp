// The preferences window and the settings it writes:
// - BM_GroupWrite: one edit of the window writes its whole group with one
//   save of the settings file (n keys into a file that already holds every
//   factory key as a user value). BM_KeyByKeyWrite is the same group written
//   one save per key, for comparison.
// - BM_OpenWindow: making the window, filling it from the settings and
//   showing it until it has painted.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "prefs/MyPrefsController.h"

namespace {

bench::Home& home()
{
    static bench::Home h;
    return h;
}

// A settings file as a long-used program has it: every factory key set.
void fullSettings()
{
    home();
    static bool done = false;
    if (done)
        return;
    done = true;
    Defaults& d = Defaults::sharedInstance();
    d.reload();
    const QVariantMap factory = SettingsRegistry::buildFactoryTable();
    d.registerDefaults(factory);
    d.setObjects(factory);
}

QVariantMap group(int keys)
{
    QVariantMap g;
    for (int i = 0; i < keys; ++i)
        g.insert(QStringLiteral("benchKey%1").arg(i), qint64(i));
    return g;
}

} // namespace

static void BM_GroupWrite(benchmark::State& state)
{
    fullSettings();
    const QVariantMap values = group(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Defaults::sharedInstance().setObjects(values));
    state.counters["file_keys"] = double(Defaults::sharedInstance().userValues().size());
}
BENCHMARK(BM_GroupWrite)->Arg(9)->Arg(60)->Unit(benchmark::kMillisecond);

static void BM_KeyByKeyWrite(benchmark::State& state)
{
    fullSettings();
    const QVariantMap values = group(int(state.range(0)));
    Defaults& d = Defaults::sharedInstance();
    for (auto _ : state)
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            d.setObject(*it, it.key());
}
BENCHMARK(BM_KeyByKeyWrite)->Arg(60)->Unit(benchmark::kMillisecond);

static void BM_OpenWindow(benchmark::State& state)
{
    fullSettings();
    for (auto _ : state) {
        PrefsHost none;
        MyPrefsController window{none};
        window.showWindow();
        QApplication::processEvents();
        window.repaint();
        benchmark::DoNotOptimize(window.isVisible());
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
