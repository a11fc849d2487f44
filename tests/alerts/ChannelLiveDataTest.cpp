// The rules' live data over the channel interface of a real driver host:
// values in the user's units, and invalid readings or a gap an hour ago
// read as unknown, so a rule on them stays false.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "AlertsTestSupport.h"
#include "alerts/ChannelLiveData.h"
#include "alerts/QuantityMenu.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"

using namespace alertstest;
using namespace StationTest;

namespace {

class ChannelLiveDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::sharedInstance().setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
        const QString folder = dir.path() + QStringLiteral("/plugins");
        ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        fixturePath = dir.path() + QStringLiteral("/fixture.json");
        fx = fixture({1, 4, 12}, {-1.0, 1013.0, 80.0});
        writeJson(fixturePath, fx);
        ASSERT_TRUE(host->connectToStation(QStringLiteral("Scripted Station"), fixturePath, QString()));
        ASSERT_TRUE(host->startThread(QStringLiteral("Scripted Station")));
        QObject* driver = host->driverObject(QStringLiteral("Scripted Station"));
        ASSERT_TRUE(waitFor([&] { return driver->property("updateCount").toInt() >= 1; }));
        ASSERT_TRUE(host->stopUpdateThread(true));
        host->calibration().setEntries({});

        channels = std::make_unique<ChannelInterface>(host.get(), &stored);
        live = std::make_unique<ChannelLiveData>(source);
    }
    void poll()
    {
        writeJson(fixturePath, fx);
        host->pollOnce();
    }

    QTemporaryDir dir;
    QString fixturePath;
    QJsonObject fx;
    struct Context : StationHostContext
    {
        double convert(double v, int sel) override { return sel == 1 ? v * 1.8 + 32 : v; }   // a °F user
        void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
    } ctx;
    ChannelInterfaceContext stored;
    std::unique_ptr<StationPlugInManager> host;
    std::unique_ptr<ChannelInterface> channels;
    bool hourAgoUsable = true;
    std::optional<double> rainToday;  // the store's rain of today
    // The interface's channels, and the stored temperature an hour ago (-5)
    // while the hour-ago switch is on.
    class Source final : public ChannelLiveSource
    {
    public:
        explicit Source(ChannelLiveDataTest& test) : t(test) {}
        const ChannelInterface* channels() const override { return t.channels.get(); }
        std::optional<double> hourAgo(int type) override
        {
            if (!t.hourAgoUsable)
                return std::nullopt;
            return type == 1 ? std::optional<double>(-5.0) : std::optional<double>(1000.0);
        }
        WeatherSample stationSample() override { return t.host->immediateSample(); }
        std::optional<double> dailyRain() override { return t.rainToday; }

    private:
        ChannelLiveDataTest& t;
    } source{*this};
    std::unique_ptr<ChannelLiveData> live;
};

} // namespace

TEST_F(ChannelLiveDataTest, AboveThirtyComparesInTheUsersFahrenheit)
{
    QDir(Paths::dataFolder()).removeRecursively();
    FakeRulesHost rulesHost(live.get());
    SkyloomRulesController rules(rulesHost);
    rules.initWithController();
    ASSERT_EQ(rules.quantityMenu()[1].selector, 0);   // the temperature row
    rules.appendRule(rule(QStringLiteral("Above 30"), 1, 4, QStringLiteral("30")));   // -1 °C is 30.2 °F
    rules.appendRule(rule(QStringLiteral("Rise"), 1, 6, QStringLiteral("8")));       // from 23 °F: 7.2 °F
    // The notifications' titles.
    struct Host final : CustomAlertHost
    {
        void displayNotification(const QString& title, const QString&) override { fired << title; }
        QStringList fired;
    } host;
    QStringList& fired = host.fired;
    customAlert engine(0, host);
    engine.setLiveData(live.get());
    engine.setRulesController(&rules);
    engine.checkRules(QString());
    EXPECT_EQ(fired, QStringList{QStringLiteral("***Custom Alert 'Above 30' Triggered***")});
    const LiveReading r = live->channel(0);
    EXPECT_NEAR(r.value, 30.2, 1e-9);
    EXPECT_NEAR(r.change(), 7.2, 1e-9);
}

TEST_F(ChannelLiveDataTest, InvalidReadingsAndGapsReadAsUnknown)
{
    setReading(fx, 0, -1.0, false);
    poll();
    EXPECT_TRUE(std::isnan(live->channel(0).value));
    EXPECT_NEAR(live->channel(1).value, 1013.0, 1e-9);
    hourAgoUsable = false;
    EXPECT_TRUE(std::isnan(live->channel(1).hourAgo));
    // Channels the interface does not have: the fallback rows 500 and 501
    // of a station without them, and anything past the end.
    EXPECT_TRUE(std::isnan(live->channel(500).value));
    EXPECT_TRUE(std::isnan(live->channel(-1).value));
}

// Today's rain of a station whose day holds no reading of the rain counter is
// unknown, not 0: a rule "daily rain below 1" stays false there.
TEST_F(ChannelLiveDataTest, ADayWithoutARainReadingFiresNoDailyRainRule)
{
    struct Host final : CustomAlertHost
    {
        void displayNotification(const QString& title, const QString&) override { fired << title; }
        QStringList fired;
    };
    const struct
    {
        std::optional<double> rain;
        bool fires;
    } cases[] = {{std::nullopt, false}, {0.4, true}, {0.0, true}, {3.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rain ? *c.rain : -1.0);
        QDir(Paths::dataFolder()).removeRecursively();
        FakeRulesHost rulesHost(live.get());
        SkyloomRulesController rules(rulesHost);
        rules.initWithController();
        const int row = rowOf(rules, QuantityMenu::kDailyRain);
        ASSERT_GE(row, 0);
        rules.appendRule(rule(QStringLiteral("Dry"), row, 5, QStringLiteral("1")));
        rainToday = c.rain;
        EXPECT_EQ(std::isnan(live->dailyRain().value), !c.rain);
        Host host;
        customAlert engine(0, host);
        engine.setLiveData(live.get());
        engine.setRulesController(&rules);
        engine.checkRules(QString());
        EXPECT_EQ(!host.fired.isEmpty(), c.fires);
    }
}
