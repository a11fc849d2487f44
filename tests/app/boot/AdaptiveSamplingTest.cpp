// Adaptive sampling: the thresholds with their debounce, and the two
// lock-outs (120 s after the first record, 60 s after each sample).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

#include "app/boot/BootTestSupport.h"
#include "app/AdaptiveSampling.h"

namespace {

constexpr qint64 kT0 = 1'773'000'000;

WeatherSample record(double temperature, double pressure = 1000, qint64 humidity = 60, double rainTotal = 5,
                     double rainRate = 0)
{
    WeatherSample r;
    r.temperature_C = temperature;
    r.pressure_mB = pressure;
    r.rh = double(humidity);
    r.rainTotal_mm = rainTotal;
    r.rainRate_mmh = rainRate;
    return r;
}

// Feeds the first record at kT0, then each of `later` 10 s apart starting
// well after both lock-outs; answers the reason pending or fired after each.
std::vector<int> reasons(const WeatherSample& first, const std::vector<WeatherSample>& later)
{
    AdaptiveSampling as;
    as.handleAdaptiveSampling(first, true, kT0);
    std::vector<int> out;
    qint64 t = kT0 + 200;
    for (const WeatherSample& r : later) {
        as.handleAdaptiveSampling(r, true, t);
        out.push_back(as.checkASTick() ? -1 : as.needToSample());  // -1: an early sample was asked for
        t += 10;
    }
    return out;
}

} // namespace

TEST(AdaptiveSampling, ThresholdsAndDebounce)
{
    struct Case
    {
        const char* name;
        WeatherSample first;
        std::vector<WeatherSample> later;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"temperature beyond 0.04 for three updates", record(15.00),
         {record(15.05), record(15.06), record(15.05)}, {0, 0, -1}},
        {"temperature back within in between", record(15.00), {record(15.05), record(15.02), record(15.05)}, {0, 0, 0}},
        {"temperature exactly 0.04 does not count", record(15.00), {record(15.04), record(15.04), record(15.04)},
         {0, 0, 0}},
        {"pressure beyond 0.06", record(15, 1000.0), {record(15, 1000.07), record(15, 1000.07), record(15, 1000.07)},
         {0, 0, -1}},
        {"pressure exactly 0.06 does not count", record(15, 1000.0),
         {record(15, 1000.06), record(15, 1000.06), record(15, 1000.06)}, {0, 0, 0}},
        {"humidity by 1 never counts", record(15, 1000, 60), {record(15, 1000, 61), record(15, 1000, 61),
                                                              record(15, 1000, 61), record(15, 1000, 61)},
         {0, 0, 0, 0}},
        {"humidity by 2 for three updates", record(15, 1000, 60),
         {record(15, 1000, 62), record(15, 1000, 62), record(15, 1000, 62)}, {0, 0, -1}},
        {"a rain total change counts at once", record(15, 1000, 60, 5.0), {record(15, 1000, 60, 5.2)}, {-1}},
        {"a rain rate change counts at once", record(15, 1000, 60, 5.0, 0.0), {record(15, 1000, 60, 5.0, 1.2)},
         {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reasons(c.first, c.later), c.expected);
    }
}

TEST(AdaptiveSampling, NothingBeforeTheStartLockOutThenOncePerMinute)
{
    AdaptiveSampling as;
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.0), true, kT0);
    // The rain keeps changing; the reason waits for the start lock-out.
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.2), true, kT0 + 60);
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.4), true, kT0 + 120);
    EXPECT_FALSE(as.checkASTick());
    EXPECT_EQ(as.needToSample(), AdaptiveSampling::RainTotal);
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.4), true, kT0 + 121);
    EXPECT_TRUE(as.checkASTick());
    EXPECT_FALSE(as.checkASTick());  // asked for once

    // The early sample renews the references; a change 30 s later waits
    // until more than 60 s have passed since that sample.
    as.reset_AS_lockout(kT0 + 122);
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.4), true, kT0 + 130);
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.6), true, kT0 + 152);
    EXPECT_FALSE(as.checkASTick());
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.6), true, kT0 + 182);
    EXPECT_FALSE(as.checkASTick());
    as.handleAdaptiveSampling(record(15, 1000, 60, 5.6), true, kT0 + 183);
    EXPECT_TRUE(as.checkASTick());
}

TEST(AdaptiveSampling, TurnedOffItComparesNothingAndGoesOnWhenTurnedOn)
{
    AdaptiveSampling as;
    as.handleAdaptiveSampling(record(15), false, kT0);
    EXPECT_FALSE(as.reference().initted);
    as.handleAdaptiveSampling(record(15), true, kT0);
    as.handleAdaptiveSampling(record(15, 1000, 60, 9), false, kT0 + 300);
    EXPECT_EQ(as.needToSample(), AdaptiveSampling::None);
    as.handleAdaptiveSampling(record(15, 1000, 60, 9), true, kT0 + 310);
    EXPECT_TRUE(as.checkASTick());
}

// The station thread's record reaches adaptive sampling, and the main
// thread, told of the request, moves the next fetch to one second later. No
// timer polls for it: only the main thread's events run in between.
TEST_F(BootFixture, AnEarlySampleIsFetchedOneSecondAfterTheRequest)
{
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();
    timeBase.init(controller.get());
    timeBase.setRunState(true);
    timeBase.reset_fetch_timer();
    Defaults::sharedInstance().setBool(true, QStringLiteral("AdaptiveSampleTimeCB"));
    controller->handleAdaptiveSampling(record(15, 1000, 60, 5.0));
    timers.advance(130);
    controller->handleAdaptiveSampling(record(15, 1000, 60, 5.2));
    QCoreApplication::processEvents();
    const TimeBaseTimer* fetch = timeBase.timer(TimeBaseManager::get_weather_timer);
    ASSERT_NE(fetch, nullptr);
    EXPECT_EQ(fetch->interval(), 1.0);
}
