// Backups of ten years of data (120 month data files with their hourly
// statistics) beside `cp -a` and `rsync --link-dest`: a first backup, a second
// one with nothing changed, one with a month changed, and a full verification.
//
// "new bytes" is what a backup adds to the disk beside the backup before it
// (du counts a hard-linked file once); "written" is what this process handed
// to write(2) during the backup (/proc/self/io wchar).
#include "TenYearsFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "store/HourlyStatsFile.h"
#include "store/MonthFile.h"
#include "upkeep/BackupCopier.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using bench::tenYears::kFirstYear;
using bench::tenYears::kLastYear;

// The total only grows, so a caller reads it before and after the work and subtracts. If
// /proc/self/io cannot be opened or lacks the line, the result is 0 and so is the difference.
qint64 writtenSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// CPU seconds used so far by this process (all threads) and by its waited-for children.
double cpuSeconds(int who)
{
    struct rusage u{};
    ::getrusage(who, &u);
    // User and system time are added: 1 s 250000 us of user time and 0 s 500000 us of system time
    // give 1 + 0.75 = 1.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Starts the program without a shell, so paths need no quoting, and blocks until it ends. A
// program that cannot start, runs beyond ten minutes (600000 ms), crashes or exits with a code
// other than 0 gives false.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Bytes that `added` holds beyond what it shares with `base`.
qint64 newBytes(const QString& base, const QString& added)
{
    QProcess p;
    // One du call gets both folders, base first, because du charges a hard-linked file to the
    // first folder where it meets it. With a base of 1000 bytes and a second folder that shares
    // 900 of them and has 100 of its own, the second line says 100. -b counts file lengths, not
    // disk blocks.
    p.start(QStringLiteral("du"), {QStringLiteral("-sb"), base, added});
    p.waitForFinished(600000);
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    // A line is the size, a tab and the path, so the part before the tab is the number. Output
    // without any line break gives -1.
    return lines.size() >= 2 ? lines[1].split('\t').first().toLongLong() : -1;
}

// The data folder and, through place(), the backup targets lie in one temporary directory and so
// on one file system, which hard links between two backups need.
struct TenYears
{
    TenYears()
    {
        data = dir.filePath(QStringLiteral("SkyloomData"));
        const double now = LocalTime::join(kLastYear, 12, 31, 23, 59);
        for (int y = kFirstYear; y <= kLastYear; ++y)
            for (int mo = 1; mo <= 12; ++mo) {
                const MonthData month = bench::tenYears::generatedMonth(y, mo);
                const QString path = monthPath(y, mo);
                // QFile does not create missing folders, so the year's folder must exist before
                // the first write. mkpath also succeeds when it is already there.
                QDir().mkpath(QFileInfo(path).absolutePath());
                write(path, MonthFile::composeWhole(month, now));
                write(path + QStringLiteral(".hrs"), HourlyStatsFile::compose(month));
            }
        for (const char* name : {"WeatherFacts.plist", "SL_Maintenance_schedule1.txt", "Skyloom2 rules.plist"})
            write(data + QLatin1Char('/') + QLatin1String(name), std::string(2000, 'x'));
    }
    QString monthPath(int year, int month) const
    {
        // Months carry no leading zero: June 2035 ends in /2035/6_SkyloomData.slm.
        return data + QStringLiteral("/Location1/%1/%2_SkyloomData.slm").arg(year).arg(month);
    }
    void write(const QString& path, const std::string& text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), qint64(text.size()));
        bytes += qint64(text.size());
    }
    // Rewrites one month with other values (as an edit of that month would).
    void changeOneMonth()
    {
        // Starts from the generated month, not from the file on disk, so repeated calls do not
        // pile up half degrees. The .hrs file beside it stays as it was.
        MonthData month = bench::tenYears::generatedMonth(kLastYear, 6);
        for (SampleSlot& s : month.sampleArray)
            s.set(SampleKey::Temperature, s.value(SampleKey::Temperature, 0) + 0.5f);
        write(monthPath(kLastYear, 6), MonthFile::composeWhole(month, LocalTime::join(kLastYear, 12, 31, 23, 59)));
    }
    QString place(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString data;
    qint64 bytes = 0;
};

TenYears& tenYears()
{
    // Built on the first call and shared by the benchmarks. Each of them calls this ahead of its
    // loop, which keeps the generation out of the measured time.
    static TenYears t;
    return t;
}

