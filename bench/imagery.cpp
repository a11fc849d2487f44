// The imagery archive: building the date index of a channel folder of 100,000
// pictures, and one tick of the viewer's animation at the fastest speed
// (0.02 s) over three hours of full-size pictures, in that archive.
#include "BenchSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "imagery/ImageryArchiveName.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImageViewer.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPictures = 100000;

struct Archive
{
    Archive()
    {
        folder = home.dir.path() + QStringLiteral("/archive");
        QDir().mkpath(folder + QStringLiteral("/Imagery/Channel1"));
        // Every 15 minutes back from now: empty files, but the newest three
        // hours carry real pictures for the animation.
        const QDateTime now = QDateTime::currentDateTime();
        QImage picture(1808, 1808, QImage::Format_RGB32);
        for (int i = 0; i < kPictures; ++i) {
            const QDateTime t = now.addSecs(-900LL * i);
            QFile f(folder + QStringLiteral("/Imagery/Channel1/") + ImageryArchiveName::fileNameFor(t));
            f.open(QIODevice::WriteOnly);
            if (i <= 12) {
                picture.fill(QColor(10 * i, 80, 160));
                QPainter(&picture).drawEllipse(100 * i, 600, 500, 300);
                picture.save(&f, "JPEG", 85);
            }
        }
    }
    bench::Home home;
    QString folder;
};

Archive& archive()
{
    static Archive a;
    return a;
}

void BM_IndexArchive(benchmark::State& state)
{
    Archive& a = archive();
    size_t count = 0;
    for (auto _ : state) {
        ImageryDataManager manager(0, a.folder);
        manager.initLocation();
        count = manager.index().size();
    }
    state.counters["pictures"] = double(count);
}
BENCHMARK(BM_IndexArchive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AnimationTick(benchmark::State& state)
{
    Archive& a = archive();
    ImageryDataManager manager(0, a.folder);
    manager.initLocation();
    Defaults::sharedInstance().setInteger(0, QStringLiteral("imageryLocation"));
    Defaults::sharedInstance().setInteger(1, QStringLiteral("animationlength"));
    Defaults::sharedInstance().setDouble(5.0, QStringLiteral("animationspeed"));
    struct Host final : ImageViewerHost
    {
        explicit Host(ImageryDataManager& m) : manager(m) {}
        ImageryDataManager* getImageryDataManager(int location) override { return location == 0 ? &manager : nullptr; }
        std::optional<QString> getDateAtIndexAsString(qint64 index) override { return QString::number(index); }
        ImageryDataManager& manager;
    } host(manager);
    SkyloomImageViewer viewer(host);
    viewer.resize(900, 900);
    viewer.show();
    QCoreApplication::processEvents();
    viewer.startAnimationOnWindowOpen();
    // One pass first: every picture decoded once, as after the first loop.
    for (int i = 0; i < 16; ++i)
        viewer.animationUpdate();
    int bars = 0;
    for (auto _ : state) {
        viewer.animationUpdate();
        viewer.repaint();  // the picture drawn on the window, as the screen shows it
        bars += viewer.showingColourBars() ? 1 : 0;
    }
    state.counters["period_s"] = viewer.animation().period();
    state.counters["colour_bar_ticks"] = bars;
    state.counters["picture_px"] = viewer.shownImage().width();
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    archive();  // the home folder before the application starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
