// The CSV export and the data browser.
//
// Benchmarks (Google Benchmark, the default):
//   BM_RowFormatter / BM_PlainToChars: the export's raw row formatter against
//     a plain std::to_chars pass writing the same fields of the same rows.
//   BM_DayViewUncachedMonth: the data browser loading a day (1,440 rows) of a
//     month the cache does not hold.
// Whole-program figures (bench/data_export.sh runs them):
//   --generate DIR      writes ten years of minutes as month data files in DIR
//   --export DIR OUT [STEP]
//                       exports all of them to OUT on the export's worker
//                       thread, raw at every STEP minutes (default 1) or
//                       hourly (STEP "hourly"), with a 50 ms timer on the
//                       main thread, and prints rows, seconds, the export's
//                       CPU seconds (the process's user and system time
//                       while it ran), rows per second, the timer's worst
//                       lateness and the peak memory (MB, 10^6 bytes).
#include "BenchSupport.h"
#include "TenYearsFolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "datatools/CsvRowWriter.h"
#include "datatools/DataViewerModel.h"
#include "datatools/ExportJob.h"
#include "datatools/ExportPeriods.h"
#include "store/MonthFile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <charconv>
#include <cstring>
#include <iostream>

namespace {

// The channels of a station with the usual ones and one extra sensor.
const QList<int> kChannels = {1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 17, 23, 24, 25, 33};

// The columns of that station.
ExportSpec allTimeSpec(SkyloomDataManager& store)
{
    ExportSpec s;
    for (int ct : kChannels)
        s.columns.append({ct, ExportFormat::exportableChannelSelector(ct), QStringLiteral("Channel %1").arg(ct)});
    s.period = 1;
    s.fromIndex = store.getOldestIndex();
    s.toIndex = 0;
    s.locationName = QStringLiteral("Bench");
    s.units = Units::current();
    return s;
}

MonthData benchMonth(int year, int month)
{
    MonthData m = bench::tenYears::generatedMonth(year, month);
    for (SampleSlot& s : m.sampleArray)
        s.setConditionsUtf8("Partly cloudy, breezy");
    return m;
}

std::vector<MinuteSample> monthRecords()
{
    const MonthData m = benchMonth(2030, 6);
    std::vector<MinuteSample> out(m.sampleArray.size());
    for (size_t i = 0; i < out.size(); ++i)
        m.sampleArray[i].toMinuteSample(out[i]);
    return out;
}

void BM_RowFormatter(benchmark::State& state)
{
    bench::Home home;
    SkyloomDataManager store;
    const std::vector<MinuteSample> rows = monthRecords();
    ExportWriter writer(store, allTimeSpec(store));
    CsvRowWriter w(',', QLocale::c());
    LocalTime::Splitter splitter;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const MinuteSample& r : rows)
            writer.rawRow(w, r, splitter.split(int64_t(r.time_of_sample)));
        bytes += int64_t(w.buffer().size());
        benchmark::DoNotOptimize(w.buffer().data());
        w.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RowFormatter)->Unit(benchmark::kMillisecond);

// The same bytes with nothing but std::to_chars: the date's numbers, the
// conditions copied, and each value with its decimals (already in the user's
// units, no quoting check, no locale).
void BM_PlainToChars(benchmark::State& state)
{
    const std::vector<MinuteSample> rows = monthRecords();
    const ExportSpec spec = [] {
        bench::Home home;
        SkyloomDataManager store;
        return allTimeSpec(store);
    }();
    std::vector<int> decimals;
    for (const auto& c : spec.columns)
        decimals.push_back(ExportFormat::decimals(c.selector, false));
    std::string out;
    out.reserve(1 << 22);
    LocalTime::Splitter splitter;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const MinuteSample& r : rows) {
            char b[64];
            const LocalTime::Parts p = splitter.split(int64_t(r.time_of_sample));
            for (int v : {p.year, p.month, p.day, p.hour, p.minute, p.second}) {
                char* e = std::to_chars(b, b + sizeof b, v).ptr;
                out.append(b, e);
                out.push_back('-');
            }
            out.append(r.conditions, strnlen(r.conditions, sizeof r.conditions));
            out.push_back(',');
            for (qsizetype c = 0; c < spec.columns.size(); ++c) {
                if (const std::optional<double> v = ExportFormat::value(r, spec.columns[c].selector, spec.units)) {
                    char* e = std::to_chars(b, b + sizeof b, *v, std::chars_format::fixed, decimals[size_t(c)]).ptr;
                    out.append(b, e);
                }
                out.push_back(',');
            }
            out.push_back('\n');
        }
        bytes += int64_t(out.size());
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainToChars)->Unit(benchmark::kMillisecond);

