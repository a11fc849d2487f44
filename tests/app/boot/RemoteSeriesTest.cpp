// The remote-control server of a running controller on three years of
// stored minutes: a getData series over all of them reads the store on the
// server's thread, each value the minute it names; and while a series waits
// for the store, another address's requests are answered and the main thread
// goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <future>
#include <thread>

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

    // Runs the main thread's events until `answer` is ready.
    static QByteArray whileServing(std::future<QByteArray>& answer)
    {
        QDeadlineTimer deadline(60000);
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? answer.get() : QByteArray();
    }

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
    // Every minute from March 2023 to the start, 10 March 2026 12:00.
    storeMinutesBetween(BootTest::at(2023, 3, 1, 0, 0), BootTest::at(2026, 3, 10, 11, 58), temperatureAt);
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    Defaults::sharedInstance().setInteger(9, QStringLiteral("docsVersion"));
    Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
    ASSERT_TRUE(controller->start({}));
    StationPlugInManager* host = controller->getStationPlugInManager();
    ASSERT_TRUE(host);
    ASSERT_TRUE(StationTest::waitFor([host] { return host->immediateSample().time > 0; }));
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
    {
        std::future<QByteArray> answer = ask("127.0.0.2", seriesPath);
        const QByteArray page = whileServing(answer);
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

    // A long job holds the store: the series waits for it on its own thread,
    // while another address's current value and channel list are answered
    // and the main thread runs its events.
    std::promise<void> held, done;
    std::thread job([&] {
        QMutexLocker locker(&store->lock());
        held.set_value();
        done.get_future().wait_for(std::chrono::seconds(20));
    });
    held.get_future().wait();
    std::future<QByteArray> waiting = ask("127.0.0.2", seriesPath);
    QThread::msleep(200);  // the series is under way
    bool mainThreadRan = false;
    QTimer::singleShot(0, [&] { mainThreadRan = true; });
    for (const char* path : {"/data/getChannelValue/0", "/discovery/channelList", "/discovery/getChannelOfType/1"}) {
        std::future<QByteArray> other = ask("127.0.0.3", path);
        const QByteArray page = whileServing(other);
        EXPECT_EQ(spanText(page, QStringLiteral("ERROR")), QStringLiteral("0")) << path << page.left(300).constData();
    }
    EXPECT_TRUE(mainThreadRan);
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    done.set_value();
    job.join();
    const QByteArray page = whileServing(waiting);
    EXPECT_EQ(values(page).size(), size_t((n + step - 1) / step)) << page.left(300).constData();
}
