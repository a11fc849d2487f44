// The remote-control routing with any request target: decoding, splitting,
// numbers, the discovery commands, escaping and the page fill.
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "remote/DiscoveryProcessor.h"
#include "remote/MyHTTPConnection.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "remote/RequestPath.h"

namespace {

class Controller : public RemoteController
{
public:
    void logRCPRequest() override {}
    std::optional<QList<RemoteChannel>> channelList() override
    {
        return QList<RemoteChannel>{{QStringLiteral("Outside <&>"), 1, true, 1}, {QStringLiteral("Synth"), 503, false, 8}};
    }
    std::optional<qint64> findChannelOfType(int type) override { return type == 1 ? 0 : -1; }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return QList<RemoteNamedItem>{}; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override
    {
        return QList<RemoteAlertRule>{{QStringLiteral("Frost"), true}};
    }
    StationComms stationComms() override { return {}; }
    qint64 uptime() override { return 1; }
    std::optional<LegacyExtras> legacyExtras() override { return std::nullopt; }
};

// Echoes the command back, as a web tag processor with any reply would.
class Echo : public RemoteQueryProcessor
{
public:
    OptionalText processQuery(RemoteController&, const QString& command, const OptionalText& p1, const OptionalText&,
                              const OptionalText&, int& error) override
    {
        error = 0;
        return command + p1.value_or(QString());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_remote_route";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static RemotePages pages = [] {
        RemotePages p;
        const QByteArray page = "<span id=\"RESULT\">%%RESULT%%</span>%%ERROR%%%%ERRORDESCRIPTION%%%%TIME%%"
                                "%%PROCESS_TIME%%%%OTHER%%";
        p.index.setText(page);
        p.discovery.setText(page);
        p.help.setText(page);
        return p;
    }();
    static Echo echo;
    static RemoteProcessors processors{&echo, &DiscoveryProcessor::sharedInstance(), &echo, &echo};
    static Controller controller;
    RemoteLog::shared().setSink([](const QString&) {});

    const QString target = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    MyHTTPConnection connection(pages, processors);
    connection.setController(&controller);
    const std::optional<RemoteReply> reply = connection.httpResponseForMethod(QStringLiteral("GET"), target);
    if (!reply)
        __builtin_trap();
    // Nothing the client sent may come back as markup: what follows the
    // result (the codes, their texts, the times) holds none, and a web tag
    // reply is escaped. Discovery, data and image replies are the
    // processors' own markup.
    const QByteArray& body = reply->body;
    const qsizetype end = body.lastIndexOf("</span>");
    if (end < 0 || body.indexOf('<', end + 7) >= 0)
        __builtin_trap();
    if (RequestPath::split(target).domain() == u"webtag" && body.count('<') != 2)
        __builtin_trap();
    return 0;
}
