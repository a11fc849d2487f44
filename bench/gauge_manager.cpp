// The custom gauges' file and windows, and the desktop floater: saving the
// gauges file of 16 gauges, opening 16 gauge windows at start (with the
// longest time the run loop waited between two windows), and one paint of
// the floater. Runs on Qt's offscreen platform in a temporary home.
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeDefinition.h"
#include "gauges/CustomGaugeManager.h"
#include "gauges/CustomGaugeSources.h"
#include "gauges/CustomGaugeWindow.h"
#include "gauges/floaterView.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"

#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

namespace D = CustomGaugeDefinition;

namespace {

// Times every event the application delivers (outermost delivery only).
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Events sent from inside a handler come back through here, so the depth count tells the
    // outermost delivery from nested ones. The outermost one's time includes whatever it delivered
    // on the way, so a nested event is not counted again as an event of its own.
    bool notify(QObject* receiver, QEvent* event) override
    {
        // The old depth is tested: the outermost delivery sees 0 and goes on to the timer, a
        // nested one sees 1 or more. Either path must take its own increment back, or later events
        // would all look nested and go untimed.
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > longestEventMs) {
            longestEventMs = ms;
            longestEvent = QStringLiteral("%1 to %2").arg(int(event->type())).arg(
                QString::fromLatin1(receiver->metaObject()->className()));
        }
        return handled;
    }
    // Open16Gauges sets this back to 0 before each round; the text below needs no clearing, as the
    // next event that takes any time overwrites it.
    double longestEventMs = 0;
    QString longestEvent;  // its event type and receiver's class

private:
    int m_depth = 0;
};

