/*
 * Drives the remote picture fetcher against a test picture server, with a fake clock and
 * hand-advanced timers so that the waits between passes need no real time. The fixture points the
 * settings at the server, start() builds the fetcher and sets it going, and the host stores each
 * finished pass as elapsed seconds and result. The tests move time forward, then compare those
 * passes, or the picture on disk, with what the settings ask for.
 */
#include <gtest/gtest.h>

#include "ImageryTestSupport.h"
#include "app/threads/ThreadsTestSupport.h"
#include "imagery/SkyloomVideoRemoteFetcherThread.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Timers.h"
#include "support/FreshSettingsTest.h"

namespace {

struct RemoteFetcherTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        ASSERT_TRUE(server.isUp()) << server.problem().toStdString();
        Clock::setCurrent(&clock);
        Timers::setFactory(timers.factory());
        Defaults& d = Defaults::sharedInstance();
        d.setObject(QStringLiteral("~/Library/Application Support"), QStringLiteral("webPath"));
        d.setInteger(2, QStringLiteral("webCamSource"));
        d.setObject(QStringLiteral("1"), QStringLiteral("WebCamGlobalEnabled"));
        d.setObject(server.url(QStringLiteral("/files/picture.jpg")), QStringLiteral("webcamRemoteFileURL"));
        d.setInteger(600, QStringLiteral("MovieCaptureRateInSeconds"));
        QDir().mkpath(Paths::applicationSupport());
    }
    void TearDown() override
    {
        // The fetcher goes first, while the clock and timer factory it ran under are still
        // installed.
        fetcher.reset();
        Timers::setFactory(nullptr);
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    // The window switch; records each pass's time and result.
    class Host final : public RemoteWebcamHost
    {
    public:
        explicit Host(RemoteFetcherTest& test) : t(test) {}
        bool getWebCamVisible() override { return t.visible; }
        void pictureReady(bool written) override { t.passes.push_back({t.clock.now() - t.t0, written}); }

    private:
        RemoteFetcherTest& t;
    };

    void start()
    {
        PictureDownload::Limits limits = SkyloomVideoRemoteFetcherThread::webcamLimits();
        limits.transferTimeoutMs = 2000;
        fetcher = std::make_unique<SkyloomVideoRemoteFetcherThread>(std::make_unique<Host>(*this), limits);
        fetcher->SkyloomVideoRemoteFetcherThreadMethod();
    }
    std::vector<double> times() const
    {
        std::vector<double> t;
        for (auto& p : passes)
            t.push_back(p.first);
        return t;
    }
    QString file() const { return SkyloomVideoRemoteFetcherThread::path() + SkyloomVideoRemoteFetcherThread::kFileName; }

    PictureServer server;
    FakeClock clock{1'700'000'000.0};
    // Read from clock, so it must stay declared below it; members are initialised in declaration
    // order.
    double t0 = clock.now();
    ManualTimers timers{clock};
    bool visible = true;
    std::unique_ptr<SkyloomVideoRemoteFetcherThread> fetcher;
    std::vector<std::pair<double, bool>> passes;
};

} // namespace

TEST_F(RemoteFetcherTest, AShownWindowIsFedEveryFiveSecondsAndAtOnceWhenAsked)
{
    start();
    timers.advanceTo(t0 + 18);
    // The first pass ends 8 seconds after the start, the next ones 5 seconds apart.
    EXPECT_EQ(times(), (std::vector<double>{8, 13, 18}));
    ASSERT_TRUE(passes.back().second);
    const QImage written(file());
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QImage::fromData(server.picture()).size());

    // Shown again by the user: the next pass starts at once, and the
    // passes go on five seconds apart from it.
    timers.advanceTo(t0 + 19.5);
    fetcher->forceUpdate();
    timers.advanceTo(t0 + 25);
    // The forced pass at 19.5 replaces the one due at 23, and the next follows at 19.5 + 5 = 24.5.
    EXPECT_EQ(times(), (std::vector<double>{8, 13, 18, 19.5, 24.5}));
}

TEST_F(RemoteFetcherTest, AHiddenWindowWaitsTheCaptureRateUpToFiveMinutes)
{
    visible = false;
    start();
    timers.advanceTo(t0 + 8 + 3 * 300);
    // SetUp() asks for 600 seconds, yet the gaps are 300, so the cap decides here.
    EXPECT_EQ(times(), (std::vector<double>{8, 308, 608, 908}));

    // The wait begun at 908 still lasts its 300 seconds; the new rate counts from the pass at
    // 1208, which puts the next one at 1238.
    Defaults::sharedInstance().setInteger(0, QStringLiteral("MovieCaptureRateInSeconds"));
    timers.advanceTo(t0 + 908 + 300 + 30);
    EXPECT_EQ(times().back(), 908 + 300 + 30) << "0 reads as 30 seconds";
}

TEST_F(RemoteFetcherTest, AFailureRemovesThePictureSoTheWebcamShowsItsPlaceholder)
{
    start();
    timers.advanceTo(t0 + 8);
    ASSERT_TRUE(QFileInfo::exists(file()));
    for (const char* path : {"/notpicture", "/missing", "/tofile"}) {
        // A file is put back for each path, so its absence shows that this very pass removed it,
        // not the one before.
        ASSERT_TRUE(writeFile(file(), "stale"));
        Defaults::sharedInstance().setObject(server.url(QString::fromLatin1(path)), QStringLiteral("webcamRemoteFileURL"));
        fetcher->forceUpdate();
        timers.advance(1);
        EXPECT_FALSE(passes.back().second) << path;
        EXPECT_FALSE(QFileInfo::exists(file())) << path;
    }
    // Another source: no fetch at all.
    Defaults::sharedInstance().setInteger(0, QStringLiteral("webCamSource"));
    const size_t before = passes.size();
    // At five seconds apart, these 60 seconds would have held twelve passes.
    timers.advance(60);
    EXPECT_EQ(passes.size(), before);
}

// The passes keep their settings; a changed web folder takes the picture from
// the next pass.
TEST_F(RemoteFetcherTest, AChangedWebFolderTakesThePictureFromTheNextPass)
{
    start();
    timers.advanceTo(t0 + 8);
    ASSERT_TRUE(QFileInfo::exists(file()));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid() && QDir().mkpath(other.path() + QStringLiteral("/SLWeb")));
    Settings::webPath.set(other.path());
    // The fetcher is not restarted: the pass at 13 is the first after the change and must already
    // use the new folder.
    timers.advanceTo(t0 + 13);
    EXPECT_TRUE(
        QFileInfo::exists(other.path() + QStringLiteral("/SLWeb/") + SkyloomVideoRemoteFetcherThread::kFileName));
}
