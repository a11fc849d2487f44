// The remote-control server while the store fills a gap after a restart: the
// store's write path with its station archive, and a controller whose tags
// read the store under its lock, as the program's do.
#include "store/WriteTestSupport.h"

#include <atomic>
#include <future>
#include <thread>

#include "platform/Paths.h"
#include "remote/CustomWebTagProcessor.h"
#include "remote/RemoteControlServer.h"
#include "store/StationArchive.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

// A station's archive that holds the gap filling at its first question until
// the test lets it go, and has no records.
class HeldArchive : public StationArchive
{
public:
    qint64 getLoggerTimeInMinutes() override { return 10; }
    bool downloadHistoricalFromHW(const QDateTime&) override
    {
        entered.set_value();
        go.wait_for(std::chrono::seconds(30));
        return false;
    }
    bool getHistoricalFromHW(const QDateTime&, HistoricalRecord*) override { return false; }
    bool getOldestHistoricalFromHW(HistoricalRecord*) override { return false; }
    qint64 findChannelOfType(ChannelType) override { return -1; }
    double getCalibrationOffset(qint64) override { return 0; }
    void waitBeforeRetry(double) override {}

    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
};

// Tags are the newest stored temperature, read under the store's lock.
class StoreController : public FakeRemoteController
{
public:
    std::optional<QString> webTagValue(const QString&) override
    {
        ++asked;
        QMutexLocker locker(&store->lock());
        return QString::number(store->getSampleByIndex(0).temperature_C);
    }
    SkyloomDataManager* store = nullptr;
    std::atomic<int> asked{0};
};

struct Source : RemoteControllerSource
{
    RemoteController* controller = nullptr;
    RemoteController* remoteController() const override { return controller; }
};

QByteArray ask(quint16 port, const char* from, const QByteArray& path)
{
    QTcpSocket socket;
    if (!connectFrom(socket, port, QHostAddress(QString::fromLatin1(from))))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return readUntil(socket, [](const QByteArray& d) { return d.contains("</html>"); });
}

}  // namespace

class ServingDuringGapFill : public WriteTest
{};

TEST_F(ServingDuringGapFill, AnotherAddressIsAnsweredWhileTheStoreFillsAGap)
{
    // The previous sample 41 minutes before the new one: a gap to rebuild.
    writeMonth(2025, 6, line(10, 12, 0, "T:10.00 "));
    auto dm = makeStore(local(2025, 6, 10, 12, 0, 10));
    HeldArchive archive;
    dm->setStationArchive(&archive);

    StoreController controller;
    controller.store = dm.get();
    Source source;
    source.controller = &controller;
    RemoteProcessors processors;
    processors.webtag = &CustomWebTagProcessor::sharedInstance();
    RemoteControlServer server(source, Paths::resource(QStringLiteral("Web")), processors);
    QString error;
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0, &error, false)) << error.toStdString();

    std::future<void> fill =
        std::async(std::launch::async, [&] { store(*dm, local(2025, 6, 10, 12, 41, 10), at(20)); });
    ASSERT_EQ(archive.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // While the station's archive is read, the store is open to readers.
    EXPECT_EQ(spanText(ask(server.port(), "127.0.0.2", "/webtag/CT$"), QStringLiteral("ERRORDESCRIPTION")),
              QStringLiteral("OK"));

    // A long job holds the store: a tag waits for it, another address's
    // help page does not.
    std::promise<void> held, done;
    std::thread job([&] {
        QMutexLocker locker(&dm->lock());
        held.set_value();
        done.get_future().wait_for(std::chrono::seconds(30));
    });
    held.get_future().wait();
    std::future<QByteArray> tag =
        std::async(std::launch::async, [&] { return ask(server.port(), "127.0.0.2", "/webtag/CT$"); });
    for (int i = 0; i < 2000 && controller.asked < 2; ++i)
        QThread::msleep(10);
    EXPECT_EQ(controller.asked, 2);  // the tag waits for the store
    const QByteArray help = ask(server.port(), "127.0.0.3", "/help");
    EXPECT_EQ(spanText(help, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK")) << help.left(300).constData();
    done.set_value();
    job.join();
    EXPECT_EQ(spanText(tag.get(), QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));

    archive.release.set_value();
    fill.get();
    EXPECT_EQ(dm->getSampleByIndex(30).validation, 4);  // the gap was rebuilt
    EXPECT_NEAR(dm->getSampleByIndex(30).temperature_C, 10 + 11 * 10.0 / 40, 0.005);
    server.stop();
}
