// The daily movie build, measured whole: bench/movies_vs_ffmpeg.sh runs it
// beside the ffmpeg tool on the same frames.
//   bench_movies FRAMES_FOLDER OUTPUT [SIZE_MENU]
// prints "frames=<n> wall=<s> cpu=<s> rss_before_kb=<k> rss_peak_kb=<k>".
//
// The work of one turn of the hour with the webcam on, in the program's
// settings (320 x 240 frames every 30 s, the 320 x 240 movie):
//   bench_movies --hour-turn WORK_FOLDER [HOUR]
// makes today's frames from midnight to HOUR (default 21) and prints the CPU
// and wall time of the day's movie and the hour's movie made at HOUR:00,
// "whole" (the day's movie encoded from all of the day's frames) and
// "appended" (the hour's new frames encoded and joined on at the end of the
// movie made an hour before).
//
// The day's movie as the program would have left it at a turn of the hour:
//   bench_movies --day-movie-at HH:MM:SS
// builds today's movie (and its record) from the frames in the program's
// media folder of the home the environment names (HOME, XDG_*), in that
// home's settings, as made at HH:MM:SS today, so that the program's next turn
// only appends (bench/idle_cpu.sh HOUR_TURN=2).
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "TimeLapseFrames.h"
#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "webcam/MovieCreator.h"

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long currentRssKb()
{
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kb;
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

namespace {

// Today's frames from `from` to `to` (hours).
void writeFrames(const QString& folder, int from, int to)
{
    bench::writeFrames(folder, QDate::currentDate(), from * 3600, to * 3600);
}

int hourTurn(const QString& work, int hour)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("30"), QStringLiteral("MovieCaptureRateInSeconds"));
    d.setObject(QStringLiteral("15"), QStringLiteral("MovieOneHourSecs"));
    d.setObject(QStringLiteral("0"), QStringLiteral("MovieDissolvePart"));
    d.setObject(QStringLiteral("0"), QStringLiteral("WebCamMovieSizeMenu"));
    const QString frames = work + QStringLiteral("/Pictures/");
    QDir(frames).removeRecursively();
    QDir().mkpath(frames);
    MovieCreator creator;
    creator.setDiagnostics([](const QString&) {});
    const QDate today = QDate::currentDate();
    const QDateTime before(today, QTime(hour - 1, 0, 10)), turn(today, QTime(hour, 0, 10));
    const QString day = work + QStringLiteral("/SkyloomDailyMovie.mp4");
    const QString hourly = work + QStringLiteral("/Skyloom1hrMovie.mp4");
    auto measure = [&](const char* name, auto build) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = build();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s ok=%d frames=%d wall=%.3f cpu=%.3f\n", name, ok ? 1 : 0,
                    int(QDir(frames).entryList({QStringLiteral("webcam_*")}).size()), wall, cpuSeconds() - cpu0);
    };
    writeFrames(frames, 0, hour - 1);
    creator.writeDayMovie(MovieCreator::Period::Day, frames, day, before);  // the build an hour before
    writeFrames(frames, hour - 1, hour);
    measure("whole", [&] {
        const QString whole = work + QStringLiteral("/whole.mp4");
        const bool ok = creator.writeMovie(MovieCreator::Period::Day, frames, whole, turn) == MovieBuild::Made
                        && creator.writeMovie(MovieCreator::Period::Hour, frames, hourly, turn) == MovieBuild::Made;
        QFile::remove(whole);
        return ok;
    });
    measure("appended", [&] {
        return creator.writeDayMovie(MovieCreator::Period::Day, frames, day, turn) == MovieBuild::Made
               && creator.writeMovie(MovieCreator::Period::Hour, frames, hourly, turn) == MovieBuild::Made;
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--day-movie-at") == 0) {
        QGuiApplication app(argc, argv);
        const QTime at = QTime::fromString(QString::fromLatin1(argv[2]), QStringLiteral("HH:mm:ss"));
        if (!at.isValid()) {
            std::fprintf(stderr, "not a time: %s\n", argv[2]);
            return 2;
        }
        // The program's factory settings beneath the home's own, as at its start.
        SettingsRegistry::registerFactoryDefaults({});
        MovieCreator& creator = MovieCreator::sharedInstance();
        creator.setDiagnostics([](const QString&) {});
        QDir().mkpath(MovieCreator::todayFolder());
        const MovieBuild built = creator.writeDayMovie(
            MovieCreator::Period::Day, MovieCreator::framesFolder(),
            MovieCreator::todayFolder() + QStringLiteral("SkyloomDailyMovie.mp4"), QDateTime(QDate::currentDate(), at));
        std::printf("day movie at %s: %s\n", argv[2], built == MovieBuild::Made ? "made" : "not made");
        return built == MovieBuild::Made ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--hour-turn") == 0) {
        bench::Home home;
        QGuiApplication app(argc, argv);
        return hourTurn(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 23) : 21);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FRAMES_FOLDER OUTPUT [SIZE_MENU]\n", argv[0]);
        return 2;
    }
    bench::Home home;
    QGuiApplication app(argc, argv);
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("30"), QStringLiteral("MovieCaptureRateInSeconds"));
    d.setObject(QStringLiteral("15"), QStringLiteral("MovieOneHourSecs"));
    d.setObject(QStringLiteral("0"), QStringLiteral("MovieDissolvePart"));
    d.setObject(QString::fromLatin1(argc > 3 ? argv[3] : "4"), QStringLiteral("WebCamMovieSizeMenu"));
    MovieCreator creator;
    creator.setDiagnostics([](const QString&) {});
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const int frames = int(creator.selectFrames(MovieCreator::Period::AllFrames, folder, QDateTime::currentDateTime())
                               .paths.size());
    const long before = currentRssKb();
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = creator.writeMovie(MovieCreator::Period::AllFrames, folder, QString::fromLocal8Bit(argv[2]),
                                       QDateTime::currentDateTime())
                    == MovieBuild::Made;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ok=%d frames=%d wall=%.3f cpu=%.3f rss_before_kb=%ld rss_peak_kb=%ld\n", ok ? 1 : 0, frames, wall,
                cpuSeconds() - cpu0, before, peakRssKb());
    return ok ? 0 : 1;
}
