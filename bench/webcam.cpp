// The webcam's picture making on the main thread: the six sized pictures of
// one save from a 1600 x 1200 frame (fonts warmed when the webcam is made),
// and one overlay draw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "BenchSupport.h"
#include "platform/Defaults.h"
#include "platform/Timers.h"
#include "webcam/CameraSource.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamOverlay.h"

namespace {

class BenchCamera : public CameraSource
{
public:
    // The handler is kept in a public field so that the benchmark can call it directly, delivering
    // a frame at a moment it chooses and on its own thread.
    void setFrameHandler(FrameHandler h) override { handler = std::move(h); }
    void start() override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    FrameHandler handler;
    bool active = false;
};

// A timer that drops its callback and never fires. The controller's work then happens when the
// benchmark calls it, not at a time of the timer's choosing.
class IdleTimer : public TimeBaseTimer
{
public:
    void start(double, bool, std::function<void()>) override {}
    void stop() override {}
    bool isActive() const override { return false; }
    double interval() const override { return 0; }
    bool repeats() const override { return false; }
};

QImage skyFrame(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(60, 90, 50));
    p.fillRect(frame.rect(), sky);
    // Some detail for the encoder: a field of small shapes.
    for (int y = 0; y < h; y += 37)
        for (int x = (y / 37) % 2 * 18; x < w; x += 41)
            p.fillRect(QRect(x, y, 9, 5), QColor((x * 7) % 255, (y * 3) % 255, (x + y) % 255));
    return frame;
}

OverlayWeather weather()
{
    OverlayWeather w;
    // The readings are given by position, so a change of order in the type needs the same change
    // here.
    w.values = {18.4, 11.2, 64, 1016.25, 9.5, 21, 250, 0, 1.4, 520};
    w.hasSolar = true;
    return w;
}

void BM_SaveSixPictures1600x1200(benchmark::State& state)
{
    // The factory is installed before the controller is made, so that timers created from then on
    // are idle ones.
    Timers::setFactory([] { return std::make_unique<IdleTimer>(); });
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QDir::homePath(), QStringLiteral("webPath"));
    d.setObject(QStringLiteral("1"), QStringLiteral("WebCamGlobalEnabled"));
    d.setObject(0, QStringLiteral("webCamSource"));
    d.setObject(QStringLiteral("bench"), QStringLiteral("mySavedCamID"));
    d.setObject(6, QStringLiteral("webCamSizeMenu"));  // webcam.jpg and the movie picture at 1600 x 1200
    d.setObject(QStringLiteral("Skyloom - Roof Camera"), QStringLiteral("overlayHeaderText"));
    d.setObject(QStringLiteral("1"), QStringLiteral("WebCamOverlayWeather"));
    d.setObject(QStringLiteral("1"), QStringLiteral("WebCamOverlayTime"));
    // The host fills these three locals or reads them through references. They are declared before
    // the controller and so are destroyed after it.
    BenchCamera* camera = nullptr;
    double now = 0;
    int status = 0;
    // Every size wanted, the window hidden, a camera the loop feeds.
    struct Host final : WebcamHost
    {
        Host(int& s, BenchCamera*& c, double& n) : status(s), camera(c), now(n) {}
        int getWebCamStatus() override { return status; }
        void setWebCamStatus(int s) override { status = s; }
        std::array<bool, 4> needWebCamSizes() override { return {true, true, true, true}; }
        OverlayWeather overlayWeather(int) override { return weather(); }
        QString currentDateString() override { return QStringLiteral("16 Jun 2024 14:00"); }
        std::unique_ptr<CameraSource> openCamera(const QString&) override
        {
            auto c = std::make_unique<BenchCamera>();
            // Ownership goes to the caller through the returned pointer; the benchmark keeps a
            // plain pointer for feeding frames. That pointer is good only while the new owner
            // keeps the camera.
            camera = c.get();
            return c;
        }
        // Time stands still except where the loop advances it, so results do not depend on the
        // speed of the machine.
        double monotonic() override { return now; }
        int& status;
        BenchCamera*& camera;
        double& now;
    };
    SkyloomVideoController webcam(std::make_unique<Host>(status, camera, now));
    webcam.run(false);
    int colour = 0;
    for (auto _ : state) {
        // Making the save requests, painting the frames and handing them over are all untimed; the
        // measured part is the save itself.
        state.PauseTiming();
        webcam.saveToDiskForSimpleWeb();
        webcam.saveToDiskForCustomWeb();
        webcam.saveToDiskForMovie();
        // Twelve frames at steps of 0.1 move the host's clock on by 1.2 in each pass. The camera
        // must have been opened and given its handler before this point.
        for (int i = 0; i < 12; ++i) {
            now += 0.1;
            QImage frame = skyFrame(1600, 1200);
            // skyFrame paints the same picture for the same size, so one pixel is changed to make
            // a frame differ from the one before it.
            frame.setPixel(0, 0, qRgb(colour++ % 255, 0, 0));
            camera->handler(frame);
        }
        state.ResumeTiming();
        webcam.saveTimerExpired();  // writes the six pictures
    }
    Timers::setFactory({});
}
// Wall time is used, so waiting and work on other threads count too, not just the CPU time of this
// thread.
BENCHMARK(BM_SaveSixPictures1600x1200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayDraw(benchmark::State& state)
{
    const int width = int(state.range(0));
    // The height keeps the 4:3 shape: 640 gives 480 and 1600 gives 1200.
    QImage picture = skyFrame(width, width * 3 / 4);
    OverlaySettings s;
    s.header = QStringLiteral("Skyloom - Roof Camera");
    const OverlayWeather w = weather();
    // Warmed ahead of the loop so that loading fonts does not count as drawing.
    WebcamOverlay::warmFonts();
    // Every pass draws over the same picture, on top of the last overlay, so no copy of the image
    // is included in the time.
    for (auto _ : state)
        WebcamOverlay::drawInto(picture, s, w, QStringLiteral("16 Jun 2024 14:00"));
}
BENCHMARK(BM_OverlayDraw)->Arg(640)->Arg(1600)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Made before the application and before the defaults are reloaded, so that both start with
    // the benchmark's home folder in place.
    bench::Home home;
    QApplication app(argc, argv);
    Defaults::sharedInstance().reload();
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program with 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
