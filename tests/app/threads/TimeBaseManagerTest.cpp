/*
 * Drives TimeBaseManager through simulated timers and a settable wall clock, and compares the
 * moments at which samples are fetched with the expected time grid. The fixture is itself the
 * sample source: each readSample() appends the current clock time to fetches, so that list shows
 * which ticks sampled and when. Such a test sets the wall clock first, then arms the fetch timer,
 * then advances time and compares the list. The first test checks the delay arithmetic alone,
 * without a fixture, and the last reads the getters without the simulated clock.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "app/MinuteWorkAdapter.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

double utc(int h, int m, double s)
{
    // The seconds are added after the conversion, as a double, so a fraction such as 29.3
    // survives; QTime only gets whole minutes.
    return double(QDateTime(QDate(2026, 3, 10), QTime(h, m), Qt::UTC).toSecsSinceEpoch()) + s;
}

QString hms(double t)
{
    // The format has no milliseconds, so a fetch at 12:02:30.2 is noted as 12:02:30 and the lists
    // can be compared by whole seconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(t * 1000.0), Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}

struct TimeBaseFixture : ::testing::Test, ControllerFixture
{
    QStringList fetches;
    struct Source final : SampleSource
    {
        explicit Source(TimeBaseFixture& f) : f(f) {}
        WeatherSample readSample() override
        {
            f.fetches << hms(f.clock.now());
            return completeRecord();
        }
        TimeBaseFixture& f;
    } source{*this};
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();

    TimeBaseFixture()
    {
        // A station whose record is always complete: every fetch tick takes
        // one sample, and the test notes when.
        controller->have_hw_wx = 1;
        controller->setSampleSource(&source);
        // A test that needs another period overwrites this value before it arms the fetch timer.
        Defaults::sharedInstance().setInteger(120, QStringLiteral("SampleTime"));
        Defaults::sharedInstance().setInteger(9, QStringLiteral("docsVersion"));
        Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
    }
    static WeatherSample completeRecord()
    {
        WeatherSample r;
        r.temperature_C = r.dewpoint_C = r.rainRate_mmh = r.rainTotal_mm = r.averageWindspeed_kmh = r.rh = 0;
        r.pressure_mB = 1000;
        return r;
    }
};

} // namespace

// The expected target is 30 s after the next multiple that lies strictly after now. At 12:00:00
// that multiple is 12:02:00, giving 120 + 30 = 150. At 12:00:29.3 the point 12:00:30 is only 0.7 s
// off, but it is skipped in favour of 12:02:30, so a tick that comes a little early does not fetch
// twice.
TEST(TimeBaseGrid, DelayLandsThirtySecondsAfterEachMultiple)
{
    struct Case
    {
        double now;
        qint64 sampleTime;
        // Whole seconds, rounded down: from 12:00:29.3 to 12:02:30 is 120.7 s, expected as 120,
        // and from 12:00:30.2 it is 119.8 s, expected as 119.
        qint64 delay;
    } cases[] = {
        {utc(12, 0, 0.0), 120, 150},   // first fetch 12:02:30
        {utc(12, 0, 29.3), 120, 120},  // a tick a little early
        {utc(12, 0, 30.2), 120, 119},  // a tick a little late
        {utc(12, 1, 0.0), 120, 90},    // after a retry 60 s past a multiple
        {utc(0, 0, 0.0), 300, 330},    // 00:05:30
        {utc(0, 5, 30.0), 300, 300},   // 00:10:30
        {utc(12, 0, 0.0), 0, 150},     // no period: the factory 120 s
        {utc(12, 0, 0.0), -300, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeBaseManager::gridDelay(c.now, c.sampleTime), c.delay) << hms(c.now).toStdString() << " " << c.sampleTime;
}

TEST_F(TimeBaseFixture, FetchesFollowTheGridFromTheInitialFetch)
{
    timers.setWallClock(utc(11, 59, 50.0));
    // The first fetch is expected 10 s after 11:59:50 and off the grid. The tick at 12:00:00 then
    // joins the grid with a delay of 150 s. This test never sets the run state itself; it expects
    // the call to have done so.
    timeBase.setup_initial_fetch_timer(0);
    EXPECT_TRUE(timeBase.runState());
    timers.advanceTo(utc(12, 9, 0.0));
    EXPECT_EQ(fetches, (QStringList{"12:00:00", "12:02:30", "12:04:30", "12:06:30", "12:08:30"}));
}

TEST_F(TimeBaseFixture, SampleTimeOfFiveMinutes)
{
    Defaults::sharedInstance().setInteger(300, QStringLiteral("SampleTime"));
    timers.setWallClock(utc(0, 0, 0.0));
    timeBase.setRunState(true);
    timeBase.reset_fetch_timer();
    // Stops short of the next grid point, 00:20:30, so exactly three fetches are due.
    timers.advanceTo(utc(0, 16, 0.0));
    EXPECT_EQ(fetches, (QStringList{"00:05:30", "00:10:30", "00:15:30"}));
}

TEST_F(TimeBaseFixture, NonPositiveSampleTimeSamplesOnTheFactoryGrid)
{
    Defaults::sharedInstance().setInteger(0, QStringLiteral("SampleTime"));
    timers.setWallClock(utc(12, 0, 0.0));
    timeBase.setRunState(true);
    timeBase.reset_fetch_timer();
    timers.advanceTo(utc(12, 5, 0.0));
    EXPECT_EQ(fetches, (QStringList{"12:02:30", "12:04:30"}));
}

TEST_F(TimeBaseFixture, ARescheduleReplacesOneTickOnly)
{
    timers.setWallClock(utc(12, 0, 0.0));
    timeBase.setRunState(true);
    timeBase.reset_fetch_timer();
    timers.advanceTo(utc(12, 2, 30.0));
    // The retry takes the place of the pending tick. When it fires at 12:03:00, the next multiple
    // is 12:04:00, so the grid resumes 90 s later at 12:04:30.
    timeBase.rescheduleInNSecs(30);  // a retry issued at the 12:02:30 tick
    timers.advanceTo(utc(12, 4, 40.0));
    // Expected to fetch one second later, at 12:04:41. From there the next multiple is 12:06:00,
    // so 109 s bring the ticks back to 12:06:30.
    timeBase.adaptiveSampleUpdatePlease();
    timers.advanceTo(utc(12, 7, 0.0));
    EXPECT_EQ(fetches, (QStringList{"12:02:30", "12:03:00", "12:04:30", "12:04:41", "12:06:30"}));
}

TEST_F(TimeBaseFixture, WithRunClearTheGridTicksWithoutSampling)
{
    timers.setWallClock(utc(12, 0, 0.0));
    timeBase.setRunState(false);
    timeBase.reset_fetch_timer();
    timers.advanceTo(utc(12, 5, 0.0));
    EXPECT_TRUE(fetches.isEmpty());
    ASSERT_NE(timer(TimeBaseManager::get_weather_timer), nullptr);
    EXPECT_TRUE(timer(TimeBaseManager::get_weather_timer)->isActive());
    // Nothing re-arms the timer here. The fetch at 12:06:30 shows that the ticks kept rescheduling
    // themselves while the run state was clear.
    timeBase.setRunState(true);
    timers.advanceTo(utc(12, 7, 0.0));
    EXPECT_EQ(fetches, (QStringList{"12:06:30"}));
}

TEST_F(TimeBaseFixture, PeriodicTimersReachTheController)
{
    int minutes = 0;
    struct CountedMinutes final : MinuteWorkAdapter
    {
        // A reference to the test's own counter, because the controller takes ownership of the
        // adapter.
        int& minutes;
        CountedMinutes(SkyloomController& c, int& count) : MinuteWorkAdapter(c), minutes(count) {}
        void processNightTime() override { ++minutes; }  // the first step of each minute's work
    };
    controller->setMinuteWork(std::make_unique<CountedMinutes>(*controller, minutes));
    // No real hour equals -1, so the final comparison can only hold if a tick has written the
    // field.
    controller->last_hour = -1;
    EXPECT_EQ(timer(TimeBaseManager::check_threads_timer)->interval(), 900.0);
    EXPECT_EQ(timer(TimeBaseManager::dailyCalcsTimer)->interval(), 30.0);
    EXPECT_EQ(timer(TimeBaseManager::WDKickTimer), nullptr);
    timeBase.setupWDKickTimer();
    timers.advance(120.0);
    EXPECT_EQ(minutes, 2);
    // The daily calculations noted the hour.
    EXPECT_EQ(controller->last_hour, clock.nowAsDate().toLocalTime().time().hour());
}

TEST(TimeBaseClock, GettersCountFrom1970)
{
    Clock::setCurrent(nullptr);
    const double now = TimeBaseManager::sharedInstance().getCoreCurrentTimeSinceReferenceDate();
    // 1.6e9 seconds after 1970 falls in September 2020. A count from 2001, the reference date of
    // Apple's Foundation, would not pass it until 2051.
    EXPECT_GT(now, 1.6e9);
    // The two getters are read at different moments and one gives whole seconds, hence the
    // tolerance.
    EXPECT_NEAR(TimeBaseManager::sharedInstance().getCurrentTimeAsDate().toSecsSinceEpoch(), now, 5.0);
}
