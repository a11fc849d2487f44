// The remote-control data and image queries: a getData series of 10,000
// values, escaping a 100 KB web tag reply, and a 640 x 480 GIF of a history
// graph as getBasicGraph makes it.
#include "BenchSupport.h"
#include "FiftyDays.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/SettingsRegistry.h"
#include "history/BasicGraph.h"
#include "history/HistoryPosition.h"
#include "remote/DataProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/MyHTTPConnection.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

namespace {

// The stored temperatures of 50 days, read the way the controller reads a
// series (the store's value of each asked minute), and the web picture of
// the temperature graph.
class StoreController : public RemoteController
{
public:
    // Most overrides are fixed answers that never touch the store; channelSeries and basicGraph
    // are the two that hand out real content.
    void logRCPRequest() override {}
    std::optional<QList<RemoteChannel>> channelList() override { return std::nullopt; }
    std::optional<qint64> findChannelOfType(int) override { return 0; }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return std::nullopt; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override { return std::nullopt; }
    StationComms stationComms() override { return {}; }
    qint64 uptime() override { return 0; }
    std::optional<LegacyExtras> legacyExtras() override { return std::nullopt; }
    // Accepts every channel number, while channelSeries reads channel 1 whatever number it is
    // given.
    std::optional<bool> channelExists(int) override { return true; }
    // Returns one value per index, in the order asked. A minute without a stored value becomes
    // -10000.0 instead of being dropped, so the result is always as long as `indexes`: asking {0,
    // 1, 2} with minute 1 missing gives {v0, -10000.0, v2}.
    std::optional<std::vector<double>> channelSeries(int, const std::vector<qint64>& indexes) override
    {
        std::vector<double> values;
        values.reserve(indexes.size());
        for (qint64 k : indexes)
            values.push_back(data().store->getStoredChannelValue(1, k).value_or(-10000.0));
        return values;
    }
    // The channel number is ignored; the answer stays empty until BM_HistoryGraphGif640x480 has
    // saved its picture into `jpeg`.
    std::optional<QByteArray> basicGraph(int) override { return jpeg; }
    QByteArray jpeg;
};

// One instance, built on the first call and shared by the benchmarks, so the picture stored
// through this reference is the one a later query is served.
StoreController& controller()
{
    static StoreController c;
    return c;
}

void BM_GetData10000(benchmark::State& state)
{
    // The arguments are text, as a query carries them, and are built before the loop to stay out
    // of the measured time.
    const OptionalText type = QStringLiteral("1"), n = QStringLiteral("10000"), step = QStringLiteral("1");
    for (auto _ : state) {
        int error = 0;
        OptionalText reply = DataProcessor::sharedInstance().processQuery(controller(), "getData", type, n, step, error);
        benchmark::DoNotOptimize(reply);
        if (error != 0)
            state.SkipWithError("getData failed");
    }
}
BENCHMARK(BM_GetData10000)->Unit(benchmark::kMillisecond);

void BM_Escape100KB(benchmark::State& state)
{
    // A statistics report: mostly ASCII with degree signs, arrows and dashes.
    QString text;
    const QString line = QString::fromUtf8("12 Jan 2025  12.3°C ↑  1013.2 hPa ↘  <b>rain</b> 0.2 mm – gust 23 km/h é\n");
    while (text.size() < 100 * 1024)
        text += line;
    // The loop above stops at or just past 102,400 UTF-16 units, so this cuts the overshoot,
    // possibly in mid-line. The size counts QChars, not UTF-8 bytes.
    text.truncate(100 * 1024);
    for (auto _ : state) {
        // Each pass starts from the unescaped text; reusing one string would feed later passes the
        // result of earlier ones.
        QString copy = text;
        MyHTTPConnection::processInternationalCharacters(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Escape100KB)->Unit(benchmark::kMicrosecond);

void BM_HistoryGraphGif640x480(benchmark::State& state)
{
    // The web graph: 520 x 280 JPEG of the temperature over 50 days.
    FixedHistoryPosition position{50, 0};
    BasicGraph graph;
    graph.setSource(data().source);
    graph.setDataType(kSelTemperature);
    // The graph is given a pointer, so `position` is declared before it and outlives it.
    graph.setHistoryPosition(&position);
    QImage image(520, 280, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be painted before the graph.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&image);
        graph.drawRect(p, QRectF(0, 0, 520, 280));
    }
    // The encoded bytes go straight into the controller's `jpeg`. Drawing and encoding happen
    // before the loop, so only the query is timed.
    QBuffer buffer(&controller().jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);

    const OptionalText selector = QStringLiteral("1"), w = QStringLiteral("640"), h = QStringLiteral("480");
    for (auto _ : state) {
        int error = 0;
        OptionalText reply = ImageProcessor::sharedInstance().processQuery(controller(), "getBasicGraph", selector, w,
                                                                           h, error);
        benchmark::DoNotOptimize(reply);
        if (error != 0)
            state.SkipWithError("getBasicGraph failed");
    }
}
BENCHMARK(BM_HistoryGraphGif640x480)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is in place before the settings are loaded and is destroyed after the
    // application object.
    bench::Home home;
    QApplication app(argc, argv);
    Defaults::sharedInstance().reload();
    SettingsRegistry::registerFactoryDefaults();
    Units::set_units();
    // Log lines are dropped, which keeps their output out of the timings.
    RemoteLog::shared().setSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left over ends the run before
    // a benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
