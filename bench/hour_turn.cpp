// The movie worker's CPU around the first turn of the hour after a start in
// the middle of a day that has frames but no day's movie yet:
//   bench_hour_turn [HOUR] [MINUTES_BEFORE] [MINUTES_AFTER]
// makes the frames a camera would have saved from midnight to MINUTES_BEFORE
// (default 10) before HOUR:00 (default 21), one every 30 s, each a little
// different (320 x 240, the program's default movie settings), starts the
// worker there with the webcam running and runs its ticks on a simulated
// clock until MINUTES_AFTER (default 40) after the turn. Each tick's work
// (the frame, the hour's movie, the day's movie or a step of it, pruning)
// runs in full on this process; its CPU (user + system, every thread) is
// read around it. Ticks come every 30 s, so a tick's CPU over 30 s is the
// share of a core the worker adds to the 30 s that hold it. Prints each tick
// that took more than 0.05 s and the largest shares before, at and after
// the turn.
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "TimeLapseFrames.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Timers.h"
#include "webcam/DailyMovieController.h"

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The worker's one timer, fired by the loop below.
class SteppedTimer : public TimeBaseTimer
{
public:
    static inline SteppedTimer* last = nullptr;
    SteppedTimer() { last = this; }
    ~SteppedTimer() override
    {
        if (last == this)
            last = nullptr;
    }
    void start(double seconds, bool repeats, std::function<void()> fire) override
    {
        interval_ = seconds;
        repeats_ = repeats;
        fire_ = std::move(fire);
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    double interval() const override { return interval_; }
    bool repeats() const override { return repeats_; }
    // Fires it; false when it is not armed.
    bool fire()
    {
        if (!active_)
            return false;
        active_ = repeats_;
        std::function<void()> f = fire_;
        f();
        return true;
    }

private:
    std::function<void()> fire_;
    double interval_ = 0;
    bool repeats_ = false, active_ = false;
};

class RunningWebcam final : public MovieHost
{
public:
    int getWebCamStatus() override { return 2; }
};

}  // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    QGuiApplication app(argc, argv);
    const int hour = std::clamp(argc > 1 ? std::atoi(argv[1]) : 21, 1, 23);
    const int before = std::clamp(argc > 2 ? std::atoi(argv[2]) : 10, 1, 59);
    const int after = std::clamp(argc > 3 ? std::atoi(argv[3]) : 40, 1, 59);
    const QString root = home.dir.path();
    Defaults& d = Defaults::sharedInstance();
    auto set = [&d](const char* key, const QString& value) { d.setObject(value, QString::fromLatin1(key)); };
    set("MediaPath", root + "/Media/");
    set("SkyloomMoviesPath", root + "/Archive");
    set("CustomWebPageSavePath1", root + "/web");
    set("webPath", root);
    for (const char* key : {"WebCamGlobalEnabled", "EnableMovie", "ArchiveMovies"})
        set(key, QStringLiteral("1"));
    set("WebCamLog", QStringLiteral("0"));
    set("MovieCaptureRateInSeconds", QStringLiteral("30"));
    set("MovieOneHourSecs", QStringLiteral("15"));
    set("MovieDissolvePart", QStringLiteral("0"));
    set("WebCamMovieSizeMenu", QStringLiteral("0"));

    const QDate day(2024, 6, 16);
    const QDateTime start(day, QTime(hour - 1, 60 - before));
    const QString frames = root + "/Media/Pictures/";
    QDir().mkpath(frames);
    QDir().mkpath(root + "/Media/Movies");
    QDir().mkpath(root + "/SLWeb");
    bench::writeFrames(frames, day, 0, (hour - 1) * 3600 + (60 - before) * 60);
    QFile::copy(frames + QStringLiteral("webcam_00_00_00.jpg"), root + "/SLWeb/webcamForPicture.jpg");

    FakeClock clock(double(start.toSecsSinceEpoch()));
    Clock::setCurrent(&clock);
    Timers::setFactory([] { return std::make_unique<SteppedTimer>(); });
    auto movies = std::make_shared<DailyMovieController>(std::make_unique<RunningWebcam>());
    movies->initWithController();
    DailyMovieControllerThread worker(movies);
    worker.startSchedule();

    struct Tick
    {
        QTime at;
        double cpu;
    };
    std::vector<Tick> ticks;
    const double end = double(QDateTime(day, QTime(hour, after)).toSecsSinceEpoch());
    while (SteppedTimer::last && clock.now() < end) {
        clock.advance(SteppedTimer::last->interval());
        const QTime at = QDateTime::fromSecsSinceEpoch(qint64(clock.now())).toLocalTime().time();
        const double cpu0 = cpuSeconds();
        if (!SteppedTimer::last->fire())
            break;
        ticks.push_back({at, cpuSeconds() - cpu0});
    }
    double beforeTurn = 0, atTurn = 0, afterTurn = 0;
    for (const Tick& t : ticks) {
        if (t.cpu > 0.05)
            std::printf("tick %s cpu=%.3f s  %.2f %% of a core over 30 s\n", qPrintable(t.at.toString("HH:mm:ss")),
                        t.cpu, t.cpu * 100 / 30);
        double& slot = t.at.hour() < hour ? beforeTurn : t.at.minute() == 0 && t.at.second() < 30 ? atTurn : afterTurn;
        slot = std::max(slot, t.cpu);
    }
    std::printf("frames=%d ticks=%d largest 30 s share: before the turn %.2f %%, at the turn %.2f %%, after %.2f %%\n",
                int(QDir(frames).entryList({QStringLiteral("webcam_*")}).size()), int(ticks.size()),
                beforeTurn * 100 / 30, atTurn * 100 / 30, afterTurn * 100 / 30);
    std::printf("day movie %s, published %s\n",
                QFile::exists(root + "/Media/Movies/Today/SkyloomDailyMovie.mp4") ? "made" : "missing",
                QFile::exists(root + "/web/SkyloomDailyMovie.mp4") ? "yes" : "no");
    Timers::setFactory(nullptr);
    Clock::setCurrent(nullptr);
    return 0;
}
