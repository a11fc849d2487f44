// The remote-control server of a running controller (the real driver on a
// fake WeatherLink Live) on three years of stored minutes: a getData series
// over all of them reads the store on the server's thread, each value the
// minute it names, and another address's requests are answered meanwhile;
// none of it waits for the main thread.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <future>
#include <vector>

#include "app/ControllerRemote.h"
#include "app/boot/BootTestSupport.h"
#include "platform/Paths.h"
#include "remote/CustomWebTagProcessor.h"
#include "remote/DataProcessor.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteControlServer.h"
#include "remote/RemoteTestSupport.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/QuilletPlugin.h"
#include "support/StoredMinutes.h"

namespace {

// The stored temperature of a local minute.
double temperatureAt(const LocalTime::Parts& p)
{
    return double((p.day * 1440 + p.hour * 60 + p.minute) % 3000) / 100.0;
}

struct RemoteSeries : BootFixture
{
    struct Source : RemoteControllerSource
    {
        RemoteController* controller = nullptr;
        RemoteController* remoteController() const override { return controller; }
    };

    // A request from `from` on a thread of its own.
    std::future<QByteArray> ask(const char* from, const QByteArray& path)
    {
        const quint16 port = server->port();
        return std::async(std::launch::async, [port, from, path] {
            QTcpSocket socket;
            if (!connectFrom(socket, port, QHostAddress(QString::fromLatin1(from))))
                return QByteArray("<no connection>");
            socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
            return readUntil(
                socket, [](const QByteArray& d) { return d.contains("</html>"); }, 30000);
        });
    }

    std::unique_ptr<ControllerRemote> remote;
    Source source;
    std::unique_ptr<RemoteControlServer> server;

    void TearDown() override
    {
        server.reset();
        remote.reset();
        BootFixture::TearDown();
    }
};

}  // namespace

TEST_F(RemoteSeries, AThreeYearSeriesIsReadOffTheMainThreadWhileAnotherAddressIsAnswered)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    // The program's clock a quarter of an hour behind the real one (the
    // driver stamps its updates on the real clock), and every minute of the
    // three years and some weeks before it stored.
    const double now = std::floor(double(QDateTime::currentSecsSinceEpoch()) / 60.0) * 60.0 - 900 + 5;
    timers.setWallClock(now);
    storeMinutesBetween(now - 5 - (3 * 525600 + 40000) * 60.0, now - 5 - 120, temperatureAt);
    Defaults& d = Defaults::sharedInstance();
    d.setInteger(9, QStringLiteral("docsVersion"));
    d.setBool(true, QStringLiteral("locationSet"));
    startOnWeatherLink(device.address());
    SkyloomDataManager* store = controller->get_SLdatamanager();
    ASSERT_TRUE(store);

    remote = std::make_unique<ControllerRemote>(*controller);
    source.controller = remote.get();
    RemoteProcessors processors;
    processors.discovery = &DiscoveryProcessor::sharedInstance();
    processors.webtag = &CustomWebTagProcessor::sharedInstance();
    processors.data = &DataProcessor::sharedInstance();
    processors.image = &ImageProcessor::sharedInstance();
    server = std::make_unique<RemoteControlServer>(source, Paths::resource(QStringLiteral("Web")), processors);
    QString error;
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0, &error, false)) << error.toStdString();

    // Three years of minutes, every 158th: 9980 values.
    const int64_t n = 3 * 525600, step = 158;
    const QByteArray seriesPath = "/data/getData/1/" + QByteArray::number(n) + "/" + QByteArray::number(step);
    auto values = [](const QByteArray& page) {
        std::vector<double> v;
        const QRegularExpression real(QStringLiteral("<real>([^<]*)</real>"));
        for (auto it = real.globalMatch(spanText(page, QStringLiteral("RESULT"))); it.hasNext();)
            v.push_back(it.next().captured(1).toDouble());
        return v;
    };
    // The main thread is held (it runs no events until every answer is in):
    // the series from one address and another address's current value,
    // channel list and channel of a type are answered all the same, none of
    // them waiting for the main thread.
    std::future<QByteArray> answer = ask("127.0.0.2", seriesPath);
    std::vector<std::pair<const char*, std::future<QByteArray>>> others;
    for (const char* path : {"/data/getChannelValue/0", "/discovery/channelList", "/discovery/getChannelOfType/1"})
        others.emplace_back(path, ask("127.0.0.3", path));
    for (auto& [path, other] : others) {
        const QByteArray page = other.get();
        EXPECT_EQ(spanText(page, QStringLiteral("ERROR")), QStringLiteral("0")) << path << page.left(300).constData();
    }
    const QByteArray page = answer.get();
    ASSERT_EQ(spanText(page, QStringLiteral("ERROR")), QStringLiteral("0")) << page.left(300).constData();
    const std::vector<double> series = values(page);
    ASSERT_EQ(series.size(), size_t((n + step - 1) / step));
    // Each value is the one of the minute its index names; only the few
    // minutes the clocks skip in spring hold none.
    size_t read = 0;
    for (size_t j = 0; j < series.size(); ++j) {
        if (series[j] == DataProcessor::kNoReading)
            continue;
        ++read;
        const int64_t k = int64_t(j) * step;
        const double t = double(store->getDateFromIndex(k).toSecsSinceEpoch());
        ASSERT_NEAR(series[j], temperatureAt(LocalTime::split(t)), 1e-9) << "index " << k;
    }
    EXPECT_GT(read, series.size() * 99 / 100);
}
