#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstring>

#include "ImageryTestSupport.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImagery.h"
#include "imagery/imageFetcherThread.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ThreadMessageId.h"
#include "support/FreshSettingsTest.h"

namespace {

QByteArray channelBytes(qint64 location)
{
    QByteArray bytes(8, Qt::Uninitialized);
    std::memcpy(bytes.data(), &location, 8);
    return bytes;
}

} // namespace

TEST(ImageFetcherThread, SaysHelloThenAnswersEachRequestWithTheDownload)
{
    PictureServer server;
    ASSERT_TRUE(server.isUp()) << server.problem().toStdString();
    std::vector<PortMessage> received;
    MessagePort controller([&](const PortMessage& m) { received.push_back(m); });
    PictureDownload::Limits limits;
    limits.transferTimeoutMs = 2000;
    WorkerThread thread(std::make_unique<imageFetcherThread>(limits), QStringLiteral("imageFetcher1"));
    thread.start(controller.ref());
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received[0].msgid, kIFThreadHello);
    const PortRef fetcher = received[0].replyPort;
    ASSERT_FALSE(fetcher.isNull());

    fetcher.send(kIFThreadFetchImage, {server.url(QStringLiteral("/missing")).toUtf8(), channelBytes(2)},
                 controller.ref());
    fetcher.send(kIFThreadFetchImage, {server.url(QStringLiteral("/files/picture.jpg")).toUtf8(), channelBytes(2)},
                 controller.ref());
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }));
    const PortMessage& ready = received[1];
    EXPECT_EQ(ready.msgid, kIFThreadImageReady);
    ASSERT_EQ(ready.components.size(), 2);
    EXPECT_EQ(ready.components[0], server.picture());
    EXPECT_EQ(ready.components[1], channelBytes(2));
    EXPECT_EQ(ready.replyPort, fetcher);
    EXPECT_EQ(received.size(), 2u) << "a failed download sends nothing";
    EXPECT_TRUE(thread.quitAndJoin());
}

struct ImageryArrivalTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().setObject(QStringLiteral("~/Library/Application Support"), QStringLiteral("webPath"));
        Clock::setCurrent(&clock);
        QDir().mkpath(Paths::locationFolder());
        manager = std::make_unique<ImageryDataManager>(0, Paths::locationFolder());
        manager->initLocation();
        imagery = std::make_unique<SkyloomImagery>(host);
    }
    void TearDown() override
    {
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    // 5 March 2024 14:07:30 local time.
    FakeClock clock{double(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)).toSecsSinceEpoch())};
    std::unique_ptr<ImageryDataManager> manager;
    int redraws = 0;
    QStringList desktop;
    // Channel 0's archive; counts the redraws and records the desktop files.
    class Host final : public SkyloomImageryHost
    {
    public:
        explicit Host(ImageryArrivalTest& test) : t(test) {}
        ImageryDataManager* getImageryDataManager(int location) override
        {
            return location == 0 ? t.manager.get() : nullptr;
        }
        void forceRedraw() override { ++t.redraws; }
        void SetDesktopPicture(const QString& path) override { t.desktop << path; }

    private:
        ImageryArrivalTest& t;
    } host{*this};
    std::unique_ptr<SkyloomImagery> imagery;
};

TEST_F(ImageryArrivalTest, APictureIsArchivedUnderItsMinuteAndRedrawsTheViewer)
{
    const QByteArray picture = pictureBytes(Qt::darkCyan);
    imagery->imageryIsReady(picture, 0);
    const QString path = manager->imageryPath() + QStringLiteral("Imagery_14_07_05_03_24_.jpg");
    EXPECT_EQ(readFile(path), picture);
    EXPECT_EQ(QFileInfo(path).lastModified(), clock.nowAsDate());
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(desktop.isEmpty()) << "desktopImageMenu is 0";
}

TEST_F(ImageryArrivalTest, DataThatIsNotAPictureIsDropped)
{
    imagery->imageryIsReady(QByteArray("<html>Service unavailable</html>"), 0);
    imagery->imageryIsReady(QByteArray(), 0);
    EXPECT_TRUE(QDir(manager->imageryPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(manager->index().empty());
    EXPECT_EQ(redraws, 0);
}

TEST_F(ImageryArrivalTest, TheChannelThatFeedsTheDesktopSendsEachNewPicture)
{
    Defaults::sharedInstance().setInteger(1, QStringLiteral("desktopImageMenu"));
    const QByteArray picture = pictureBytes(Qt::yellow);
    imagery->imageryIsReady(picture, 0);
    ASSERT_EQ(desktop.size(), 1);
    EXPECT_EQ(readFile(desktop[0]), picture);
    EXPECT_TRUE(desktop[0].startsWith(SkyloomImagery::desktopPictureFolder() + QStringLiteral("SkyloomDesktopPicture")));
}

// Only http and https are fetched; any other address is said once in the log
// (once for each address the channel is given), never fetched.
TEST_F(ImageryArrivalTest, AnAddressThatIsNotFetchedIsLoggedOnce)
{
    UserLogCapture log;
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("1"), QStringLiteral("imageryOn1"));
    struct Case
    {
        const char* address;
        int lines;  // in the log after three fetch times
    };
    const Case cases[] = {{"file:///home/me/radar.png", 1}, {"file:///home/me/radar.png", 1},
                          {"data:image/png;base64,AAAA", 2}, {"http://127.0.0.1:9/radar.png", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        d.setObject(QString::fromLatin1(c.address), QStringLiteral("imageryURL1"));
        for (int i = 0; i < 3; ++i)
            imagery->fetchImageryForLocation(0);
        EXPECT_EQ(log.lines().size(), c.lines) << log.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(log.lines().value(0).contains(QLatin1String("file:///home/me/radar.png")));
}
