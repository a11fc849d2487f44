// The four built-in alerts with a recording mail service and item opener.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

#include "AlertsTestSupport.h"
#include "alerts/clearSkyAlert.h"
#include "alerts/iceAlert.h"
#include "alerts/rainAlert.h"
#include "alerts/rainBucketAlert.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"

using namespace alertstest;

namespace {

const char* kindName(BuiltInMail k)
{
    switch (k) {
    case BuiltInMail::IceWarning: return "warning";
    case BuiltInMail::IceAlert: return "alert";
    case BuiltInMail::Rain: return "rain";
    case BuiltInMail::ClearSky: return "sky";
    }
    // Reached only by a value that none of the cases names.
    return "?";
}

class BuiltInAlertsTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the settings below are written, and TearDown() undoes the
        // two in reverse order.
        FreshSettingsTest::SetUp();
        Defaults& d = Defaults::sharedInstance();
        d.setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
        d.setObject(QStringLiteral("two@example.test"), QStringLiteral("Email2"));
        d.setBool(true, QStringLiteral("iceAlertEmail"));
        d.setBool(true, QStringLiteral("iceAlertLaunch"));
        d.setObject(QStringLiteral("/srv/ice.sh"), QStringLiteral("iceAlertLaunchPath"));
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    // Each value in the list is one pass, so {5.0, 3.9} is a first reading followed by one fall.
    void temperatures(iceAlert& ice, std::initializer_list<double> list)
    {
        for (double t : list)
            ice.check_temperature(t);
    }

    // Records the mails and the opened items.
    class Services final : public BuiltInAlertServices
    {
    public:
        explicit Services(BuiltInAlertsTest& test) : t(test) {}
        bool mail(BuiltInMail kind, const QString& address, int, bool logFailure) override
        {
            // An attempt is recorded whether or not it succeeds, with " quiet" added when the
            // alert asks for no failure log. An accepted mail is also added to mails, so retries
            // and deliveries can be counted apart.
            t.attempts << QStringLiteral("%1 %2%3").arg(QLatin1String(kindName(kind)), address,
                                                        logFailure ? QString() : QStringLiteral(" quiet"));
            if (t.mailWorks)
                t.mails << QStringLiteral("%1 %2").arg(QLatin1String(kindName(kind)), address);
            return t.mailWorks;
        }
        bool sendEmail(const QString& subject, const QString&, const QString& address) override
        {
            // The rain bucket's mails arrive here with a ready subject; they are recorded as
            // subject and address and leave no entry in attempts.
            t.mails << subject + QLatin1Char(' ') + address;
            return t.mailWorks;
        }
        void openItem(const QString& path) override { t.opened << path; }
        bool hasFirstSampleBeenTaken() override { return t.firstSample; }

    private:
        BuiltInAlertsTest& t;
    };

    Services services{*this};
    QStringList attempts, mails, opened;
    bool mailWorks = true;
    bool firstSample = true;
    FakeClock clock{1.8e9};
};

const QString kWarn1 = QStringLiteral("warning one@example.test"), kWarn2 = QStringLiteral("warning two@example.test"),
              kAlert1 = QStringLiteral("alert one@example.test"), kAlert2 = QStringLiteral("alert two@example.test");

} // namespace

