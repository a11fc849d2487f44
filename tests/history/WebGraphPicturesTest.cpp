// JPEG pictures of the built-in graphs asked for from other threads: each
// is drawn on the thread that asks, the main thread only handing over the
// store source, and arrives whole; a request whose source the main thread
// cannot hand over (quitting, or busy past the limit) gets no picture instead
// of waiting for ever.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <future>
#include <cmath>
#include <thread>

#include "GeneratedMinutes.h"
#include "app/ControllerRemote.h"
#include "app/threads/ThreadsTestSupport.h"
#include "history/BasicGraph.h"
#include "history/WebGraphPictures.h"
#include "remote/ImageProcessor.h"
#include "remote/MyHTTPConnection.h"
#include "support/FreshSettingsTest.h"
#include "weather/DataSelector.h"

namespace {

struct WebGraphPicturesTest : FreshSettingsTest, WebGraphPictures::Host
{
    std::shared_ptr<GeneratedMinutes> minutes =
        std::make_shared<GeneratedMinutes>(3000, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    std::atomic<int> drawn{0};
    std::unique_ptr<WebGraphPictures> pictures;

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        minutes->set(kSelTemperature, [](int64_t k) { return 10 + 8 * std::cos(double(k) / 229.0); });
        minutes->set(kSelPressure, [](int64_t k) { return 1010 + 0.01 * double(k); });
        pictures = std::make_unique<WebGraphPictures>(*this);
    }
    std::shared_ptr<HistoryGraphSource> webSource(int) override
    {
        ++drawn;
        return source ? source : minutes;
    }
    std::shared_ptr<HistoryGraphSource> source;  // instead of `minutes`
    void TearDown() override
    {
        pictures.reset();
        FreshSettingsTest::TearDown();
    }

    // Runs the main thread's events until every thread is done.
    static void serveUntilDone(std::vector<std::thread>& threads, const std::atomic<int>& finished)
    {
        QDeadlineTimer deadline(20000);
        while (finished.load() < int(threads.size()) && !deadline.hasExpired())
            QTest::qWait(5);
        for (std::thread& t : threads)
            t.join();
    }
};

} // namespace

TEST_F(WebGraphPicturesTest, PicturesAskedForFromTwoThreadsArriveWholeAndOfTheirOwnQuantity)
{
    const QByteArray temperature = pictures->webGraphViewDraw(kSelTemperature, 0);
    const QByteArray pressure = pictures->webGraphViewDraw(kSelPressure, 0);
    ASSERT_NE(temperature, pressure);
    // The picture a graph view of the web size draws.
    BasicGraph view;
    view.setSource(minutes);
    view.setDataType(kSelTemperature);
    view.setWebGraph(0);
    view.resize(WebGraphPictures::kWidth, WebGraphPictures::kHeight);
    EXPECT_EQ(temperature, view.getAsJPEG());

    std::atomic<int> finished{0};
    QByteArray fromThreads[2];
    std::vector<std::thread> threads;
    const int selectors[2] = {kSelTemperature, kSelPressure};
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            fromThreads[i] = pictures->webGraphViewDraw(selectors[i], 0);
            ++finished;
        });
    serveUntilDone(threads, finished);

    EXPECT_EQ(fromThreads[0], temperature);
    EXPECT_EQ(fromThreads[1], pressure);
    const QImage decoded = QImage::fromData(fromThreads[1], "JPEG");
    EXPECT_EQ(decoded.size(), QSize(WebGraphPictures::kWidth, WebGraphPictures::kHeight));
}

// Minutes whose reading holds the drawing until the test lets it go.
struct HeldMinutes : GeneratedMinutes
{
    using GeneratedMinutes::GeneratedMinutes;
    void beginReading() override
    {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        reading.set_value();
        go.wait_for(std::chrono::seconds(5));
    }
    std::atomic<bool> onMainThread{true};
    std::promise<void> reading, release;
    std::shared_future<void> go = release.get_future().share();
};

