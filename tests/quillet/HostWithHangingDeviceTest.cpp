// The real driver under the real station host while the device hangs: the
// main thread keeps answering, and a quit does not wait for the device.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include "QuilletTestSupport.h"
#include "support/QuilletPlugin.h"
#include "platform/Defaults.h"
#include "station/StationPlugInManager.h"

namespace {

const QString kDriver = QStringLiteral("Davis WeatherLinkLive");


bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(QuilletUnderTheHost, TheMainThreadAnswersAndAQuitEndsThePollWhileTheDeviceHangs)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installQuillet(folder));
    Defaults::sharedInstance().setObject(device.address(), QStringLiteral("stationIPAddress1"));
    Defaults::sharedInstance().setBool(false, QStringLiteral("sendAdminEmail"));

    auto host = std::make_unique<StationPlugInManager>(nullptr, QStringList{folder});
    ASSERT_TRUE(host->connectToStation(kDriver, QString(), device.address()));
    device.setReply(QStringLiteral("hang"));
    const qsizetype before = device.requestLines().size();
    ASSERT_TRUE(host->startThread(kDriver));
    // The first poll is now waiting for an answer that does not come.
    ASSERT_TRUE(waitUntil([&] { return device.requestLines().size() > before; }, 10000));
    QThread::msleep(200);

    struct Question
    {
        const char* what;
        std::function<void()> ask;
    };
    const Question questions[] = {
        {"isStationIPBased", [&] { EXPECT_TRUE(host->isStationIPBased(kDriver)); }},
        {"isStationUSBBased", [&] { EXPECT_FALSE(host->isStationUSBBased(kDriver)); }},
        {"getLoggerTimeInMinutes", [&] { EXPECT_EQ(host->getLoggerTimeInMinutes(), 10); }},
        {"getWDHardwareCode", [&] { EXPECT_EQ(host->getWDHardwareCode(), 0); }},
        {"getStationAbbreviatedName", [&] { EXPECT_EQ(host->getStationAbbreviatedName(), kDriver); }},
        {"getForecastString", [&] { (void)host->getForecastString(); }},
        {"getConvertedRainStormValue", [&] { (void)host->getConvertedRainStormValue(); }},
        {"getAndResetHighestRainRate", [&] { (void)host->getAndResetHighestRainRate(); }},
        {"getCurrentChannelData", [&] { (void)host->getCurrentChannelData(0); }},
        {"getChannelName", [&] { EXPECT_FALSE(host->getChannelName(0).isEmpty()); }},
        {"readSample", [&] { (void)host->readSample(); }},
        {"getCommsFlag", [&] { (void)host->getCommsFlag(); }},
    };
    // Each answer comes from values taken at connect and start, so none of
    // them waits for the poll (which the device holds for 20 s). The limit
    // leaves room for a busy machine; the slowest answer is printed.
    qint64 slowest = 0;
    for (const Question& q : questions) {
        QElapsedTimer t;
        t.start();
        q.ask();
        EXPECT_LT(t.elapsed(), 1000) << q.what;
        slowest = std::max(slowest, t.elapsed());
    }
    std::printf("slowest answer while the device hangs: %lld ms\n", static_cast<long long>(slowest));
    // Quit while the device still hangs (it holds each request for 20 s).
    QElapsedTimer quit;
    quit.start();
    host->performQuit();
    EXPECT_LT(quit.elapsed(), 3000);
    host.reset();
}
