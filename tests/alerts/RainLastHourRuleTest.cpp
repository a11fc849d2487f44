// A rule on the rain of the last hour (today's rain rising by more than an
// amount) over the store's today's rain now and an hour ago, as the
// controller's live data reads them.
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <utility>

#include "AlertsTestSupport.h"
#include "alerts/ChannelLiveData.h"
#include "alerts/QuantityMenu.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "platform/Paths.h"
#include "store/WriteTestSupport.h"

using namespace alertstest;

namespace {

class RainLastHourRule : public WriteTest
{
protected:
    // The store's figures, as the controller hands them to the rules.
    struct Source final : ChannelLiveSource
    {
        SkyloomDataManager* store = nullptr;
        WeatherSample stationSample() override { return {}; }
        std::optional<double> dailyRain() override { return store->getDailyRainConverted(); }
        std::optional<double> dailyRain1HourAgo() override { return store->getDailyRain1HourAgoConverted(); }
    };
    struct Host final : CustomAlertHost
    {
        void displayNotification(const QString& title, const QString&) override { fired << title; }
        QStringList fired;
    };
};

}  // namespace

// Rain that fell in yesterday's last hour is no rain of today's an hour ago;
// a day whose minutes up to an hour ago hold no reading of the counter has
// no rain then, which is unknown, not 0: a rise over the hour is none.
TEST_F(RainLastHourRule, RisesOnlyByTodaysRainAndNeverFromAnUnknownHourAgo)
{
    // 9 June 23:00-23:59 and 10 June 00:00-02:30, a minute each: each
    // (m, fields) gives the fields from minute m of 10 June on (negative:
    // before its midnight).
    auto minutes = [](std::initializer_list<std::pair<int, const char*>> from) {
        std::string lines;
        for (int m = -60; m <= 150; ++m) {
            const char* fields = "";
            for (const auto& [start, f] : from)
                if (m >= start)
                    fields = f;
            lines += line(m < 0 ? 9 : 10, (m + 1440) % 1440 / 60, (m + 1440) % 60, fields);
        }
        return lines;
    };
    const struct
    {
        const char* name;
        std::string lines;
        int hour, minute;  // now
        double today, anHourAgo;  // NaN: none
        bool fires;
    } cases[] = {
        {"1 mm in yesterday's last hour, 0.5 mm since midnight",
         minutes({{-60, "P:0.00 "}, {-30, "P:1.00 "}, {10, "P:1.50 "}}), 0, 40, 0.5, 0.0, true},
        {"no reading of the counter today until 01:40",
         minutes({{-60, "P:0.50 "}, {0, "T:10.00 "}, {100, "P:1.00 "}, {120, "P:1.50 "}}), 2, 30, 1.0, std::nan(""),
         false},
        {"no rain", minutes({{-60, "P:3.00 "}}), 2, 30, 0.0, 0.0, false},
    };
    for (const char* zone : {"Europe/London", "Pacific/Auckland", "America/New_York"}) {
        SCOPED_TRACE(zone);
        TestEnvironment::setTimeZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QDir(Paths::dataFolder()).removeRecursively();
            writeMonth(2025, 6, c.lines);
            auto dm = makeStore(local(2025, 6, 10, c.hour, c.minute, 10));
            Source source;
            source.store = dm.get();
            ChannelLiveData live(source);
            const LiveReading rain = live.dailyRain();
            EXPECT_NEAR(rain.value, c.today, 1e-9);
            if (std::isnan(c.anHourAgo)) {
                EXPECT_TRUE(std::isnan(rain.hourAgo)) << rain.hourAgo;
            } else {
                EXPECT_NEAR(rain.hourAgo, c.anHourAgo, 1e-9);
            }

            FakeRulesHost rulesHost(&live);
            SkyloomRulesController rules(rulesHost);
            rules.initWithController();
            const int row = rowOf(rules, QuantityMenu::kDailyRain);
            ASSERT_GE(row, 0);
            rules.appendRule(rule(QStringLiteral("Rain this hour"), row, 6, QStringLiteral("0.3")));
            rules.appendRule(rule(QStringLiteral("Less rain"), row, 7, QStringLiteral("0.3")));
            Host host;
            customAlert engine(0, host);
            engine.setLiveData(&live);
            engine.setRulesController(&rules);
            engine.checkRules(QString());
            EXPECT_EQ(host.fired.join(QLatin1Char('|')).toStdString(),
                      c.fires ? "***Custom Alert 'Rain this hour' Triggered***" : "");
        }
    }
    TestEnvironment::setTimeZone("Europe/London");
}