// Thirteen months of minutes, a cache of two month arrays: each day asked
// for lies in a month read from its file.
void BM_DayViewUncachedMonth(benchmark::State& state)
{
    bench::Home home;
    FakeClock clock(LocalTime::join(2031, 1, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    {
        SkyloomDataManager writer;
        for (int k = 0; k < 13; ++k) {
            const int y = k == 12 ? 2031 : 2030, mo = k == 12 ? 1 : k + 1;
            const std::string text = MonthFile::composeWhole(benchMonth(y, mo), clock.now());
            QFile f(writer.getNewPathForYear(y, mo, true));
            f.open(QIODevice::WriteOnly);
            f.write(text.data(), qint64(text.size()));
        }
    }
    SkyloomDataManager store;
    store.init(0);
    store.setMonthArrayBudget(2);
    struct Host final : DataToolsHost
    {
        explicit Host(SkyloomDataManager& s) : dm(s) {}
        SkyloomDataManager* store() override { return &dm; }
        SkyloomDataManager& dm;
    } host(store);
    DataViewerModel model(host);
    int month = 0;
    for (auto _ : state) {
        model.setDayStartIndex(QDateTime(QDate(2030, 1 + month, 15), QTime(12, 0)));
        benchmark::DoNotOptimize(model.rowCount());
        if (model.rowCount() != 1440)
            state.SkipWithError("a day has not 1440 rows");
        month = (month + 1) % 11;
    }
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_DayViewUncachedMonth)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- whole program

constexpr int kFirstYear = bench::tenYears::kFirstYear, kLastYear = bench::tenYears::kLastYear;

int generate(const QString& dir)
{
    bench::pointHomeAt(dir);
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    SkyloomDataManager writer;
    int64_t bytes = 0;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        for (int mo = 1; mo <= 12; ++mo) {
            const MonthData m = benchMonth(y, mo);
            const QString path = writer.getNewPathForYear(y, mo, true);
            const std::string text = MonthFile::composeWhole(m, clock.now());
            const std::string hrs = HourlyStatsFile::compose(m);
            QFile f(path), h(path + ".hrs");
            if (!f.open(QIODevice::WriteOnly) || !h.open(QIODevice::WriteOnly))
                return 1;
            f.write(text.data(), qint64(text.size()));
            h.write(hrs.data(), qint64(hrs.size()));
            bytes += int64_t(text.size());
        }
    std::cout << "generated " << bytes / 1000000 << " MB of month data files\n";
    Clock::setCurrent(nullptr);
    return 0;
}

double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
           + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

int exportAll(int argc, char** argv, const QString& dir, const QString& out, const QString& step)
{
    bench::pointHomeAt(dir);
    QCoreApplication app(argc, argv);
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    SkyloomDataManager store;
    store.init(0);
    ExportSpec spec = allTimeSpec(store);
    // As the program asks: every channel type an export may have, of which
    // the period's hourly statistics decide those written.
    spec.columns = ExportFormat::columns([](int ct) { return kChannels.contains(ct); },
                                         [](int ct) { return QStringLiteral("Channel %1").arg(ct); });
    spec.createdAt = clock.now();
    spec.raw = step != QLatin1String("hourly");
    spec.period = spec.raw ? std::max(1, step.toInt()) : 1;
    // The program and its libraries before the export, for the figure below.
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    const double before = double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;

    // The main thread's 50 ms timer: how late does it fire while the export runs?
    QElapsedTimer since;
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = since.elapsed();
        worst = std::max(worst, now - last - 50);
        last = now;
    });

    ExportJob job(store, spec);
    int result = -1;
    qint64 progressSignals = 0;
    QObject::connect(&job, &ExportJob::progress, [&](qint64, qint64) { ++progressSignals; });
    QObject::connect(&job, &ExportJob::finished, [&](int r, const QString&) {
        result = r;
        app.quit();
    });
    QElapsedTimer timer;
    timer.start();
    since.start();
    tick.start();
    const double cpuBefore = cpuSeconds();
    job.start(out);
    app.exec();
    job.wait();
    const double cpu = cpuSeconds() - cpuBefore;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    QFile f(out);
    qint64 rows = 0;
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd())
            if (f.readLine().startsWith("20"))
                ++rows;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const double budgetMB = double(store.monthArrayBudget()) * double(sizeof(MinuteSample))
        * double(SkyloomDataManager::kMonthRecords) / 1e6;
    std::cout << "result " << result << "\nrows " << rows << "\nbytes " << f.size() << "\nseconds " << seconds
              << "\ncpu_seconds " << cpu << "\nrows_per_second " << double(rows) / seconds << "\ntimer_worst_late_ms "
              << worst << "\nprogress_signals " << progressSignals << "\npeak_rss_mb "
              << double(use.ru_maxrss) * 1024.0 / 1e6 << "\nrss_before_export_mb " << before << "\ncache_budget_mb "
              << budgetMB << "\n";
    Clock::setCurrent(nullptr);
    return result == int(ExportWriter::Result::Finished) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--export") == 0)
        return exportAll(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("1"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