TEST_F(BuiltInAlertsTest, IceWarningThenAlertToBothAddressesAtTheNextPass)
{
    iceAlert ice(0, services);
    temperatures(ice, {5.0, 3.9});
    EXPECT_TRUE(mails.isEmpty()) << "a crossing arms; the mail goes at the next pass";
    ice.check_temperature(3.9);
    EXPECT_EQ(mails, (QStringList{kWarn1, kWarn2}));
    // The first 0.9 arms the alert and the second sends it, to both addresses as with the warning.
    temperatures(ice, {0.9, 0.9});
    EXPECT_EQ(mails, (QStringList{kWarn1, kWarn2, kAlert1, kAlert2}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/srv/ice.sh")}) << "the item opens once per arming";
    // Falling further and rising to 3.0 brings no mail, as three passes are far too few to re-arm.
    temperatures(ice, {0.5, 0.2, 3.0});
    EXPECT_EQ(mails.size(), 4) << "sent stays sent";
}

TEST_F(BuiltInAlertsTest, IceFallingPastBothLevelsInOnePassSendsWarningThenAlertToEach)
{
    iceAlert ice(0, services);
    // The single fall from 5.0 to 0.5 arms both levels; the next pass sends both warnings before
    // the first alert.
    temperatures(ice, {5.0, 0.5, 0.5});
    EXPECT_EQ(mails, (QStringList{kWarn1, kWarn2, kAlert1, kAlert2}));
}

TEST_F(BuiltInAlertsTest, IceWithOnlyTheSecondAddressMailsOnlyIt)
{
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("Email1"));
    iceAlert ice(0, services);
    temperatures(ice, {5.0, 3.0, 3.0});
    EXPECT_EQ(mails, QStringList{kWarn2});
}

TEST_F(BuiltInAlertsTest, IceFirstPassSeesNoCrossing)
{
    iceAlert ice(0, services);
    // The first reading has nothing before it to fall from, so starting at 0.5 is no crossing, and
    // the later values are already below both levels. Checking attempts also rules out a mail that
    // was tried and refused.
    temperatures(ice, {0.5, 0.4, 0.3});
    EXPECT_TRUE(attempts.isEmpty());
}

TEST_F(BuiltInAlertsTest, IceRearmsOnlyAfterMoreThan720WarmPasses)
{
    iceAlert ice(0, services);
    temperatures(ice, {5.0, 3.0, 3.0});
    ASSERT_EQ(mails.size(), 2);
    // After exactly 720 warm passes the sent flags still stand, so the fall to 3.0 that follows is
    // ignored.
    for (int i = 0; i < 720; ++i)
        ice.check_temperature(5.0);   // the first of them is a rise, all count
    temperatures(ice, {3.0, 3.0});
    EXPECT_EQ(mails.size(), 2) << "720 passes are not enough";
    // One pass more is enough: the next fall mails both addresses again, 2 + 2 = 4.
    for (int i = 0; i < 721; ++i)
        ice.check_temperature(5.0);
    temperatures(ice, {3.0, 3.0});
    EXPECT_EQ(mails.size(), 4);
}

TEST_F(BuiltInAlertsTest, RefusedIceMailIsRetriedEveryPassLoggedOnceAndTheItemOpenedOnce)
{
    mailWorks = false;
    iceAlert ice(0, services);
    temperatures(ice, {5.0, 0.5});
    // The fall to 0.5 armed both levels; each of these five passes then tries every mail. The
    // first asks for a failure log and the other four are quiet, 1 + 4 = 5.
    for (int i = 0; i < 5; ++i)
        ice.check_temperature(0.5);
    const QString quiet = QStringLiteral(" quiet");
    // QStringList::count() compares whole strings, so the quiet attempts are not included here.
    EXPECT_EQ(attempts.count(kWarn1), 1);
    EXPECT_EQ(attempts.count(kWarn1 + quiet), 4);
    EXPECT_EQ(attempts.count(kAlert2), 1);
    EXPECT_EQ(attempts.count(kAlert2 + quiet), 4);
    EXPECT_EQ(opened.size(), 1);

    mailWorks = true;
    // The mails are still due after five refusals, so the first pass with a working service
    // delivers all four without opening the item again.
    ice.check_temperature(0.5);
    EXPECT_EQ(mails, (QStringList{kWarn1, kWarn2, kAlert1, kAlert2}));
    EXPECT_EQ(opened.size(), 1);

    // A new arming (a rise and a new fall below 1 °C before re-arming of the
    // sent flags) logs and opens again only when something is still due.
    mailWorks = false;
    temperatures(ice, {6.0, 3.0, 0.5, 0.5});
    EXPECT_EQ(opened.size(), 1) << "everything was sent: nothing is armed again";
}

TEST_F(BuiltInAlertsTest, RefusalIsLoggedAgainAfterANewCrossing)
{
    mailWorks = false;
    iceAlert ice(0, services);
    // The first 0.5 arms, the second tries with logging and opens the item. The rise to 2.0 and
    // the new fall to 0.5 arm the alert again, so the last pass logs and opens a second time.
    temperatures(ice, {5.0, 0.5, 0.5, 2.0, 0.5, 0.5});
    EXPECT_EQ(attempts.count(kAlert1), 2) << attempts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(BuiltInAlertsTest, RainRateThresholdsFireOncePerEpisode)
{
    // For each menu choice, quiet lies exactly on the limit and must not fire, while fires lies
    // just above it: 0.2 against 0.21 for choice 0.
    struct Case
    {
        int menu;
        double fires, quiet;
    };
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("rainAlertEmail"));
    for (const Case c : {Case{0, 0.21, 0.2}, Case{1, 4.01, 4.0}, Case{2, 10.01, 10.0}}) {
        d.setInteger(c.menu, QStringLiteral("rainAlertTriggerMenu"));
        mails.clear();
        // A new alert for each case, so that an episode already reported under one choice cannot
        // silence the next.
        rainAlert rain(0, services);
        rain.check_rain(c.quiet);
        EXPECT_TRUE(mails.isEmpty()) << c.menu;
        // Two wet passes in a row are one episode and bring one mail to each address.
        rain.check_rain(c.fires);
        rain.check_rain(c.fires);
        // After 719 dry passes the alert is not yet re-armed, so the rain that follows still
        // belongs to the old episode.
        for (int i = 0; i < 719; ++i)
            rain.check_rain(0);
        rain.check_rain(c.fires);
        EXPECT_EQ(mails, (QStringList{QStringLiteral("rain one@example.test"), QStringLiteral("rain two@example.test")}))
            << c.menu;
        // 720 dry passes do re-arm it, where the ice alert needs more than 720. The single wet
        // pass after them mails at once; rain does not wait for a next pass as ice does.
        for (int i = 0; i < 720; ++i)
            rain.check_rain(0);
        rain.check_rain(c.fires);
        EXPECT_EQ(mails.size(), 4) << c.menu;
    }
}

TEST_F(BuiltInAlertsTest, ClearSkyByDayTriggersAt1859NotAt1900)
{
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("skyAlertEmail"));
    d.setInteger(0, QStringLiteral("skyAlertTriggerTimeMenu"));
    const QDate day(2027, 1, 12);
    // The expected number counts mails, so 2 means one alert to both addresses. 18:59 is the last
    // minute that triggers under time choice 0.
    for (const auto& [time, expected] : {std::pair{QTime(18, 59), 2}, std::pair{QTime(19, 0), 0}}) {
        // The time is built in the system's zone, so the local hour is the same wherever the test
        // runs.
        clock.set(QDateTime(day, time, QTimeZone::systemTimeZone()).toSecsSinceEpoch());
        mails.clear();
        clearSkyAlert sky(0, services);
        sky.check_clear_sky(QStringLiteral("Mostly Clear"));
        EXPECT_EQ(mails.size(), expected) << time.toString().toStdString();
    }
}

