#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/threads/ThreadsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/ThreadMessageId.h"
#include "webcam/SkyloomVideoController.h"

namespace {

// Stands in for the custom web pages thread: says hello and records the
// messages it receives.
class RecordingPagesWorker : public Worker
{
public:
    std::atomic<int> framesReady{0};

protected:
    void threadMethod() override { sendToController(kCustomWebThreadHello); }
    void handlePortMessage(const PortMessage& message) override
    {
        if (message.msgid == kWebcamFrameReady)
            ++framesReady;
    }
};

struct WebcamControllerTest : ::testing::Test, ControllerFixture
{
    QTemporaryDir web;
};

} // namespace

TEST_F(WebcamControllerTest, RequestWithoutARunningWebcamWritesNothingButIsAnswered)
{
    ASSERT_TRUE(web.isValid());
    Defaults::sharedInstance().setObject(web.path(), QStringLiteral("webPath"));
    RecordingPagesWorker* pages = nullptr;
    controller->registerWorker(WorkerRole::CustomWebPages, [&pages](SkyloomController&) {
        auto w = std::make_unique<RecordingPagesWorker>();
        pages = w.get();
        return w;
    });
    controller->launchWatchdog();
    controller->launchCustomWebPagesUpdateThread();
    ASSERT_TRUE(waitFor([&] { return !controller->workerPort(WorkerRole::CustomWebPages).isNull(); }));
    controller->launchLiveVideo();
    ASSERT_NE(controller->getVideoController(), nullptr);

    for (int status : {0, 1}) {
        controller->setWebCamStatus(status);
        const int before = pages->framesReady;
        controller->handlePortMessage(PortMessage{kCustomWebWebcamRequest, {}, PortRef()});
        ASSERT_TRUE(waitFor([&] { return pages->framesReady == before + 1; })) << status;
        EXPECT_EQ(controller->getVideoController()->pendingRequests(), 0) << status;
        EXPECT_EQ(controller->getVideoController()->waitFrames(), 0) << status;
    }
    controller->setWebCamStatus(2);
    controller->handlePortMessage(PortMessage{kCustomWebWebcamRequest, {}, PortRef()});
    EXPECT_EQ(controller->getVideoController()->pendingRequests(), int(SkyloomVideoController::CustomWeb));
    EXPECT_FALSE(QFileInfo::exists(web.path() + QStringLiteral("/SLWeb/webcam.jpg")));
}