// A definition as a gauge's window leaves it: every key written.
QVariantMap fullDefinition(int n)
{
    // Several values vary with n, so the gauges differ: gauge 16 gets origin (320, 160), base type
    // 16 % 7 = 2, glass type 16 % 3 = 1 and an open disclosure.
    QVariantMap d{{D::kName, QStringLiteral("Gauge %1").arg(n)},
                  {D::kUniqueId, qint64(1'700'000'000 + n)},
                  {D::kWebTag, QStringLiteral("CUSTOMGAUGE$%1$").arg(n)},
                  {D::kWindowOpen, true},
                  {D::kDisclosureOpen, n % 2 == 0},
                  {D::kTransparent, false},
                  {D::kOrigX, 20.0 * n},
                  {D::kOrigY, 10.0 * n},
                  {D::kWidth, 300.0},
                  {D::kHeight, 300.0},
                  {D::kWebSize, qint64(300)},
                  {D::kTitleFont, QVariantMap{{D::kFontName, QStringLiteral("Sans")}, {D::kFontSize, 16.0}}},
                  {D::kMainChannel, qint64(0)},
                  {D::kNeedle1Style, qint64(1)},
                  {D::kBaseType, qint64(n % 7)},
                  {D::kGlassType, qint64(n % 3)},
                  {D::kGlassOpacity, 0.3},
                  {D::kMinMaxEnabled, qint64(0)},
                  {D::kMinMaxMax, 40.0},
                  {D::kMinMaxMin, -10.0}};
    for (int p = 1; p <= 3; ++p) {
        d.insert(D::auxPtrKey(p), qint64(p));
        d.insert(D::auxBugKey(p), qint64(p % 2));
    }
    // Opacity and width are written for pointers 0 to 3, the auxiliary keys above for 1 to 3;
    // pointer 0 is the wide one, 4.0 against 1.0.
    for (int p = 0; p < 4; ++p) {
        d.insert(D::ptrOpacityKey(p), 0.7);
        d.insert(D::ptrWidthKey(p), p == 0 ? 4.0 : 1.0);
    }
    // Seven items with three components each add 21 keys, named by the item's stem with the
    // component's name appended.
    for (int item = 0; item <= 6; ++item)
        for (const char* c : {"Red", "Green", "Blue"})
            d.insert(D::colourStem(item) + QLatin1String(c), 0.8);
    return d;
}

QVariantList sixteen()
{
    QVariantList list;
    for (int n = 1; n <= 16; ++n)
        list.append(fullDefinition(n));
    return list;
}

// Fixed readings keep the rounds comparable: channel 0 is type 1 at 21.4, inside the range of -10
// to 40, and channel 1 is type 4 at 1012. These types must agree with those BenchChannels gives
// below.
class BenchSources final : public CustomGaugeSources
{
public:
    std::optional<double> channelValue(int ch) const override { return ch == 0 ? 21.4 : 1012.0; }
    int channelType(int ch) const override { return ch < 0 ? -1 : ch == 0 ? 1 : 4; }
    void displayRange(int, double* min, double* max) const override
    {
        *min = -10;
        *max = 40;
    }
};

// The two lookups mirror each other: type 1 gives channel 0 and type 4 gives channel 1, and back.
// Other types and channels give -1.
class BenchChannels final : public CustomGaugeChannels
{
public:
    qint64 numberOfChannels() const override { return 2; }
    qint64 firstChannelOfType(int type) const override { return type == 1 ? 0 : type == 4 ? 1 : -1; }
    QString channelName(qint64 ch) const override
    {
        return ch == 0 ? QStringLiteral("Outside Temp") : QStringLiteral("Pressure");
    }
    int channelType(qint64 ch) const override { return ch == 0 ? 1 : ch == 1 ? 4 : -1; }
    bool isOfType(int a, int b) const override { return a == b; }
};

// Times the stretches between the run loop's turns.
class DrainTimer final : public CustomGaugeManagerHost
{
public:
    // Both referenced objects belong to the caller and must outlive this one. In Open16Gauges the
    // maximum carries over from round to round, while the timer is new in each.
    DrainTimer(double& longest, QElapsedTimer& sinceDrain) : longest(longest), sinceDrain(sinceDrain) {}
    // The stretch is read before the events are handled and the timer restarted after, so the time
    // spent on the events themselves stays out of the figure. The timer must already be running at
    // the first call.
    void drainRunLoop() override
    {
        longest = std::max(longest, sinceDrain.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        sinceDrain.restart();
    }

private:
    double& longest;
    QElapsedTimer& sinceDrain;
};

void SaveGaugesFile16(benchmark::State& state)
{
    // Folder, file and manager are set up ahead of the loop, and the manager gets an empty
    // argument in place of a window factory, so the loop times the saving alone.
    QDir().mkpath(QFileInfo(CustomGaugeManager::filePath()).path());
    PropertyList::writeFile(CustomGaugeManager::filePath(), sixteen());
    CustomGaugeManagerHost host;
    CustomGaugeManager manager(host, {});
    manager.initWithController();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.saveGaugesArray());
}
BENCHMARK(SaveGaugesFile16)->Unit(benchmark::kMillisecond);

// Opening 16 gauges at start, until every window has drawn. "longest_make_ms"
// is the longest stretch without the run loop getting its turn (one window's
// making), "longest_event_ms" the longest single event (a first paint).
void Open16Gauges(benchmark::State& state)
{
    double longest = 0;
    double longestEvent = 0;
    QString longestKind;
    // The cast checks nothing; it holds because main makes a TimingApplication as the application
    // object.
    auto* app = static_cast<TimingApplication*>(QCoreApplication::instance());
    const BenchSources sources;
    const BenchChannels channels;
    for (auto _ : state) {
        state.PauseTiming();
        // Written anew each round, so that every round starts from the same sixteen definitions
        // whatever the last manager left in the file.
        PropertyList::writeFile(CustomGaugeManager::filePath(), sixteen());
        QElapsedTimer sinceDrain;
        DrainTimer host(longest, sinceDrain);
        auto manager = std::make_unique<CustomGaugeManager>(host, CustomGaugeWindow::factory(sources, channels));
        // Drops what the previous round's teardown recorded, which went through the same
        // application object.
        app->longestEventMs = 0;
        state.ResumeTiming();
        sinceDrain.start();
        manager->initWithController();
        // Delivers what is still pending after the last window is made, so that those first paints
        // fall inside the timed part.
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Read before the manager is destroyed, so that events from closing the windows cannot
        // become the longest one.
        if (app->longestEventMs > longestEvent) {
            longestEvent = app->longestEventMs;
            longestKind = app->longestEvent;
        }
        manager.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_make_ms"] = longest;
    state.counters["longest_event_ms"] = longestEvent;
    state.SetLabel(("longest event: type " + longestKind).toStdString());
}
BENCHMARK(Open16Gauges)->Unit(benchmark::kMillisecond)->Iterations(5);

void FloaterPaint(benchmark::State& state)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("floaterLocation"));
    Defaults::sharedInstance().setObject(QStringLiteral("My Station"), QStringLiteral("Location1"));
    floaterView view;
    class Readings final : public FloaterSource
    {
    public:
        QString conditions() const override { return QStringLiteral("Light rain"); }
        double rainRate() const override { return 0.4; }
        std::optional<double> temperature() const override { return 0.5; }  // tinted: the dearest paint
        double hourDelta() const override { return 0.3; }
        QString temperatureUnits() const override { return QStringLiteral("°C"); }
    } s;
    view.setController(&s);
    QImage target(floaterView::kWidth, floaterView::kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without the clearing, translucent parts would build up over the last round's picture.
        // The fill is part of the measured time, as are the painter's start and end.
        target.fill(Qt::transparent);
        QPainter p(&target);
        view.paintFloater(p);
    }
}
BENCHMARK(FloaterPaint)->Unit(benchmark::kMicrosecond);

} // namespace

// The home comes first, so that it exists before the application starts and is removed after the
// application has gone.
int main(int argc, char** argv)
{
    bench::Home home;
    TimingApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