TEST_F(BuiltInAlertsTest, ClearSkyWordsByMenu)
{
    struct Case
    {
        int menu;
        const char* text;
        bool fires;
    };
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("skyAlertEmail"));
    // The clock stays at 1.8e9, whose local hour depends on the machine's zone; with time choice 2
    // the cases have to hold at whatever hour that is.
    d.setInteger(2, QStringLiteral("skyAlertTriggerTimeMenu"));
    // "FAIR and dry" shows that a word is found inside a longer text and in capitals. "Partly
    // Cloudy" counts under choice 1 but not 0, and the unknown choice 7 fires on nothing, not even
    // "Clear".
    for (const Case c : {Case{0, "FAIR and dry", true}, Case{0, "Partly Cloudy", false}, Case{1, "Partly Cloudy", true},
                         Case{0, "Overcast", false}, Case{7, "Clear", false}}) {
        d.setInteger(c.menu, QStringLiteral("skyAlertTriggerMenu"));
        mails.clear();
        clearSkyAlert sky(0, services);
        sky.check_clear_sky(QString::fromLatin1(c.text));
        EXPECT_EQ(!mails.isEmpty(), c.fires) << c.menu << ' ' << c.text;
    }
}

TEST_F(BuiltInAlertsTest, RainBucketTipTriggersOnceExtendsAndClears)
{
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("RBEmailWhenTriggeredCB"));
    d.setBool(true, QStringLiteral("RBEmailWhenClearedCB"));
    d.setInteger(1200, QStringLiteral("RBClearInSecs"));
    LogCapture log;
    rainBucketAlert bucket(services);
    // The first total is only remembered; the rise to 0.2 with no rain rate on the next line is
    // the tip.
    bucket.run(0.0, 0);
    bucket.run(0.2, 0);
    EXPECT_EQ(mails, (QStringList{QStringLiteral("Skyloom - Rain Bucket Tip Alert one@example.test"),
                                  QStringLiteral("Skyloom - Rain Bucket Tip Alert two@example.test")}));
    EXPECT_EQ(log.count(QStringLiteral("Skyloom - Rain Bucket Tip Alert")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Rain Bucket Alert sent to email2 addresses")), 1);

    // With the first tip at 0 s, the second at 1000 s restarts the 1200 seconds. At 2000 s only
    // 1000 have passed, so the alert stays active; at 2200 s the full 1200 have passed and it
    // clears.
    clock.advance(1000);
    bucket.run(0.4, 0);   // another tip: the quiet time starts again
    clock.advance(1000);
    bucket.run(0.4, 0);
    EXPECT_TRUE(bucket.active());
    // The second tip came while the alert was active, so it sent nothing new.
    EXPECT_EQ(mails.size(), 2);
    clock.advance(200);
    bucket.run(0.4, 0);
    EXPECT_FALSE(bucket.active());
    EXPECT_EQ(mails.mid(2), (QStringList{QStringLiteral("Skyloom - Rain Bucket Tip Alert CLEAR one@example.test"),
                                         QStringLiteral("Skyloom - Rain Bucket Tip Alert CLEAR two@example.test")}));
}

TEST_F(BuiltInAlertsTest, RainBucketIgnoresRealRainAndDailyReset)
{
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("RBEmailWhenTriggeredCB"));
    d.setBool(true, QStringLiteral("RBEmailWhenClearedCB"));
    d.setInteger(1200, QStringLiteral("RBClearInSecs"));
    rainBucketAlert bucket(services);
    bucket.run(1.0, 0);
    // The total rises by 0.4, but the rate of 2.5 marks it as rain rather than a tip.
    bucket.run(1.4, 2.5);
    EXPECT_FALSE(bucket.active()) << "rain with a rain rate is real rain";
    bucket.run(1.6, 0);
    ASSERT_TRUE(bucket.active());
    // The count so far, so that the checks below catch both a clear mail and a second trigger
    // mail.
    const int sent = int(mails.size());
    clock.advance(60);
    // The total drops from 1.6 to 0.0, which is neither a tip nor a reason to clear; only 60 of
    // the 1200 seconds have passed.
    bucket.run(0.0, 0);   // midnight reset while active
    EXPECT_TRUE(bucket.active());
    EXPECT_EQ(mails.size(), sent);
    bucket.run(0.0, 0);
    EXPECT_EQ(mails.size(), sent);
}

