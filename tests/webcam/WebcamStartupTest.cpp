/*
 * Runs the missing-camera startup check against a recording host and compares what the check asked
 * that host to do. A test writes its settings through Defaults, calls launch() and reads the
 * counters and log lines that come back. Settings and the reboot count outlive a launch() call, so
 * successive calls within one test stand for successive starts of the program.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"
#include "webcam/WebcamStartupCheck.h"

namespace {

// One launch with the USB camera missing: what the check did.
struct Launch
{
    QStringList log;
    int relaunchQuits = 0;
    int terminations = 0;
    // Counts quitLiveVideo() calls; a launch that goes on without a camera is expected to make
    // one.
    int hidden = 0;
    int alerts = 0;
    bool notFound = false;
};

class WebcamStartupTest : public FreshSettingsTest
{
protected:
    static void set(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
    }
    static qint64 rebootCount()
    {
        return Defaults::sharedInstance().integerForKey(QStringLiteral("webcamRebootCount"));
    }
    // Status 0 plays the missing camera and 2 a found one; continueAnswer is the reply given to
    // the alert.
    Launch launch(int status = 0, bool continueAnswer = true)
    {
        Launch l;
        // A camera of that status that is never found; records what the check does.
        class Host final : public WebcamStartupHost
        {
        public:
            // Holds the Launch by reference, so calls made during run() are counted directly in
            // the object launch() returns.
            Host(Launch& launch, int status, bool continueAnswer) : l(launch), s(status), answer(continueAnswer) {}
            int getWebCamStatus() override { return s; }
            void quitLiveVideo() override { ++l.hidden; }
            bool askContinue(const QString&, const QString&, const QString&, const QString&) override
            {
                ++l.alerts;
                return answer;
            }
            void terminate() override { ++l.terminations; }
            void quitForRelaunch() override { ++l.relaunchQuits; }
            void log(const QString& text) override { l.log << text; }

        private:
            Launch& l;
            int s;
            bool answer;
        } h(l, status, continueAnswer);
        l.notFound = WebcamStartupCheck::run(h);
        return l;
    }
    void SetUp() override
    {
        // A reboot count of 0 makes a test's first launch() one that no relaunch came before.
        FreshSettingsTest::SetUp();
        set("WebCamGlobalEnabled", "1");
        set("webcamRebootCount", "0");
    }
};

} // namespace

TEST_F(WebcamStartupTest, MissingCameraRelaunchesOnceWithTheRestartScript)
{
    set("MissingWebCamCausesRelaunch", "YES");
    set("kicker", "YES");
    Launch first = launch();
    EXPECT_EQ(first.relaunchQuits, 1);
    EXPECT_EQ(rebootCount(), 1);
    EXPECT_FALSE(first.notFound);
    // Fatal on purpose: the next line reads log[0], which an empty list doesn't have.
    ASSERT_EQ(first.log.size(), 1);
    EXPECT_TRUE(first.log[0].contains(QStringLiteral("QUITTING SKYLOOM IN 10 SECONDS")));

    // The count is now 1, so the check knows a relaunch has been tried. It logs, sets the count
    // back to 0 and goes on without video, which prevents an endless relaunch loop.
    Launch relaunch = launch();
    EXPECT_EQ(relaunch.relaunchQuits, 0);
    EXPECT_EQ(relaunch.log,
              QStringList{QStringLiteral("***MissingWebCamCausesRelaunch: REBOOTED BUT STILL NO WEBCAM - RUNNING.")});
    EXPECT_EQ(rebootCount(), 0);
    EXPECT_TRUE(relaunch.notFound);
    EXPECT_EQ(relaunch.hidden, 1);

    // The next launch without the camera relaunches once again.
    EXPECT_EQ(launch().relaunchQuits, 1);
    // A launch that finds the camera clears the count.
    launch(2);
    // The relaunch just before raised the count to 1 again, so this 0 comes from the launch with
    // status 2.
    EXPECT_EQ(rebootCount(), 0);
}

TEST_F(WebcamStartupTest, WithoutTheRestartScriptNoExit)
{
    set("MissingWebCamCausesRelaunch", "YES");
    set("kicker", "NO");
    Launch l = launch();
    EXPECT_EQ(l.relaunchQuits, 0);
    EXPECT_EQ(l.terminations, 0);
    ASSERT_EQ(l.log.size(), 1);
    EXPECT_TRUE(l.log[0].contains(QStringLiteral("NOT REBOOTING")));
    // A relaunch that was refused must not count as one made.
    EXPECT_EQ(rebootCount(), 0);
    EXPECT_TRUE(l.notFound);
}

TEST_F(WebcamStartupTest, StopsLaunchAsksAndOnlyAsks)
{
    set("MissingWebCamStopsLaunch", "YES");
    set("MissingWebCamCausesRelaunch", "YES");
    set("kicker", "YES");
    // Both settings are on, and asking wins: no relaunch happens even though the restart script is
    // there.
    Launch goOn = launch(0, true);
    EXPECT_EQ(goOn.alerts, 1);
    EXPECT_EQ(goOn.relaunchQuits, 0);
    EXPECT_EQ(goOn.terminations, 0);
    EXPECT_EQ(goOn.hidden, 1);
    Launch quit = launch(0, false);
    EXPECT_EQ(quit.terminations, 1);
}
