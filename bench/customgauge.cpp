// A custom gauge's running costs: its PNG pictures, a redraw of its scale,
// one frame of a pointer animation and an update tick that finds its values
// unchanged. Runs on Qt's offscreen platform with the program's own timers
// (no event loop runs, so they never fire: the benchmarks drive the view).
#include "gauges/CustomGaugeOwner.h"
#include "gauges/CustomGaugeView.h"
#include "platform/Clock.h"
#include "store/WindRunData.h"

#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include <cstdlib>

namespace {

class BenchOwner : public CustomGaugeOwner, public CustomGaugeSources
{
public:
    std::optional<double> channelValue(int ch) const override { return ch == 0 ? 21.4 : 12.0; }
    int channelType(int ch) const override { return ch < 0 ? -1 : 1; }
    void displayRange(int, double* min, double* max) const override
    {
        *min = -10;
        *max = 40;
    }
    bool todayStatistic(int, int which, double* v) const override
    {
        *v = which == 1 ? 26 : which == 2 ? 8 : 15;
        return true;
    }
    const CustomGaugeSources& gaugeSources() const override { return *this; }
    QString name() const override { return QStringLiteral("bench"); }
    void setDailyRangeText(bool) override {}
};

struct Gauge
{
    BenchOwner owner;
    CustomGaugeView view;

    explicit Gauge(int side)
    {
        view.resize(side, side);
        view.setController(&owner);
        view.initView();
        view.setTitle(QStringLiteral("Outside"));
        view.setAuxPointer1(CustomGaugeView::kDailyHigh);
        view.setAuxPointer2(CustomGaugeView::kDailyLow);
        view.setAuxPointer3(1);
        view.doForcedUpdate();
        for (int n = 1; n <= 4; ++n)
            if (QVariantAnimation* a = view.rotation(n)) {
                a->pause();
                a->setCurrentTime(a->duration());
            }
    }
};

void PNG(benchmark::State& state)
{
    const int side = int(state.range(0));
    Gauge gauge(side);
    (void)gauge.view.getAsPNG();  // the layers are drawn once, as in a running gauge
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray png = gauge.view.getAsPNG();
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(PNG)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// A picture of a gauge whose layers were never drawn at that size.
void PNGColdLayers(benchmark::State& state)
{
    const int side = int(state.range(0));
    Gauge gauge(side);
    int bump = 0;
    for (auto _ : state) {
        // A new size each time: every layer is drawn again.
        const QByteArray png = gauge.view.getAsPNGSize(QSize(side + (++bump % 2), side));
        benchmark::DoNotOptimize(png.constData());
    }
}
BENCHMARK(PNGColdLayers)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// The scale laid out and painted into its layer.
void ScaleRedraw(benchmark::State& state)
{
    const int side = int(state.range(0));
    Gauge gauge(side);
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        // The colour setter marks the scale layer stale; the next frame draws it.
        gauge.view.setColour(Qt::black, 4);
        gauge.view.paintGauge(p, QRectF(0, 0, side, side));
    }
    state.counters["scaleDraws"] = gauge.view.scaleDrawCount();
}
BENCHMARK(ScaleRedraw)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// One frame of a turning pointer: the animation steps and the picture is
// composed from the cached layers.
void AnimationFrame(benchmark::State& state)
{
    const int side = int(state.range(0));
    Gauge gauge(side);
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&frame);
        gauge.view.paintGauge(p, QRectF(0, 0, side, side));
    }
    gauge.view.update_value(35, 26, 8, 12);
    QVariantAnimation* turn = gauge.view.rotation(1);
    turn->pause();
    int t = 0;
    for (auto _ : state) {
        t = (t + 16) % turn->duration();
        turn->setCurrentTime(t);
        QPainter p(&frame);
        gauge.view.paintGauge(p, QRectF(0, 0, side, side));
    }
}
BENCHMARK(AnimationFrame)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// A tick whose main value did not change: one read and the next timer.
void UpdateTickUnchanged(benchmark::State& state)
{
    Gauge gauge(300);
    gauge.view.doUpdate();
    int n = 0;
    for (auto _ : state) {
        gauge.view.doUpdate();
        if (++n % 1024 == 0) {
            // The event loop deletes replaced timers between ticks.
            state.PauseTiming();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(UpdateTickUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
