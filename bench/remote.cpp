// Remote-control server figures: filling a page, routing one request, and
// building one legacy record.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "platform/Paths.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/LegacyRecord.h"
#include "remote/MyHTTPConnection.h"
#include "remote/RemoteLog.h"
#include "remote/TemplatePage.h"

namespace {

// Gives constant answers, empty lists or no value at all, so a timed request spends nothing on
// gathering real station data.
class Controller : public RemoteController
{
public:
    void logRCPRequest() override {}
    std::optional<QList<RemoteChannel>> channelList() override { return QList<RemoteChannel>{}; }
    std::optional<qint64> findChannelOfType(int) override { return -1; }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return QList<RemoteNamedItem>{}; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override { return std::nullopt; }
    StationComms stationComms() override { return {}; }
    qint64 uptime() override { return 1; }
    std::optional<LegacyExtras> legacyExtras() override { return std::nullopt; }
};

void BM_TemplateFill(benchmark::State& state)
{
    // The pages are loaded once, before the loop, so only the filling is timed.
    RemotePages pages;
    pages.load(Paths::resource(QStringLiteral("Web")));
    // The second value is a multi-line markup fragment whose ampersand is already escaped, so the
    // fill handles a longer text as well as single words.
    ReplyValues values = {QStringLiteral("0.00001234"), QStringLiteral("<array>\n\t<dict>\n\t\t<key>name</key>\n"
                                                                      "\t\t<string>Wind &amp; rain</string>\n"
                                                                      "\t</dict>\n</array>"),
                          QStringLiteral("2024-06-16 21:32:35 +0000"), QStringLiteral("0"), QStringLiteral("OK")};
    for (auto _ : state)
        benchmark::DoNotOptimize(pages.discovery.fill(values));
}
BENCHMARK(BM_TemplateFill);

void BM_RouteRequest(benchmark::State& state, const char* target)
{
    // The sink drops each message, which keeps log output out of the figure. It is set on the
    // shared log, so it stays in place for the benchmarks that run afterwards.
    RemoteLog::shared().setSink([](const QString&) {});
    RemotePages pages;
    pages.load(Paths::resource(QStringLiteral("Web")));
    RemoteProcessors processors;
    processors.discovery = &DiscoveryProcessor::sharedInstance();
    Controller controller;
    // Declared after the pages, processors and controller, so it is destroyed before them and
    // whatever it refers to outlives it.
    MyHTTPConnection connection(pages, processors);
    connection.setController(&controller);
    // One connection object serves all the iterations and no socket is involved. Both strings are
    // built inside the loop, so their conversion is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(connection.httpResponseForMethod(QStringLiteral("GET"), QString::fromUtf8(target)));
}
BENCHMARK_CAPTURE(BM_RouteRequest, help, "/help");
BENCHMARK_CAPTURE(BM_RouteRequest, systemData, "/discovery/systemData");

void BM_LegacyRecord(benchmark::State& state)
{
    WeatherSample record;
    record.temperature_C = 12.5;
    MinMaxRecord today{};
    LegacyExtras extras;
    // Fills the buckets with rising values, from 0 to 359 * 0.37 = 132.83, so the record is not
    // built from zeros alone.
    for (int i = 0; i < 360; ++i)
        extras.windrun.windrun_buckets[i] = i * 0.37;
    extras.conditions = QStringLiteral("Light rain");
    for (auto _ : state)
        benchmark::DoNotOptimize(LegacyRecord::build(record, StationComms{}, today, extras));
}
BENCHMARK(BM_LegacyRecord);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
