// The FTP upload queue: queueing one file on the main thread, and 120 files
// of 20 KB going up to a real FTP server on 127.0.0.1 (pyftpdlib, from
// tests/peers) through curl, counting the curl runs; in passive mode (the
// default) and in active mode.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "platform/Defaults.h"
#include "publishing/FTPThread.h"
#include "support/PortPeer.h"

namespace {

// Times FTPThread from both ends: adding paths to its queue, and emptying that queue through real
// transfers. The upload run first writes its files, a counting wrapper for curl and the settings,
// then sets up the FTPThread and drives doProcessing() from the main thread until the queue is
// empty. This host supplies the password the peer is given, and g_home, set by main, gives both
// runs their scratch directory.
class BenchPassword : public FTPHost
{
public:
    std::optional<QString> password(int) const override { return QStringLiteral("bench pass"); }
};

bench::Home* g_home = nullptr;

void BM_QueueOneFile(benchmark::State& state)
{
    FTPThread ftp;
    ftp.setup({}, 0);
    const QString path = g_home->dir.path() + QStringLiteral("/out/page.htm");
    int queued = 0;
    for (auto _ : state) {
        ftp.add(path, 1);
        // Emptied on reaching kMaxQueue, with the clock stopped, so each timed add meets a queue
        // with room.
        if (++queued == FTPThread::kMaxQueue) {
            state.PauseTiming();
            ftp.setup({}, 0);  // empties the queue
            queued = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_QueueOneFile);

void BM_Upload120FilesOf20KB(benchmark::State& state)
{
    const QString home = g_home->dir.path();
    const QString out = home + QStringLiteral("/out");
    const QString server = home + QStringLiteral("/server");
    QDir().mkpath(out);
    QDir().mkpath(server);
    QStringList files;
    for (int i = 0; i < 120; ++i) {
        files << out + QStringLiteral("/page%1.htm").arg(i);
        QFile f(files.last());
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(20 * 1024, char('a' + i % 26)));
    }
    // curl through a script that counts its runs.
    const QString counter = home + QStringLiteral("/curl-runs");
    const QString wrapper = home + QStringLiteral("/curl");
    {
        QFile f(wrapper);
        // exec replaces the shell, so curl's exit status goes straight back to the caller, and
        // each run leaves one line in the counter file.
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec /usr/bin/curl \"$@\"\n").arg(counter).toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    PortPeer peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FTP_PEER_USER"), QStringLiteral("bench"));
    env.insert(QStringLiteral("FTP_PEER_PASSWORD"), QStringLiteral("bench pass"));
    // A process takes its environment when it starts, so this has to precede start().
    peer.process().setProcessEnvironment(env);
    const QString script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/peers/ftp_server.py");
    if (!peer.start(QStringLiteral("/usr/bin/python3"), {script, server})) {
        state.SkipWithError("the FTP peer (python3-pyftpdlib) did not start");
        return;
    }
    Defaults& d = Defaults::sharedInstance();
    d.setObject(out, QStringLiteral("CustomWebPageSavePath1"));
    d.setObject(QStringLiteral("ftp://127.0.0.1:%1/").arg(peer.port()), QStringLiteral("CustomWebFTPURL"));
    d.setObject(QStringLiteral("bench"), QStringLiteral("CustomWebFTPUser"));
    d.setObject(QStringLiteral("NO"), QStringLiteral("FTPLog"));
    // 0: passive mode (the default), 1: active mode (UsePortFTP).
    d.setObject(state.range(0) ? QStringLiteral("YES") : QStringLiteral("NO"), QStringLiteral("UsePortFTP"));

    FTPThread ftp;
    ftp.setup(std::make_unique<BenchPassword>(), 0);
    ftp.setCurlPath(wrapper);
    // Both arguments share one home, so the lines left by an earlier run must go before counting.
    QFile::remove(counter);
    // Caps the scans over all iterations together, so a queue that never empties cannot loop for
    // ever.
    int scans = 0;
    for (auto _ : state) {
        for (const QString& f : files)
            ftp.add(f, 1);
        while (ftp.queueSize() > 0 && scans < 100000) {
            ftp.doProcessing();
            ++scans;
        }
    }
    QFile runs(counter);
    const double curlRuns = runs.open(QIODevice::ReadOnly) ? double(runs.readAll().count('\n')) : 0;
    // With 10 runs over 5 iterations this gives 2 curl runs per 120 files.
    state.counters["curl_runs_per_120"] = curlRuns / double(state.iterations());
    state.counters["failed"] = ftp.status() == kFTPIdle ? 0 : 1;
}
// Wall time, since the transfers run in curl processes whose CPU time this process's own clock
// leaves out.
BENCHMARK(BM_Upload120FilesOf20KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    // Set before the benchmarks run, as both read it; main keeps ownership.
    g_home = &home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