TEST_F(WebGraphPicturesTest, APictureIsDrawnOnTheThreadThatAsksWhileTheMainThreadGoesOn)
{
    auto held = std::make_shared<HeldMinutes>(3000, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    held->set(kSelTemperature, [](int64_t k) { return 10 + 8 * std::cos(double(k) / 229.0); });
    source = held;
    std::future<void> reading = held->reading.get_future();
    QByteArray picture;
    std::thread caller([&] { picture = pictures->webGraphViewDraw(kSelTemperature, 0); });
    // The main thread hands the source over, then is free while the caller
    // reads the minutes and draws.
    QDeadlineTimer deadline(10000);
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QTest::qWait(5);
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_FALSE(held->onMainThread);
    held->release.set_value();
    caller.join();
    source.reset();
    EXPECT_EQ(picture, pictures->webGraphViewDraw(kSelTemperature, 0));
}

TEST_F(WebGraphPicturesTest, ARequestTheMainThreadCannotServeInTimeGetsNoPicture)
{
    QByteArray picture("unset");
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        picture = pictures->webGraphViewDraw(kSelTemperature, 0, 200);
        returned = true;
    });
    // The main thread is held up (a blocking call, a modal loop that does not
    // run our events) for longer than the limit.
    QDeadlineTimer deadline(10000);
    while (!returned && !deadline.hasExpired())
        QThread::msleep(10);
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(picture.isEmpty());
    // When the main thread gets to it, the abandoned request draws nothing.
    const int before = drawn;
    QTest::qWait(50);
    EXPECT_EQ(drawn, before);
}

namespace {
struct WebGraphPicturesAtQuit : FreshSettingsTest, ControllerFixture
{
};
} // namespace

TEST_F(WebGraphPicturesAtQuit, ARequestWaitingWhenTheQuitBeginsReturnsAtOnceWithNoPicture)
{
    QByteArray picture("unset");
    std::atomic<bool> asked{false};
    std::atomic<bool> returned{false};
    QElapsedTimer waited;
    std::thread caller([&] {
        asked = true;
        waited.start();
        picture = controller->webGraphViewDraw(kSelTemperature, 0, 60000);
        returned = true;
    });
    while (!asked)
        QThread::msleep(1);
    QThread::msleep(50);  // the caller is waiting; the main thread is busy quitting
    controller->shutdownThreads();
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(picture.isEmpty());
    EXPECT_LT(waited.elapsed(), 30000);  // released by the quit, not by the minute's limit
    // Later requests get nothing at once.
    std::thread late([&] { picture = controller->webGraphViewDraw(kSelTemperature, 0, 60000); });
    late.join();
    EXPECT_TRUE(picture.isEmpty());
}

namespace {
struct RemotePictures : FreshSettingsTest, ControllerFixture
{
};
} // namespace

// A remote request for a built-in graph gets a picture for the quantity of
// one of the fifteen graphs and "Basic graph not found." for any other
// number; an unknown custom graph or text window is not found either.
TEST_F(RemotePictures, OnlyTheBuiltInGraphsAndKnownItemsArePictures)
{
    ControllerRemote remote(*controller);
    const struct
    {
        const char* command;
        const char* p1;
        int code;  // 0: a picture
    } cases[] = {
        {"getBasicGraph", "1", 0},   {"getBasicGraph", "18", 0},  {"getBasicGraph", "999", -8},
        {"getBasicGraph", "12", -8}, {"getBasicGraph", "0", -8},  {"getBasicGraph", "-1", -8},
        {"getCustomGraph", "424242", -5}, {"getCustomTextWindow", "424242", -5},
    };
    for (const auto& c : cases) {
        int code = 99;
        const OptionalText reply = ImageProcessor::sharedInstance().processQuery(
            remote, QString::fromLatin1(c.command), QString::fromLatin1(c.p1), std::nullopt, std::nullopt, code);
        EXPECT_EQ(reply.has_value(), c.code == 0) << c.command << " " << c.p1;
        EXPECT_EQ(code, c.code) << c.command << " " << c.p1;
    }
    EXPECT_EQ(MyHTTPConnection::errorDescription(QStringLiteral("image"), -8, false),
              QStringLiteral("Basic graph not found."));
    EXPECT_EQ(MyHTTPConnection::errorDescription(QStringLiteral("image"), -5, false),
              QStringLiteral("Custom graph not found - check UID."));
}
