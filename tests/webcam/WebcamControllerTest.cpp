#include <gtest/gtest.h>
#include <cmath>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/threads/ThreadsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/ThreadMessageId.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamOverlay.h"
#include "remote/ScriptingKeys.h"
#include "support/SampleScriptingHost.h"
#include "weather/SampleValues.h"

namespace {

// Stands in for the custom web pages thread: says hello and records the
// messages it receives.
class RecordingPagesWorker : public Worker
{
public:
    // Atomic because the worker raises it while the test body polls it through waitFor.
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
    // Set before the video starts, so that a picture saved by mistake would land in this temporary
    // directory, where the last check looks for it.
    Defaults::sharedInstance().setObject(web.path(), QStringLiteral("webPath"));
    RecordingPagesWorker* pages = nullptr;
    // The factory gives the worker away and keeps only a borrowed pointer, which may be used once
    // the factory has run; the wait for the worker's port comes before its first use.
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

    // Status 0 is a webcam that failed to start, 1 a disabled one. Both must answer the request at
    // once, or the pages thread would wait for a picture that cannot come.
    for (int status : {0, 1}) {
        controller->setWebCamStatus(status);
        // The counter is never reset, so the reply is measured against its value before the
        // request: 0 to 1 in the first round, 1 to 2 in the second.
        const int before = pages->framesReady;
        controller->handlePortMessage(PortMessage{kCustomWebWebcamRequest, {}, PortRef()});
        ASSERT_TRUE(waitFor([&] { return pages->framesReady == before + 1; })) << status;
        EXPECT_EQ(controller->getVideoController()->pendingRequests(), 0) << status;
        EXPECT_EQ(controller->getVideoController()->waitFrames(), 0) << status;
    }
    // With status 2 the request stays pending. No frame is pushed here, so still no file appears.
    controller->setWebCamStatus(2);
    controller->handlePortMessage(PortMessage{kCustomWebWebcamRequest, {}, PortRef()});
    EXPECT_EQ(controller->getVideoController()->pendingRequests(), int(SkyloomVideoController::CustomWeb));
    EXPECT_FALSE(QFileInfo::exists(web.path() + QStringLiteral("/SLWeb/webcam.jpg")));
}

// Each overlay line's change is the host's change of its quantity over the
// hour (pressure: three hours), from the newest sample's value, metric; a
// line without a change reads none.
TEST(WebcamOverlayWeather, EachLineTakesTheChangeOfItsQuantityFromTheNewestSample)
{
    const WeatherSample s = [] {  // each value 100 and its channel type, metric units
        WeatherSample s;
        s.temperature_C = 101;
        s.dewpoint_C = 102;
        s.rh = 112;
        s.pressure_mB = 104;
        s.averageWindspeed_kmh = 106;
        s.gust10m_kmh = 117;
        s.averageWinddirection_degrees = 108;
        s.rainRate_mmh = 109;
        s.dailyRain_mm = 110;
        s.rainTotal_mm = 111;
        s.solar_WM2 = 123;
        return s;
    }();
    // The change answers its type and selector as a number (three hours: negative), none for the solar radiation.
    SampleScriptingHost host(s, [&s](int type, std::optional<double> now, ChangePeriod period, int selector) {
        EXPECT_EQ(now, sampleChannelValue(s, type)) << type;
        if (type == 23)
            return std::optional<double>();
        // Type 12 with selector 9 gives 1209; type 4 with selector 4 over three hours gives -404.
        // A wrong type, selector or period thus shows in the number.
        const double code = type * 100 + selector;
        return std::optional<double>(period == ChangePeriod::ThreeHours ? -code : code);
    });
    const OverlayWeather weather =
        SkyloomController::overlayWeatherFrom(host, [](int selector) { return selector == 21 ? 250.0 : 0.5 * selector; });
    // The values come from the second callback, half the selector: 4.5 for humidity means selector
    // 9, and 250 is the special answer for selector 21.
    const std::array<double, 10> values = {0.5, 1, 4.5, 2, 11, 6, 250, 3.5, 7, 8.5};
    EXPECT_EQ(weather.values, values);
    // The ninth change, 1107, is of type 11, the rain total, although its line shows the daily
    // rain.
    const std::array<double, 9> changes = {101, 201, 1209, -404, 605, 1705, 706, 907, 1107};
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(weather.deltas[i], changes[i]) << i;
    // The host's empty answer must become NaN, the mark for a missing change, and not 0.
    EXPECT_TRUE(std::isnan(weather.deltas[9]));
}
