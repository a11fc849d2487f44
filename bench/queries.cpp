// STAT$ queries over ten years of one-minute samples (January 2026 to
// December 2035): 1,000 evaluations of a mix of highest, lowest, average and
// total over calendar periods, answered by the statistics cache and the
// store's current month; and the resolution of one period word.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include "publishing/QueryPeriods.h"
#include "publishing/StatQuery.h"
#include "publishing/StoreHosts.h"

namespace {

using namespace bench::tenYears;

// The ten years' store and statistics, with a fixed live value.
class TenYearsQueryHost : public StoreStatQueryHost
{
public:
    SkyloomDataManager* store() const override { return &folder().store; }
    double getRealTimeDataConverted(int) const override { return 12.3; }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& q) const override
    {
        return loadedStats().manager.handleQuery(q);
    }
};

// A store that only subtracts.
class MinutesSince1970 : public PeriodStore
{
public:
    int64_t indexFromDate(const QDateTime& m) const override { return m.toSecsSinceEpoch() / 60; }
};

const char* const kQueries[] = {
    "TEMPERATURE:MAX:TODAY:TIME", "TEMPERATURE:MIN:YESTERDAY", "TEMPERATURE:AVERAGE:THISMONTH",
    "RAIN:TOTAL:THISYEAR",        "WINDSPEED:MAX:LASTMONTH",   "PRESSURE:MIN:LASTYEAR",
    "TEMPERATURE:MAX:ALLTIME",    "DEWPOINT:MIN:THISWEEK",     "EXTHUMIDITY:AV:HRS(6)",
    "RAIN:TOTAL:THISSEASON",
};

} // namespace

static void BM_Thousand_STAT_Queries_TenYears(benchmark::State& state)
{
    loadedStats();
    const StatQueryEvaluator queries(std::make_unique<TenYearsQueryHost>());
    QStringList inside;
    for (int i = 0; i < 1000; ++i)
        inside.append(QString::fromLatin1(kQueries[i % std::size(kQueries)]));
    QString last;
    for (auto _ : state) {
        for (const QString& q : inside)
            last = queries.getQueryResult(q);
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last.toStdString());
}
BENCHMARK(BM_Thousand_STAT_Queries_TenYears)->Unit(benchmark::kMillisecond);

// Arg: 0 a store that only subtracts, 1 the store of the ten years.
static void BM_PeriodResolution(benchmark::State& state)
{
    const TenYearsQueryHost tenYears;
    const MinutesSince1970 subtracting;
    const PeriodStore& store = state.range(0) == 1 ? static_cast<const PeriodStore&>(tenYears) : subtracting;
    const QDateTime now = Clock::current().nowAsDate();
    const QString periods[] = {QStringLiteral("TODAY"), QStringLiteral("LASTMONTH"), QStringLiteral("HRS(6)"),
                               QStringLiteral("THISSEASON")};
    size_t i = 0;
    for (auto _ : state) {
        const QueryPeriod p = QueryPeriods::resolve(periods[i++ % 4], now, 0, store);
        benchmark::DoNotOptimize(p.older_index);
    }
}
BENCHMARK(BM_PeriodResolution)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
