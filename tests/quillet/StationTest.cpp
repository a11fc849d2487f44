/*
 * Polls a station with scripted answers and checks its readings, failure recovery, gusts,
 * averages, rain and battery mails, with no network and a clock the tests set. Each test builds a
 * rig in which poll() queues one answer and runs one update, while fail() runs updates with
 * nothing queued. Results are read by channel number, from the station's counters, and from the
 * logs, mails and link actions recorded on the way. The station carries state from poll to poll,
 * so the number and order of polls in a test matter, and independent cases each need a new rig.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QuilletTestSupport.h"
#include "WLLChannelTable.h"
#include "WLLStation.h"

using QuilletTest::dataWith;
using QuilletTest::mainRecord;

namespace {

// These texts are compared whole, so a change of wording in the driver has to be made here too.
const QString kStopped = QStringLiteral(
    "***DavisWLLiveDriver - comms have stopped responding. Trying to reset the comms...");
const QString kResetOk = QStringLiteral("***Davis IP reset successful.");
const QString kResetFailed = QStringLiteral("***Davis comms has stopped responding. COULD NOT RESET IT!");
const QString kWindMessage = QStringLiteral(
    "Invalid wind direction! Check anemometer, wiring, ISS connections and batteries (if applicable).");

// An answer with every sensor group present, so that a poll of it refuses nothing.
QJsonObject fullData(const QJsonObject& mainChanges = {}, const QJsonObject& insideChanges = {})
{
    // The inside record can be overridden member by member like the main one; the barometer record
    // is fixed.
    QJsonObject inside{{"data_structure_type", 4}, {"temp_in", 70.0}, {"hum_in", 40.0}};
    for (auto it = insideChanges.begin(); it != insideChanges.end(); ++it)
        inside.insert(it.key(), it.value());
    return dataWith({mainRecord(mainChanges), inside,
                     QJsonObject{{"data_structure_type", 3}, {"bar_sea_level", 30.0}}});
}

// Answers carry wind speeds in mph and the channels report km/h, so tests state km/h and convert:
// 200 km/h is sent as about 124.27 mph.
double mphFor(double kmh)
{
    return kmh / 1.609344;
}

struct Rig
{
    // Members are built in the order declared, and the station is given the host, so the host must
    // stay first.
    RecordingHost host;
    WLLStation station{host};
    ScriptedLink link;

    Rig()
    {
        station.prepareToRun();
        // prepareToRun() logs a line of its own; dropping it lets tests compare the complete log.
        host.logs.clear();
    }
    void poll(const QJsonObject& data)
    {
        // A station does not fetch over a closed link, so the answer would stay queued. Tests that
        // closed the link must open it before polling.
        link.answers.append(data);
        station.updateData(link);
    }
    void fail(int times = 1)
    {
        // Drops answers left unfetched, so that each update really fails. With an empty queue
        // fetch() returns false.
        link.answers.clear();
        for (int i = 0; i < times; ++i)
            station.updateData(link);
    }
    WLLReading ch(int i) const { return station.getChannelData(i); }
    // This count and bad_comms run on from poll to poll, so tests that look at one poll take the
    // difference.
    quint64 implausible() const { return station.acceptedRecord().implausible_data; }
    quint64 badComms() const { return station.acceptedRecord().bad_comms; }
};

} // namespace

TEST(QuilletStation, GoodPollsNeitherCountFailuresNorReport)
{
    Rig r;
    EXPECT_EQ(r.station.getTimeOfLastUpdate(), 0.0);
    for (int i = 0; i < 3; ++i)
        r.poll(fullData());
    EXPECT_EQ(r.station.failCount(), 0);
    EXPECT_EQ(r.station.resetCount(), 0);
    EXPECT_TRUE(r.host.logs.isEmpty());
    EXPECT_TRUE(r.host.mails.isEmpty());
    // Shows that fullData() has nothing the station refuses, which the refusal counts in later
    // tests rely on.
    EXPECT_EQ(r.implausible(), 0u);
    EXPECT_EQ(r.ch(59).value, 3.0);
    EXPECT_TRUE(r.ch(59).valid);
    EXPECT_EQ(r.ch(60).value, 0.0);
    EXPECT_EQ(r.station.getTimeOfLastUpdate(), r.host.time);
    EXPECT_NEAR(r.ch(0).value, 20.0, 1e-9);
    EXPECT_TRUE(r.ch(0).valid);
}

TEST(QuilletStation, FailedPollsCloseReopenAndResetTheConnection)
{
    Rig r;
    r.host.bools[QStringLiteral("sendAdminEmail")] = true;
    r.poll(fullData());
    const double lastGood = r.station.getTimeOfLastUpdate();
    const WLLReading tempBefore = r.ch(0);
    // Moves the clock on from the last good poll, so a failed poll that stamped its time would be
    // caught below.
    r.host.time += 100;

    r.fail(2);
    // The first two failures are tolerated: no action and nothing counted.
    EXPECT_TRUE(r.link.actions.isEmpty());
    EXPECT_EQ(r.badComms(), 0u);

    r.fail();   // third: close, pause, reopen
    EXPECT_EQ(r.link.actions, (QStringList{"sleep", "pause", "awake"}));
    // Counting starts at the third failure, so this is 1 and not 3.
    EXPECT_EQ(r.badComms(), 1u);
    r.fail();
    EXPECT_EQ(r.badComms(), 2u);
    EXPECT_TRUE(r.host.logs.isEmpty());

    r.link.actions.clear();
    r.fail();   // fifth: also a reset, counted as well
    EXPECT_EQ(r.link.actions, (QStringList{"sleep", "pause", "awake", "reset"}));
    // The fifth failure adds two, one for the poll and one for the reset: 2 + 2 = 4.
    EXPECT_EQ(r.badComms(), 4u);
    EXPECT_EQ(r.host.logs, (QStringList{kStopped, kResetOk}));
    // Fatal on a wrong count, because the lines below index the list. One mail announces the reset
    // and one gives its outcome.
    ASSERT_EQ(r.host.mails.size(), 2);
    EXPECT_EQ(r.host.mails[0].body, "Comms to station have failed, trying to reset. Results to follow...");
    EXPECT_EQ(r.host.mails[0].subject, "Skyloom: Station Driver advice.");
    EXPECT_EQ(r.host.mails[1].body, "Comms reset successful.");
    EXPECT_EQ(r.host.mails[1].subject, "Skyloom: Station Driver advice.");

    // A failed poll leaves the readings and the time of the last update alone.
    EXPECT_EQ(r.station.getTimeOfLastUpdate(), lastGood);
    EXPECT_EQ(r.ch(0).value, tempBefore.value);
    EXPECT_EQ(r.ch(0).valid, tempBefore.valid);
    // Channel 60 agrees with bad_comms and so shows 4, although five polls have failed.
    EXPECT_EQ(r.ch(60).value, 4.0);
}

TEST(QuilletStation, ClosedConnectionIsReopenedWithoutFetching)
{
    Rig r;
    r.link.open = false;
    r.link.awakeSucceeds = false;
    r.fail();
    EXPECT_EQ(r.link.fetches, 0);
    // With the link already closed, recovery starts at the first failure instead of the third.
    EXPECT_EQ(r.link.actions, (QStringList{"sleep", "pause", "awake"}));
    EXPECT_EQ(r.badComms(), 0u);   // counted only from the third failure
}

TEST(QuilletStation, FailedResetMailsOnceAndOnlyWhenAdminMailIsOn)
{
    Rig r;
    // With both switched off the link stays closed after each recovery attempt, so the failures
    // form one unbroken run.
    r.link.resetSucceeds = false;
    r.link.awakeSucceeds = false;

    // A reset is tried at every fifth failure, here the 5th and the 10th, which gives the two
    // pairs of log lines.
    r.fail(10);   // two failed resets with admin mail off
    EXPECT_EQ(r.host.logs, (QStringList{kStopped, kResetFailed, kStopped, kResetFailed}));
    EXPECT_TRUE(r.host.mails.isEmpty());
    // The failure still reaches the console while admin mail is off.
    EXPECT_TRUE(r.host.consoleLines.contains("!!!Skyloom: Station Driver FAILURE!!!"));

    r.host.bools[QStringLiteral("sendAdminEmail")] = true;
    // Failures 11 to 20 bring resets at 15 and 20. The failed resets before them did not use up
    // the mails, since mail was off then, and the second of the new ones sends nothing more.
    r.fail(10);   // two more: the first-mail and the failure mail, each once
    ASSERT_EQ(r.host.mails.size(), 2);
    EXPECT_EQ(r.host.mails[0].subject, "Skyloom: Station Driver advice.");
    EXPECT_EQ(r.host.mails[1].body, "Station comms reset FAILED. Weather is no longer updating. "
                                    "Please check station and I.P. connections.");
    EXPECT_EQ(r.host.mails[1].subject, "!!!Skyloom: Station Driver FAILURE!!!");

    // The device comes back.
    r.host.logs.clear();
    // Opened by hand, because this link's awake and reset are scripted to fail.
    r.link.open = true;
    r.poll(fullData());
    // An ordinary good poll that ends the outage reports the success as well, with no reset in
    // that poll.
    EXPECT_EQ(r.host.logs, QStringList{kResetOk});
    ASSERT_EQ(r.host.mails.size(), 3);
    EXPECT_EQ(r.host.mails[2].body, "Comms reset successful.");
    EXPECT_EQ(r.station.failCount(), 0);
}

TEST(QuilletStation, AFailureMailTheHostRefusedIsTriedAgain)
{
    Rig r;
    r.link.resetSucceeds = false;
    r.link.awakeSucceeds = false;
    r.host.bools[QStringLiteral("sendAdminEmail")] = true;
    const QString failure = QStringLiteral("!!!Skyloom: Station Driver FAILURE!!!");
    // Counts mails by subject; the comparison adds 1 or 0. The host records a mail even when it
    // refuses it, so this counts attempts, not deliveries.
    auto failureMails = [&] {
        int n = 0;
        for (const RecordingHost::Mail& m : r.host.mails)
            n += m.subject == failure;
        return n;
    };
    r.host.mailAccepted = false;
    r.fail(5);
    EXPECT_EQ(failureMails(), 1);
    r.host.mailAccepted = true;
    r.fail(5);
    EXPECT_EQ(failureMails(), 2);   // refused before, so sent again
    r.fail(5);
    EXPECT_EQ(failureMails(), 2);   // accepted: once per run
}

TEST(QuilletStation, ReadingsOutsideTheLimitsAreRefused)
{
    struct Case
    {
        const char* name;
        QJsonObject main;
        QJsonObject inside;
        int channel;
        bool valid;
        double value;        // expected value, or NAN to skip
        quint64 implausible; // refusals counted in this poll
        qint64 errors;       // the channel's sensor error count
    };
    // Two outcomes are told apart. A null member, or a UV index above 16, is no reading and counts
    // nothing; its UV value is 0, not the 1.0 of the poll before. A value outside the limits is
    // refused and counted, and keeps the last good one: inside humidity stays at 40. The bad
    // outside temperature costs three refusals but one sensor error on its channel.
    const Case cases[] = {
        {"solar radiation without a sensor", {{"solar_rad", QJsonValue::Null}}, {}, 22, false, NAN, 0, 0},
        // The device's range stops at 16; a higher index arrives as "no sensor".
        {"UV index above 16", {{"uv_index", 17.0}}, {}, 23, false, 0.0, 0, 0},
        {"UV index without a sensor", {{"uv_index", QJsonValue::Null}}, {}, 23, false, 0.0, 0, 0},
        {"inside humidity of 120", {}, {{"hum_in", 120.0}}, 3, false, 40.0, 1, 0},
        // Fog: the top of the range is a reading, not a fault.
        {"outside humidity of exactly 100", {{"hum", 100.0}}, {}, 1, true, 100.0, 0, 0},
        {"outside temperature out of range", {{"temp", 200.0}}, {}, 0, false, 20.0, 3, 1},
        {"wind speed beyond the anemometer", {{"wind_speed_last", 400.0}}, {}, 9, false, NAN, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // Gives each channel a good value first, so the second poll shows whether it is held.
        r.poll(fullData());
        const quint64 before = r.implausible();
        r.poll(fullData(c.main, c.inside));
        const WLLReading reading = r.ch(c.channel);
        EXPECT_EQ(reading.valid, c.valid);
        // NAN marks a value that is not checked. It never equals itself, so it has to be found
        // with isnan().
        if (!std::isnan(c.value)) {
            EXPECT_NEAR(reading.value, c.value, 1e-9);
        }
        EXPECT_EQ(r.implausible() - before, c.implausible);
        EXPECT_EQ(reading.sensor_errors, c.errors);
    }
}

// A reading the answer does not carry (a member null, a record missing) is
// no reading and no sensor error, whatever the answer before it held; one it
// carries outside the device's range is refused and counted.
TEST(QuilletStation, OnlyAReadingTheAnswerCarriesIsRefused)
{
    const QJsonValue null = QJsonValue::Null;
    const QJsonObject inside{{"data_structure_type", 4}, {"temp_in", 70.0}, {"hum_in", 40.0}};
    const QJsonObject barometer{{"data_structure_type", 3}, {"bar_sea_level", 30.0}};
    const struct
    {
        const char* what;
        QJsonObject data;
        std::vector<int> invalid;  // channels
        quint64 refused;
    } cases[] = {
        {"no barometer", dataWith({mainRecord(), inside}), {5}, 0},
        {"no inside sensor", dataWith({mainRecord(), barometer}), {2, 3}, 0},
        {"wind null",
         dataWith({mainRecord({{"wind_speed_last", null}, {"wind_dir_last", null}, {"wind_chill", null}}), inside,
                   barometer}),
         {9, 10, 12, 13}, 0},
        {"temperature and humidity null",
         dataWith({mainRecord({{"temp", null}, {"hum", null}, {"wind_chill", null}}), inside, barometer}),
         {0, 1, 4, 12}, 0},
        {"no main record", dataWith({inside, barometer}), {0, 1, 4, 6, 9, 10, 12}, 0},
        {"pressure beyond the device's range",
         dataWith({mainRecord(), inside, QJsonObject{{"data_structure_type", 3}, {"bar_sea_level", 40.0}}}), {5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // A full poll first, so a channel found invalid later lost its reading and was not simply
        // unset from the start.
        r.poll(fullData());
        const quint64 before = r.implausible();
        r.poll(c.data);
        // Channels worked out from others are listed too: with temperature and humidity null, the
        // dew point on channel 4 is invalid as well.
        for (int channel : c.invalid)
            EXPECT_FALSE(r.ch(channel).valid) << channel;
        EXPECT_EQ(r.implausible() - before, c.refused);
        // A null direction is a missing reading, not an invalid one, so the warning about the
        // anemometer must not appear.
        EXPECT_EQ(r.host.logs.count(kWindMessage), 0);
    }
}

TEST(QuilletStation, FastWindIsRefusedButRaisesTheGusts)
{
    Rig r;
    r.poll(fullData({{"wind_speed_last", mphFor(20.0)}}));
    // The jump to 200 is refused as a current speed, so channel 9 turns invalid and keeps 20, yet
    // the same speed still lifts all four gusts.
    r.poll(fullData({{"wind_speed_last", mphFor(200.0)}}));
    EXPECT_FALSE(r.ch(9).valid);
    EXPECT_NEAR(r.ch(9).value, 20.0, 1e-9);
    EXPECT_FALSE(r.ch(13).valid);
    EXPECT_EQ(r.station.sensorFails().windspeed_sensor_fails, 1);
    for (int gust = 14; gust <= 17; ++gust)
        EXPECT_NEAR(r.ch(gust).value, 200.0, 1e-9) << gust;
}

TEST(QuilletStation, GustsHoldForTheirWindowThenTakeTheHighestSinceItEnded)
{
    Rig r;
    const double t0 = r.host.time;
    // Times are offsets from the start, not steps, so each call sets the clock outright before its
    // poll.
    auto at = [&](double seconds, double kmh) {
        r.host.time = t0 + seconds;
        r.poll(fullData({{"wind_speed_last", mphFor(kmh)}, {"wind_dir_last", 90}}));
    };
    at(1, 20);
    EXPECT_NEAR(r.ch(14).value, 20.0, 1e-9);
    at(30, 10);
    EXPECT_NEAR(r.ch(14).value, 20.0, 1e-9);   // held
    at(62, 10);
    EXPECT_NEAR(r.ch(14).value, 20.0, 1e-9);   // window ended on its highest
    EXPECT_NEAR(r.ch(18).value, 90.0, 1e-9);
    // Still inside the window that began at 62, so this poll ends nothing.
    at(93, 10);
    at(123, 10);
    // 123 is 61 seconds after the window ended at 62. Only 10 was seen since then, so the gust
    // drops from 20 to 10.
    EXPECT_NEAR(r.ch(14).value, 10.0, 1e-9);   // highest since the last end
    EXPECT_NEAR(r.ch(15).value, 20.0, 1e-9);   // the 5-minute gust still holds
    // 30 is above both the 10 and the 20 still held, so all gusts take it without waiting for a
    // window to end.
    at(200, 30);
    for (int gust = 14; gust <= 17; ++gust)
        EXPECT_NEAR(r.ch(gust).value, 30.0, 1e-9) << gust;   // any higher speed at once
}

// From the first poll in wind, every gust carries the direction it came from
// (channels 18 to 21), not 0 until its window first ends.
TEST(QuilletStation, AGustCarriesItsDirectionFromTheFirstPoll)
{
    Rig r;
    r.poll(fullData({{"wind_speed_last", mphFor(5.0)}, {"wind_dir_last", 254}}));
    for (int gust = 14; gust <= 17; ++gust) {
        EXPECT_NEAR(r.ch(gust).value, 5.0, 1e-9) << gust;
        // The direction of a gust sits four channels above it: 14 pairs with 18, and 17 with 21.
        EXPECT_NEAR(r.ch(gust + 4).value, 254.0, 1e-9) << gust;
    }
    // 30 seconds is shorter than the shortest gust window, so the new direction comes from the
    // higher speed, 12 over 5, and not from a window ending.
    r.host.time += 30;
    r.poll(fullData({{"wind_speed_last", mphFor(12.0)}, {"wind_dir_last", 120}}));
    for (int dir = 18; dir <= 21; ++dir)
        EXPECT_NEAR(r.ch(dir).value, 120.0, 1e-9) << dir;
}

TEST(QuilletStation, RefusedDirectionsAreReportedOncePerThreeHundred)
{
    for (bool dontSendWind : {false, true}) {
        SCOPED_TRACE(dontSendWind);
        Rig r;
        r.host.bools[QStringLiteral("CWOPDontSendWind")] = dontSendWind;
        // 301 polls reach into a second group of three hundred, hence the two reports expected
        // below.
        for (int i = 0; i < 301; ++i)
            r.poll(fullData({{"wind_dir_last", 400}}));
        // The setting silences the message only; the failures are still counted and the channel is
        // still invalid.
        EXPECT_EQ(r.host.logs.count(kWindMessage), dontSendWind ? 0 : 2);
        EXPECT_EQ(r.station.sensorFails().winddirection_sensor_fails, 301);
        EXPECT_FALSE(r.ch(10).valid);
    }
}

TEST(QuilletStation, AverageDirectionSettlesThenFollowsSlowly)
{
    Rig r;
    QList<double> reported;
    for (int i = 0; i < 11; ++i) {
        r.poll(fullData({{"wind_dir_last", 350}}));
        reported.append(r.ch(11).value);
    }
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(reported[i], 350.0) << i;   // seeded from the first poll's direction

    r.poll(fullData({{"wind_dir_last", 10}}));   // smoothed from 350 towards 350
    EXPECT_NEAR(r.ch(11).value, 350.0, 1e-3);
    // The average moves towards the direction of the poll before, so the change to 10 shows from
    // this second poll on: 350 + 20 / 100 = 350.2.
    r.poll(fullData({{"wind_dir_last", 10}}));
    EXPECT_NEAR(r.ch(11).value, 350.2, 1e-3);   // a hundredth of the 20 degrees
    for (int i = 0; i < 100; ++i)
        r.poll(fullData({{"wind_dir_last", 10}}));
    // The shortest way from 350 to 10 is 20 degrees through north. With a hundredth of the
    // remainder taken per poll, 101 steps leave about 7.25 degrees, which puts the average near
    // 2.75.
    const double settled = r.ch(11).value;
    EXPECT_GT(settled, 0.0);   // crossed north
    EXPECT_LT(settled, 10.0);
}

TEST(QuilletStation, TheFirstDirectionInWindSeedsTheAverage)
{
    struct Case
    {
        const char* what;
        int failedPollsFirst;
        double firstSpeedMph;
        double expected;
    };
    // Failed polls must not use up the seed, so the first good poll after twelve of them still
    // sets 250. In calm air the direction is not taken, and the average is a valid 0.
    const Case cases[] = {
        {"first poll in wind", 0, 5.0, 250.0},
        {"after a run of failed polls", 12, 5.0, 250.0},
        {"calm start", 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Rig r;
        // Does nothing for a count of 0. After twelve failures the link is open again, since its
        // awake and reset succeed by default, so the next poll does fetch.
        r.fail(c.failedPollsFirst);
        r.poll(fullData({{"wind_dir_last", 250}, {"wind_speed_last", c.firstSpeedMph}}));
        EXPECT_EQ(r.ch(11).value, c.expected) << c.what;
        EXPECT_TRUE(r.ch(11).valid) << c.what;
    }

    // Seeded once: later directions are smoothed from the seed, not copied.
    Rig r;
    for (int i = 0; i < 11; ++i)
        r.poll(fullData({{"wind_dir_last", 90}}));
    // Two polls at 190 are needed, as the first still smooths towards 90. The second gives 90 +
    // 100 / 100 = 91.
    r.poll(fullData({{"wind_dir_last", 190}}));
    r.poll(fullData({{"wind_dir_last", 190}}));
    EXPECT_NEAR(r.ch(11).value, 91.0, 1e-3);
}

TEST(QuilletStation, HighestRainRateIsHandedOutOnce)
{
    Rig r;
    auto rate = [](int counts) {
        return fullData({{"rain_rate_last", counts}, {"rain_storm_last_start_at", 1765584000}});
    };
    r.poll(rate(10));
    r.poll(rate(4));
    // The highest rate is wanted, not the latest: 10 counts of 0.01 inch are 0.1 inch, or 2.54 mm,
    // while the last poll had 4 counts. Reading it clears it, so the next call gives 0.
    EXPECT_NEAR(r.station.getAndResetHighestRainRate(), 2.54, 1e-6);
    EXPECT_EQ(r.station.getAndResetHighestRainRate(), 0.0);
}

// A reply whose rain fields are all null has no rain rate, daily rain or
// total: none of them is a 0 made after the decoding. A rate of 0 without a
// storm is a reading.
TEST(QuilletStation, NullRainFieldsGiveNoRain)
{
    const QJsonValue null = QJsonValue::Null;
    const struct
    {
        const char* what;
        QJsonObject changes;
        bool rate, daily;
    } cases[] = {
        {"all null",
         {{"rain_rate_last", null},
          {"rainfall_daily", null},
          {"rain_storm_last", null},
          {"rain_storm_last_start_at", null}},
         false,
         false},
        {"no storm yet", {{"rain_rate_last", 0}, {"rainfall_daily", 0}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // Puts real rain figures in place first, so figures carried over from this poll into the
        // next would be noticed.
        r.poll(fullData({{"rain_rate_last", 10},
                         {"rainfall_daily", 25},
                         {"rain_storm_last_start_at", 1765584000}}));  // an earlier reading to keep
        r.poll(fullData(c.changes));
        EXPECT_EQ(r.ch(6).valid, c.rate);
        EXPECT_EQ(r.ch(7).valid, c.daily);
        // Channel 8 has no member of its own in this answer; its validity goes with that of the
        // daily rain.
        EXPECT_EQ(r.ch(8).valid, c.daily);
        // The value is checked only where a rate is expected, since an invalid reading says
        // nothing through its value.
        if (c.rate) {
            EXPECT_EQ(r.ch(6).value, 0.0);
        }
    }
}

TEST(QuilletStation, BatteryChangesAreMailedWhenPowerMailIsOn)
{
    Rig r;
    r.host.bools[QStringLiteral("SendPowerEmail")] = true;
    // A first answer with a good battery is not a change, so it sends nothing.
    r.poll(fullData({{"trans_battery_flag", 0}}));
    EXPECT_TRUE(r.host.mails.isEmpty());

    r.poll(fullData({{"trans_battery_flag", 1}}));
    ASSERT_EQ(r.host.mails.size(), 1);
    QString expected = "Skyloom Vantage Driver: Station Power Alert. Transmitter battery failure.\n"
                       "ISS battery - Fail.\n";
    // Transmitters 2 to 8 are absent from the answer and are still listed, as good.
    for (int n = 2; n <= 8; ++n)
        expected += QStringLiteral("Transmitter %1 - Good.\n").arg(n);
    EXPECT_EQ(r.host.mails[0].body, expected);
    EXPECT_EQ(r.host.mails[0].subject, "Skyloom Admin Alert (Station Power)");
    EXPECT_EQ(r.host.logs, QStringList{expected});
    // The starting values differ from the expected ones, so the checks fail if the call leaves
    // either untouched.
    quint8 mask = 0;
    float volts = -1.0f;
    r.station.getStationVoltages(&mask, &volts);
    // Bit 0 stands for transmitter 1.
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(volts, 0.0f);

    r.host.time += 86400;   // a transmitter mails at most once a day
    r.poll(fullData({{"trans_battery_flag", 0}}));
    ASSERT_EQ(r.host.mails.size(), 2);
    EXPECT_EQ(r.host.mails[1].body,
              "Skyloom Vantage Driver: ***Station Power Advice*** All transmitter batteries are good.");
}

TEST(QuilletStation, EachTransmitterHasItsOwnBatteryStateAndMailsAtMostOnceADay)
{
    Rig r;
    r.host.bools[QStringLiteral("SendPowerEmail")] = true;
    // Both transmitters send the same record type and differ by txid, so the station has to keep
    // their battery flags apart by that number.
    auto answer = [](int mainFlag, int extraFlag) {
        return dataWith({mainRecord({{"trans_battery_flag", mainFlag}}),
                         QJsonObject{{"data_structure_type", 1}, {"txid", 2}, {"temp", 60.0}, {"hum", 40.0},
                                     {"trans_battery_flag", extraFlag}},
                         QJsonObject{{"data_structure_type", 4}, {"temp_in", 70.0}, {"hum_in", 40.0}},
                         QJsonObject{{"data_structure_type", 3}, {"bar_sea_level", 30.0}}});
    };
    // A good main transmitter beside a low extra one, poll after poll.
    for (int i = 0; i < 100; ++i) {
        r.poll(answer(0, 1));
        r.host.time += 10.1;
    }
    ASSERT_EQ(r.host.mails.size(), 1);
    QString expected = "Skyloom Vantage Driver: Station Power Alert. Transmitter battery failure.\n"
                       "ISS battery - Good.\n"
                       "Transmitter 2 - Fail.\n";
    for (int n = 3; n <= 8; ++n)
        expected += QStringLiteral("Transmitter %1 - Good.\n").arg(n);
    EXPECT_EQ(r.host.mails[0].body, expected);
    EXPECT_EQ(r.host.logs.count(expected), 1);
    quint8 mask = 0;
    // The voltage pointer may be null when only the mask is wanted.
    r.station.getStationVoltages(&mask, nullptr);
    EXPECT_EQ(mask, 0b10);
    EXPECT_EQ(r.station.transmittersHeard(), 0b11);  // the main transmitter and transmitter 2

    // A battery that flickers within the day mails no more.
    for (int i = 0; i < 10; ++i) {
        // The flag turns over on every poll and ends at 1, so the changes are real and the daily
        // limit is what holds the mails back.
        r.poll(answer(0, i % 2));
        r.host.time += 10.1;
    }
    EXPECT_EQ(r.host.mails.size(), 1);

    // The main transmitter's first change mails at once; a day later the
    // extra one may mail again.
    r.poll(answer(1, 1));
    ASSERT_EQ(r.host.mails.size(), 2);
    // The text lists the state of all transmitters, so transmitter 2 appears as failed although
    // its own mail is still held back.
    EXPECT_TRUE(r.host.mails[1].body.contains("ISS battery - Fail.\nTransmitter 2 - Fail.\n"));
    // Moves the clock a full day on, which ends the wait for transmitter 2, so its return to good
    // is mailed.
    r.host.time += 86400;
    r.poll(answer(1, 0));
    ASSERT_EQ(r.host.mails.size(), 3);
    EXPECT_TRUE(r.host.mails[2].body.contains("ISS battery - Fail.\nTransmitter 2 - Good.\n"));
}

TEST(QuilletStation, BatteryChangeWhilePowerMailIsOffIsNeverReported)
{
    Rig r;
    r.poll(fullData({{"trans_battery_flag", 1}}));
    r.host.bools[QStringLiteral("SendPowerEmail")] = true;
    // The flag was already 1 in the poll before, so there is no change left to report once mail is
    // on.
    r.poll(fullData({{"trans_battery_flag", 1}}));
    EXPECT_TRUE(r.host.mails.isEmpty());
}

TEST(QuilletStation, ChannelsOutsideTheTableHaveNoValue)
{
    Rig r;
    for (int i = 0; i < 5; ++i)
        r.poll(fullData());
    const WLLReading outside = r.ch(63);
    EXPECT_EQ(outside.value, -10000.0);
    EXPECT_EQ(outside.sensor_errors, 0);
    EXPECT_FALSE(outside.valid);
    // Checked before the call with -1, so the log holds the line from index 63 and nothing else.
    EXPECT_EQ(r.host.logs, QStringList{"WLIP driver - Get channel value hit default!"});
    EXPECT_EQ(r.ch(-1).value, -10000.0);

    EXPECT_EQ(r.ch(61).value, 0.0);   // error-check failures: none for this device
    EXPECT_TRUE(r.ch(61).valid);
    EXPECT_EQ(r.ch(40).value, 0.0);   // soil and leaf channels are never filled
    // Value 0 alone does not tell these channels apart: 61 is a valid 0, while 40 is a 0 that was
    // not measured.
    EXPECT_FALSE(r.ch(40).valid);
}

TEST(QuilletChannelTable, TypesAndNames)
{
    // Samples index and type pairs across the table. Indexes run from 0 to 62, and the first index
    // beyond each end gives -1.
    const std::pair<int, int> types[] = {{0, 1}, {11, 8}, {24, 25}, {30, 31}, {31, 33}, {37, 39},
                                         {38, 45}, {42, 41}, {46, 53}, {50, 49}, {58, 61},
                                         {59, 1000}, {62, 1003}, {63, -1}, {-1, -1}};
    for (auto [index, type] : types)
        EXPECT_EQ(WLLChannelTable::channelType(index), type) << index;
    EXPECT_EQ(WLLChannelTable::defaultNameKey(0), "Ext. temperature");
    EXPECT_EQ(WLLChannelTable::defaultNameKey(58), "Annual E.T.");
    // isNull() is stricter than isEmpty(): an index outside the table must give a null string, not
    // merely an empty one.
    EXPECT_TRUE(WLLChannelTable::defaultNameKey(63).isNull());
}
