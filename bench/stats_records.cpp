// The records report, the year-over-year report (every section, 10 years) and
// one new-record check, over a data folder of 10 years of one-minute samples
// (January 2026 to December 2035) with a loaded statistics cache.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QFile>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "stats/StatsLists.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "stats/StatsReportText.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeStatsHost.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdlib>

namespace {

constexpr int kFirstYear = 2026, kLastYear = 2035;

struct Folder
{
    Folder()
    {
        clock.set(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
        Clock::setCurrent(&clock);
        SkyloomDataManager writer;
        // Every month has its data file (the store measures its span by
        // them) and its hourly statistics, which is all the cache reads. Only
        // the current month's data file holds minutes.
        for (int y = kFirstYear; y <= kLastYear; ++y)
            for (int mo = 1; mo <= 12; ++mo) {
                const QString path = writer.getNewPathForYear(y, mo, true);
                if (y == kLastYear && mo == 12) {
                    writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, mo, 1, 0, 1))),
                                           false);
                    *writer.monthData1Dict() = bench::fullMonth(y, mo);
                    writer.create_pv2_file_from_dict(path);
                    continue;
                }
                QFile(path).open(QIODevice::WriteOnly);
                const std::string text = HourlyStatsFile::compose(bench::fullMonth(y, mo));
                QFile f(path + QStringLiteral(".hrs"));
                f.open(QIODevice::WriteOnly);
                f.write(text.data(), qint64(text.size()));
            }
        store.init(0);
        snow.initRulesArray();
        snow.ruleFinishedBeingEdited(
            SnowEditList::makeEntry(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2030, 1, 10, 12))), 40.0), -1);
        dayTypes.initRulesArray();
        dayTypes.ruleFinishedBeingEdited(DayTypeList::makeRule(-100, 0, 1.0, QStringLiteral("Wet days")), -1);

        cache = std::make_shared<StatsManagerThread>();
        StatsEnvironment env;
        env.store = &store;
        cacheHost.snow = &snow;
        env.host = &cacheHost;
        cache->init(0, env);
        StatsManagerContext c;
        c.store = &store;
        host.cacheOf = &cache;
        host.channels = {kSolarChannelType, kUVChannelType};
        c.host = &host;
        c.snow = &snow;
        c.dayTypes = &dayTypes;
        manager.init(c);
        Defaults& d = Defaults::sharedInstance();
        d.setBool(true, QStringLiteral("degreeDaysShowOnStatsCB"));
        d.setBool(false, QStringLiteral("sendRecordEmail"));
    }
    bench::Home home;
    FakeClock clock;
    SkyloomDataManager store;
    SnowEditList snow;
    DayTypeList dayTypes;
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost cacheHost, host;
    StatsManager manager;
};

Folder& folder()
{
    static Folder f;
    return f;
}

} // namespace

static void BM_RecordsReport(benchmark::State& state)
{
    StatsManager& m = folder().manager;
    qsizetype size = 0;
    for (auto _ : state) {
        StatsReportText out = StatsReportText::plain();
        m.showRecords(0, out);
        size = out.plainText().size();
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_RecordsReport)->Unit(benchmark::kMillisecond);

static void BM_YearOverYearReport(benchmark::State& state)
{
    StatsManager& m = folder().manager;
    qsizetype size = 0;
    for (auto _ : state) {
        StatsReportText out = StatsReportText::plain();
        m.doYearOverYearStatsString(out, false);
        size = out.plainText().size();
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_YearOverYearReport)->Unit(benchmark::kMillisecond);

// One check that runs (it is due every time); the first one also counts the
// stored minutes once, which is timed on its own as first_check_ms.
static void BM_RecordCheck(benchmark::State& state)
{
    Folder& f = folder();
    StatsManager& m = f.manager;
    QElapsedTimer first;
    first.start();
    m.lastTimeCheckedRecords = 0;
    m.checkForNewRecord(0, 0, 0, 0, 0, 0, 0);
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        m.lastTimeCheckedRecords = 0;
        m.checkForNewRecord(0, 0, 0, 0, 0, 0, 0);
    }
    state.counters["first_check_ms"] = firstMs;
    state.counters["ran"] = m.lastTimeCheckedRecords > 0 ? 1 : 0;
}
BENCHMARK(BM_RecordCheck)->Unit(benchmark::kMillisecond);

// The reports set their text in fonts, which need a (screenless) GUI application.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
