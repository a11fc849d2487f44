// The web tag, data and image domains with any command and parameters: the
// numbers and sizes a client sends are bounded before anything is read or
// drawn, and every answer is a reply or one of the domain's codes.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/CustomWebTagProcessor.h"
#include "remote/DataProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"

namespace {

class Controller : public RemoteController
{
public:
    void logRCPRequest() override {}
    std::optional<QList<RemoteChannel>> channelList() override { return std::nullopt; }
    std::optional<qint64> findChannelOfType(int) override { return 0; }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return std::nullopt; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override { return std::nullopt; }
    StationComms stationComms() override { return {}; }
    qint64 uptime() override { return 1; }
    std::optional<LegacyExtras> legacyExtras() override { return std::nullopt; }
    WeatherSample newestSample() override
    {
        WeatherSample s;
        s.cloudBase_ft = 1000.0;
        return s;
    }
    std::optional<RemoteChannelReading> channelReading(qint64 index) override
    {
        return index == 0 ? RemoteChannelReading{500, 1000.0} : RemoteChannelReading{};
    }
    std::optional<bool> channelExists(int type) override { return type == 1; }
    std::optional<std::vector<double>> channelSeries(int, const std::vector<qint64>& indexes) override
    {
        if (indexes.size() > size_t(DataProcessor::kMaxValues) + 1)
            std::abort();
        return std::vector<double>(indexes.size(), 1.5);
    }
    // No graph: the sizes are read and bounded, nothing is drawn (a drawing
    // of up to 4096 x 4096 would outlast a fuzz run).
    std::optional<QByteArray> basicGraph(int) override { return std::nullopt; }
    std::optional<QString> webTagValue(const QString& tag) override { return tag; }
    std::optional<QString> statQueryResult(const QString& query) override { return query; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_remote_queries";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    static Controller controller;
    Q_UNUSED(offscreen);
    RemoteLog::shared().setSink([](const QString&) {});

    // "domain/command/p1/p2/p3" from the input (a web tag: the whole input).
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 512)));
    const QStringList parts = text.split(QLatin1Char('/'));
    auto part = [&](int i) -> OptionalText { return i < parts.size() ? OptionalText(parts.at(i)) : std::nullopt; };
    const QString domain = parts.value(0), command = parts.value(1);
    int error = 0;
    OptionalText reply;
    if (domain == u"data") {
        reply = DataProcessor::sharedInstance().processQuery(controller, command, part(2), part(3), part(4), error);
        if (error < -7 || error > 0)
            std::abort();
    } else if (domain == u"image") {
        reply = ImageProcessor::sharedInstance().processQuery(controller, command, part(2), part(3), part(4), error);
        if (error < -8 || error > 0 || (reply && error != 0))
            std::abort();
    } else {
        reply = CustomWebTagProcessor::sharedInstance().processTag(controller, text, error);
        if (error != 0 && error != -1)
            std::abort();
    }
    return 0;
}
