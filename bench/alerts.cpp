// Custom alert rules: one engine pass over 200 and 1,000 rules against the
// channel interface of a real station driver host, the work done under the
// rules lock, loading and saving a 200-rule file, and what a notification
// costs its caller when the daemon never answers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QHash>

#include "BenchSupport.h"
#include "alerts/ChannelLiveData.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "platform/DesktopNotifier.h"
#include "platform/Paths.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"
#include "support/PrivateBus.h"

namespace {

// Puts a scripted driver behind the real host, channel interface and live data. History, hourly
// changes and rain come from fixed stubs, so a pass needs no data store.
struct Station
{
    Station()
    {
        const QString folder = home.dir.path() + QStringLiteral("/plugins");
        StationTest::installDrivers(folder, {QStringLiteral("ScriptedDriver")});
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        const QString fx = home.dir.path() + QStringLiteral("/fixture.json");
        // Types and readings pair by position: type 1, outside temperature, reads 10 degC and type
        // 4, pressure, reads 1013 mb.
        StationTest::writeJson(fx, StationTest::fixture({1, 2, 3, 4, 5, 7, 9, 12, 13, 14, 23, 24},
                                                        {10, 5, 8, 1013, 12, 180, 0, 80, 45, 21, 300, 2}));
        host->connectToStation(QStringLiteral("Scripted Station"), fx, QString());
        host->startThread(QStringLiteral("Scripted Station"));
        channels = std::make_unique<ChannelInterface>(host.get(), &stored);
        live = std::make_unique<ChannelLiveData>(source);
    }
    // The station's channels with fixed text, changes and rain.
    struct Source final : ChannelLiveSource
    {
        // Keeps a reference to the station and fetches channels and host on each call, because it
        // is initialised before the constructor body has filled either of them.
        explicit Source(Station& s) : station(s) {}
        const ChannelInterface* channels() const override { return station.channels.get(); }
        QString conditionsText() override { return QStringLiteral("Light Rain Showers"); }
        WeatherSample stationSample() override { return station.host->immediateSample(); }
        double hourDelta(int) override { return 0.5; }
        std::optional<double> dailyRain() override { return 1.5; }
        std::optional<double> dailyRain1HourAgo() override { return 1.0; }
        Station& station;
    };
    // First member: HOME and the XDG folders are redirected before any other member is built, and
    // the temporary folder is removed after the others are gone.
    bench::Home home;
    struct Context : StationHostContext
    {
        // Selector 1 turns Celsius into Fahrenheit, so 10 becomes 50; other selectors leave the
        // value as it is.
        double convert(double v, int sel) override { return sel == 1 ? v * 1.8 + 32 : v; }
        void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
    } ctx;
    struct Stored : ChannelInterfaceContext
    {
        double sampleValueMinutesAgo(SampleField, int member, qint64) override { return 7.0 + member; }
    } stored;
    // From here the order matters: members are destroyed from the last upwards, so live goes
    // before source, and channels before the host whose raw pointer it was given.
    std::unique_ptr<StationPlugInManager> host;
    std::unique_ptr<ChannelInterface> channels;
    Source source{*this};
    std::unique_ptr<ChannelLiveData> live;
};

Station& station()
{
    static Station s;
    return s;
}

// n rules of three conditions on the station's quantities and the
// conditions text, none of them true, so a pass runs no actions.
std::unique_ptr<SkyloomRulesController> rulesOf(int n)
{
    // Static, because the controller returned below is given this host and outlives the call.
    static struct Host final : RulesHost
    {
        const AlertChannels* channels() const override { return station().live.get(); }
    } host;
    auto rules = std::make_unique<SkyloomRulesController>(host);
    rules->initChannelMenus();
    // Row 0 is kept for the conditions text in condition3, so the other two conditions cycle
    // through rows 1 to rows - 1. With 13 rows, rule 11 takes row 12 and rule 12 row 1 again. At
    // least two rows are needed, as rows - 1 is a divisor.
    const int rows = int(rules->quantityMenu().size());
    for (int i = 0; i < n; ++i) {
        AlertRule r;
        r.ruleName = QStringLiteral("Rule %1 T$").arg(i);
        r.condition1.varmenu = 1 + i % (rows - 1);
        r.condition1.varConditionMenu = 4;
        r.condition1.varConditionVariable = QStringLiteral("100000");
        // The factor 7 spreads the second condition differently: with 13 rows, rule 1 has row 2 in
        // its first condition and row 8 here.
        r.condition2.varmenu = 1 + (i * 7) % (rows - 1);
        r.condition2.varConditionMenu = 7;
        r.condition2.varConditionVariable = QStringLiteral("500");
        r.condition3.varmenu = 0;
        r.condition3.varConditionMenu = 0;
        r.condition3.varConditionVariable = QStringLiteral("snow");
        // Has to follow the assignments above, since compile() takes no arguments and works from
        // the clause itself.
        for (AlertClause* c : {&r.condition1, &r.condition2, &r.condition3})
            c->compile();
        r.logical1Menu = 1 + i % 2;
        r.logical2Menu = 1;
        r.emailCheckBox = true;
        r.emailTextView = QStringLiteral("N$ at t$: T$ (dT$), P$, W$, C$");
        rules->appendRule(r);
    }
    return rules;
}

void BM_Pass(benchmark::State& state)
{
    auto rules = rulesOf(int(state.range(0)));
    CustomAlertHost none;
    customAlert engine(0, none);
    engine.setLiveData(station().live.get());
    engine.setRulesController(rules.get());
    for (auto _ : state)
        engine.checkRules(QStringLiteral("Light Rain Showers"));
}
BENCHMARK(BM_Pass)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What a pass does under the rules lock, with the readings taken before.
void BM_UnderRulesLock(benchmark::State& state)
{
    auto rules = rulesOf(int(state.range(0)));
    const QVector<QuantityRow> menu = rules->quantityMenu();
    QHash<qint64, LiveReading> readings;
    for (const QuantityRow& row : menu)
        readings.insert(row.selector, station().live->channel(row.selector));
    const RuleEvaluator::ConditionsText conditions(QStringLiteral("Light Rain Showers"));
    QVector<qint64> counters(rules->getRulesArrayCount(), 720);
    for (auto _ : state) {
        rules->withRules(rules->generation(), [&](QVector<AlertRule>& array, const QVector<QuantityRow>& rows) {
            for (qsizetype i = 0; i < array.size(); ++i) {
                // Readings come from the hash filled above, so the station is not asked inside
                // this callback; a selector missing from the hash yields a default LiveReading.
                const bool t = RuleEvaluator::testRuleLive(
                    array[i], rows, conditions, [&](qint64 s) { return readings.value(s); }, {});
                // A true rule restarts its counter at 0 and a false one adds 1; as no rule here is
                // true, 720 becomes 721 after the first iteration.
                counters[i] = t ? 0 : counters[i] + 1;
            }
        });
    }
}
BENCHMARK(BM_UnderRulesLock)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_SaveRules(benchmark::State& state)
{
    auto rules = rulesOf(200);
    for (auto _ : state)
        rules->saveRulesArrayNoCountChange();
}
BENCHMARK(BM_SaveRules)->Unit(benchmark::kMillisecond);

void BM_LoadRules(benchmark::State& state)
{
    auto rules = rulesOf(200);
    rules->saveRulesArrayNoCountChange();
    for (auto _ : state) {
        auto loaded = rules->loadRulesArray();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadRules)->Unit(benchmark::kMillisecond);

// The reading part of a load: the file's bytes parsed into rules.
void BM_ParseRules(benchmark::State& state)
{
    auto rules = rulesOf(200);
    rules->saveRulesArrayNoCountChange();
    QFile file(SkyloomRulesController::rulesFilePath());
    file.open(QIODevice::ReadOnly);
    // Read once before the loop, so disk time stays out of the result.
    const QByteArray bytes = file.readAll();
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        auto parsed = SkyloomRulesController::parseRules(bytes);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ParseRules)->Unit(benchmark::kMillisecond);

// A daemon that owns the name but never answers: the call stays pending
// while the caller goes on.
void BM_NotifySilentDaemon(benchmark::State& state)
{
    // Static, because the library may enter this function more than once, while the name is
    // claimed once for the whole run.
    static PrivateBus bus;
    static QDBusConnection silent = bus.connect(QStringLiteral("silent"));
    static const bool named = silent.registerService(QStringLiteral("org.freedesktop.Notifications"));
    if (!named) {
        state.SkipWithError("no private bus");
        return;
    }
    DesktopNotifier notifier(bus.connect(QStringLiteral("caller")));
    for (auto _ : state)
        notifier.notify(QStringLiteral("***Custom Alert 'X' Triggered***"), QStringLiteral("Now: <b>storm</b>"));
}
// No reply ever arrives, so the fixed count also bounds the calls left pending: 2000 in a run.
BENCHMARK(BM_NotifySilentDaemon)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Built after the Qt application object and before any benchmark. It also redirects HOME, so
    // the save and load benchmarks work in the temporary folder even when a filter runs them
    // alone.
    station();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
