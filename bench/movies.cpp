// The daily movie build, measured whole: bench/movies_vs_ffmpeg.sh runs it
// beside the ffmpeg tool on the same frames.
//   bench_movies FRAMES_FOLDER OUTPUT [SIZE_MENU]
// prints "frames=<n> wall=<s> cpu=<s> rss_before_kb=<k> rss_peak_kb=<k>".
#include <QGuiApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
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

int main(int argc, char** argv)
{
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
                                       QDateTime::currentDateTime());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ok=%d frames=%d wall=%.3f cpu=%.3f rss_before_kb=%ld rss_peak_kb=%ld\n", ok ? 1 : 0, frames, wall,
                cpuSeconds() - cpu0, before, peakRssKb());
    return ok ? 0 : 1;
}