TEST_F(BuiltInAlertsTest, RainBucketClearsAtOnceOnARateWhenAsked)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("RBClearRainRateCB"));
    Defaults::sharedInstance().setInteger(1200, QStringLiteral("RBClearInSecs"));
    rainBucketAlert bucket(services);
    bucket.run(0.0, 0);
    bucket.run(0.2, 0);
    ASSERT_TRUE(bucket.active());
    // The total and the clock stand still, so the rate of 0.5 alone ends the alert, long before
    // 1200 seconds are over.
    bucket.run(0.2, 0.5);
    EXPECT_FALSE(bucket.active());
}

TEST_F(BuiltInAlertsTest, RainBucketWaitsForTheFirstSample)
{
    Defaults::sharedInstance().setInteger(1200, QStringLiteral("RBClearInSecs"));
    firstSample = false;
    rainBucketAlert bucket(services);
    // This reading must not be remembered: if it were, the 0.2 below would look like a tip from
    // 0.0.
    bucket.run(0.0, 0);
    firstSample = true;
    bucket.run(0.2, 0);   // the first reading after the first sample: only remembered
    EXPECT_FALSE(bucket.active());
    bucket.run(0.4, 0);
    EXPECT_TRUE(bucket.active());
}

// Each alert is made with a setting at one value; the setting changes while
// the program runs, and the next pass acts on the new value.
TEST_F(BuiltInAlertsTest, ASettingChangedAfterTheAlertIsMadeActsAtTheNextPass)
{
    // `make` makes the alert and returns one pass, which tells whether the
    // alert acted.
    struct Case
    {
        const char* key;
        QVariant before, after;
        // A std::function must be copyable, so the alerts are held by shared_ptr. The pass
        // captures that pointer by value, which keeps the same alert alive for both passes.
        std::function<std::function<bool()>()> make;
    };
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("rainAlertEmail"));
    d.setBool(true, QStringLiteral("skyAlertEmail"));
    d.setInteger(1200, QStringLiteral("RBClearInSecs"));
    clock.set(QDateTime(QDate(2027, 1, 12), QTime(12, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
    const Case cases[] = {
        {"rainAlertTriggerMenu", 2, 0,
         [&] {
             auto rain = std::make_shared<rainAlert>(0, services);
             return std::function<bool()>([&, rain] {
                 // A rate of 5 is under the limit of choice 2 (10) and over that of choice 0
                 // (0.2).
                 rain->check_rain(5);
                 return !mails.isEmpty();
             });
         }},
        {"skyAlertTriggerMenu", 0, 1,
         [&] {
             auto sky = std::make_shared<clearSkyAlert>(0, services);
             return std::function<bool()>([&, sky] {
                 sky->check_clear_sky(QStringLiteral("Partly Cloudy"));
                 return !mails.isEmpty();
             });
         }},
        {"skyAlertTriggerTimeMenu", 1, 2,  // noon: outside the night hours
         [&] {
             auto sky = std::make_shared<clearSkyAlert>(0, services);
             return std::function<bool()>([&, sky] {
                 sky->check_clear_sky(QStringLiteral("Clear"));
                 return !mails.isEmpty();
             });
         }},
        {"Email1", QString(), QStringLiteral("one@example.test"),
         [&] {
             auto ice = std::make_shared<iceAlert>(0, services);
             return std::function<bool()>([&, ice] {
                 // The second round is a new rise and fall. Only the first address is looked for,
                 // because Email2 is set from the start and its warning may already go out in the
                 // first round.
                 temperatures(*ice, {5.0, 3.0, 3.0});
                 return mails.contains(kWarn1);
             });
         }},
        {"RBClearRainRateCB", false, true,
         [&] {
             auto bucket = std::make_shared<rainBucketAlert>(services);
             // The bucket is tipped while it is made, so each pass starts from an active alert and
             // reports whether it has cleared.
             bucket->run(0.0, 0);
             bucket->run(0.2, 0);
             return std::function<bool()>([bucket] {
                 bucket->run(0.2, 0.5);
                 return !bucket->active();
             });
         }},
        {"RBClearInSecs", 1200, 60,
         [&] {
             auto bucket = std::make_shared<rainBucketAlert>(services);
             bucket->run(0.0, 0);
             bucket->run(0.2, 0);
             return std::function<bool()>([&, bucket] {
                 // The first pass is 100 s after the tip, short of 1200. The second is at 200 s,
                 // which is past the new limit of 60.
                 clock.advance(100);
                 bucket->run(0.2, 0);
                 return !bucket->active();
             });
         }},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The old value is stored before make() runs, so an alert that kept the setting from its
        // construction would fail the second pass.
        d.setObject(c.before, key);
        // Most passes judge by mails being non-empty, so mails from an earlier case must go.
        mails.clear();
        const std::function<bool()> pass = c.make();
        EXPECT_FALSE(pass()) << c.key << " before the change";
        d.setObject(c.after, key);
        EXPECT_TRUE(pass()) << c.key << " after the change";
    }
}
