#include <gtest/gtest.h>

#include "ImageryTestSupport.h"
#include "app/threads/ThreadsTestSupport.h"
#include "imagery/ImageryArchiveName.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImagery.h"
#include "platform/Paths.h"
#include "support/FreshSettingsTest.h"

namespace {

struct ImageryControllerTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        ASSERT_TRUE(server.isUp()) << server.problem().toStdString();
        QDir().mkpath(Paths::locationFolder());
        fixture = std::make_unique<ControllerFixture>();
        // Only the imagery fetchers run; the rest of the start-up chain is skipped.
        for (WorkerRole role : {WorkerRole::Wunderground, WorkerRole::CWOP, WorkerRole::CustomWebPages,
                                WorkerRole::FTP1, WorkerRole::FTP2, WorkerRole::FTP3, WorkerRole::CustomCGI,
                                WorkerRole::Alerts, WorkerRole::SimpleWebPages})
            fixture->controller->registerWorker(role, nullptr);
    }
    void TearDown() override
    {
        fixture.reset();
        FreshSettingsTest::TearDown();
    }
    PictureServer server;
    std::unique_ptr<ControllerFixture> fixture;
};

} // namespace

// The whole road: the controller's fetcher threads say hello, a channel's
// request goes to its thread, the download comes back through the
// controller's dispatcher and lands in the channel's archive.
TEST_F(ImageryControllerTest, AFetchedPictureReachesTheChannelArchive)
{
    SkyloomController& c = *fixture->controller;
    c.startUpSteps().makeImageryStores();
    c.launchWatchdog();
    c.launchImageFetchers();
    ASSERT_TRUE(waitFor([&] { return !c.getIFThreadPort(2).isNull(); }));

    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("imageryOn3"));
    Defaults::sharedInstance().setObject(server.url(QStringLiteral("/files/picture.jpg")), QStringLiteral("imageryURL3"));
    ImageryDataManager* archive = c.getImageryDataManager(2);
    ASSERT_TRUE(archive);
    archive->initLocation();
    c.getImagery()->fetchImageryForLocation(2);
    ASSERT_TRUE(waitFor([&] { return !archive->index().empty(); }));
    EXPECT_EQ(archive->readPicture(archive->index().front()), server.picture());
    EXPECT_EQ(archive->index().front().file_name, ImageryArchiveName::fileNameFor(fixture->clock.nowAsDate()));
}
