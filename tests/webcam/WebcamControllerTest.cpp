#include <gtest/gtest.h>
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

// The overlay's changes come from the scripting getters: now (the newest
// sample) less the stored value of an hour (pressure: three hours) ago.
TEST(WebcamOverlayWeather, ChangesAreTheScriptingGettersOfEachLine)
{
    const WeatherSample s = [] {  // each value 100 and its channel type, metric units
        WeatherSample s;
        s.temperature_C = 101;
        s.dewpoint_C = 102;
        s.rh = 112;
        s.pressure_mB = 104;
        s.averageWindspeed_kmh = 106;
        s.gust10m_kmh = 117;
        s.rainRate_mmh = 109;
        s.dailyRain_mm = 110;
        s.rainTotal_mm = 111;
        s.solar_WM2 = 123;
        return s;
    }();
    const QHash<QString, double> past = {
        {"getTemperature1HourAgoConverted", 98.0},       {"getDewpoint1HourAgoConverted", 100.0},
        {"getRH1HourAgoConverted", 120.0},               {"getPressure3HoursAgoConverted", 103.5},
        {"getWindspeed1HourAgoConverted", 100.0},        {"getWindGust1HourAgoConverted", 110.0},
        {"getWindDirection1HourAgoConverted", 200.0},    {"getPrecipitation1HourAgoConverted", 109.0},
        {"getDailyPrecipitation1HourAgoConverted", 115.0}, {"getSolarRadiation1HourAgoConverted", 23.0}};
    // The store's changes: now less the stored value of the channel type an
    // hour (pressure: three hours) ago; the rain counter's none this hour.
    const QHash<int, double> pastByType = {{1, 98.0},   {2, 100.0},  {12, 120.0}, {4, 103.5},
                                           {6, 100.0},  {17, 110.0}, {9, 109.0},  {11, 111.0}, {23, 23.0}};
    SampleScriptingHost host(
        s, [&past](const QString& operation) { return past.value(operation, -1.0); },
        [&pastByType](int type, std::optional<double> now, ChangePeriod, int) -> std::optional<double> {
            if (!now || !pastByType.contains(type))
                return std::nullopt;
            return *now - pastByType.value(type);
        });
    const OverlayWeather weather =
        SkyloomController::overlayWeatherFrom(host, [](int selector) { return selector == 21 ? 250.0 : 0.5 * selector; });
    const std::array<double, 10> values = {0.5, 1, 4.5, 2, 11, 6, 250, 3.5, 7, 8.5};
    // Daily rain: the rain the store counts over the hour.
    const std::array<double, 10> changes = {3, 2, -8, 0.5, 6, 7, 50, 0, 0, 100};
    EXPECT_EQ(weather.values, values);
    EXPECT_EQ(weather.deltas, changes);
}