void BM_CpA_TenYears(benchmark::State& state)
{
    TenYears& t = tenYears();
    const QString target = t.place(QStringLiteral("cpa"));
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), t.data, target}))
            state.SkipWithError("cp -a failed");
        state.PauseTiming();
        // cp must find no target: with the folder still there it would copy into
        // target/SkyloomData instead.
        BackupCopier::removeTree(target);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(t.bytes) / 1e6;
    state.counters["cpu_s"] = (cpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}
// Real time is the measure because cp works in a child process, which this process's own CPU clock
// does not see.
BENCHMARK(BM_CpA_TenYears)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FirstBackup_TenYears(benchmark::State& state)
{
    TenYears& t = tenYears();
    const QString root = t.place(QStringLiteral("first"));
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        const BackupCopier::Outcome out = BackupCopier().backup(t.data, root, QStringLiteral("SkyloomBackup_First"));
        if (!out.good())
            state.SkipWithError("backup failed");
        state.PauseTiming();
        // Taken before removeTree, so the deletion does not count as CPU time of the backup.
        cpu += cpuSeconds(RUSAGE_SELF) - before;
        BackupCopier::removeTree(root);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(t.bytes) / 1e6;
    state.counters["cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_FirstBackup_TenYears)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Verify_TenYears(benchmark::State& state)
{
    TenYears& t = tenYears();
    const QString root = t.place(QStringLiteral("verify"));
    BackupCopier().backup(t.data, root, QStringLiteral("SkyloomBackup_V"));
    for (auto _ : state) {
        if (!BackupCopier::verify(root + QStringLiteral("/SkyloomBackup_V")).good())
            state.SkipWithError("verification failed");
    }
    BackupCopier::removeTree(root);
}
BENCHMARK(BM_Verify_TenYears)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A second backup beside a first one; state.range(0) = 1 changes a month first.
void BM_SecondBackup_TenYears(benchmark::State& state)
{
    TenYears& t = tenYears();
    const QString root = t.place(QStringLiteral("second"));
    BackupCopier().backup(t.data, root, QStringLiteral("SkyloomBackup_1"));
    // The change must follow the first backup. Made earlier, both backups would hold the same
    // month and nothing would be new.
    if (state.range(0))
        t.changeOneMonth();
    qint64 written = 0, added = 0;
    for (auto _ : state) {
        const qint64 before = writtenSoFar();
        const BackupCopier::Outcome out = BackupCopier().backup(t.data, root, QStringLiteral("SkyloomBackup_2"));
        // Read before du and the removal run, so only the backup counts. The counters show the
        // last pass, not a sum.
        written = writtenSoFar() - before;
        state.PauseTiming();
        if (!out.good())
            state.SkipWithError("backup failed");
        added = newBytes(root + QStringLiteral("/SkyloomBackup_1"), root + QStringLiteral("/SkyloomBackup_2"));
        BackupCopier::removeTree(root + QStringLiteral("/SkyloomBackup_2"));
        state.ResumeTiming();
    }
    state.counters["written_KB"] = double(written) / 1024;
    state.counters["new_KB"] = double(added) / 1024;
    BackupCopier::removeTree(root);
}
BENCHMARK(BM_SecondBackup_TenYears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RsyncLinkDest_TenYears(benchmark::State& state)
{
    TenYears& t = tenYears();
    const QString base = t.place(QStringLiteral("rsync1"));
    const QString next = t.place(QStringLiteral("rsync2"));
    // The slash after the source makes rsync copy the folder's contents, not the folder itself.
    // base and next thus get the same layout, and --link-dest finds each file under the same
    // relative path.
    run(QStringLiteral("rsync"), {QStringLiteral("-a"), t.data + QLatin1Char('/'), base + QLatin1Char('/')});
    if (state.range(0))
        t.changeOneMonth();
    qint64 added = 0;
    for (auto _ : state) {
        if (!run(QStringLiteral("rsync"), {QStringLiteral("-a"), QStringLiteral("--link-dest=") + base,
                                           t.data + QLatin1Char('/'), next + QLatin1Char('/')}))
            state.SkipWithError("rsync failed");
        state.PauseTiming();
        added = newBytes(base, next);
        // A next folder left in place would already be up to date, and the following pass would
        // copy nothing.
        BackupCopier::removeTree(next);
        state.ResumeTiming();
    }
    state.counters["new_KB"] = double(added) / 1024;
    BackupCopier::removeTree(base);
}
BENCHMARK(BM_RsyncLinkDest_TenYears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
