// The communications set-up window: which controls each kind of station
// uses, the station test, Run and Go Back, and a program without drivers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/boot/BootTestSupport.h"
#include "station/CommsSetupWindow.h"
#include "station/StationPlugInManager.h"

namespace {

// Each test calls open() to build the host and the window, then works the window's own controls.
// What the window asks of the program comes back through alerts, continued and terminated, and
// what the host does through hostLog.
struct WindowFixture : FreshSettingsTest
{
    RecordingStationContext context;
    // Another name for the context's own log, so clearing it clears what the host has written. It
    // must be declared after context, which it is bound to.
    QStringList& hostLog = context.log;
    QStringList alerts;
    int alertAnswer = 0;
    int continued = 0;
    int terminated = 0;
    std::unique_ptr<StationPlugInManager> host;
    std::unique_ptr<CommsSetupWindow> window;

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the host, and its controller refers to this fixture,
        // so the window goes first, then the host, and the base's clean-up comes last.
        window.reset();
        host.reset();
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }

    void open(const QStringList& drivers, const QStringList& ports = {})
    {
        const QString folder = m_home.filePath(QStringLiteral("drivers"));
        ASSERT_TRUE(StationTest::installDrivers(folder, drivers));
        host = std::make_unique<StationPlugInManager>(&context, QStringList{folder});
        window = std::make_unique<CommsSetupWindow>();
        // Records the alerts (answered with alertAnswer), the go-ons and the quits.
        struct Controller final : CommsSetupWindow::Controller
        {
            explicit Controller(WindowFixture& f) : f(f) {}
            int alert(const QString& title, const QString&, const QStringList&) override
            {
                f.alerts << title;
                return f.alertAnswer;
            }
            void startContinueToBoot() override { ++f.continued; }
            void terminate() override { ++f.terminated; }
            WindowFixture& f;
        };
        // The controller is set before setupComms() so that alerts raised there are recorded. With
        // no drivers, both the alert and the quit have come by the time open() returns.
        window->setMyController(host.get(), std::make_unique<Controller>(*this));
        window->setupComms(ports);
        window->show();
    }
    // Takes the name shown in the list. The handler is called directly, so it also runs when the
    // driver was already selected and setCurrentIndex() signals no change.
    void choose(const QString& driver)
    {
        window->manufacturerPopUp()->setCurrentIndex(window->manufacturerPopUp()->findText(driver));
        window->handleStationChange();
    }
    // Writes a station file whose testResult says whether the station test succeeds. The returned
    // path is then used as a port or typed as the IP address.
    QString fixture(bool answers, const QString& name)
    {
        QJsonObject fx = StationTest::fixture({1}, {20.0});
        fx["testResult"] = answers;
        const QString path = m_home.filePath(name);
        StationTest::writeJson(path, fx);
        return path;
    }
    // Tells a test refused for want of an address or port from one that looked and found nothing,
    // as both show the same result text.
    bool probed() const { return !hostLog.filter(QStringLiteral("Looking for")).isEmpty(); }
};

// These are the names to install, not those in the list: "ScriptedNetatmo" is chosen there as
// "Netatmo".
const QStringList kAllDrivers = {"ScriptedDriver", "ScriptedIPDriver", "ScriptedNetatmo"};

} // namespace

TEST_F(WindowFixture, ControlsFollowTheKindOfStation)
{
    open(kAllDrivers, {"/dev/ttyUSB0"});
    struct Case
    {
        QString driver;
        bool ip, port, account;
    };
    const Case cases[] = {
        {BootTest::kScriptedIP, true, false, false},
        {BootTest::kScripted, false, true, false},
        {QStringLiteral("Netatmo"), false, false, true},
    };
    // One window goes through all the drivers, so each step also checks that the previous driver's
    // controls are turned off: the address field enabled for the first case must be disabled in
    // the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver.toStdString());
        choose(c.driver);
        EXPECT_EQ(window->ipAddress()->isEnabled(), c.ip);
        EXPECT_EQ(window->commsPortPopUp()->isEnabled(), c.port);
        EXPECT_EQ(window->email()->isEnabled(), c.account);
        EXPECT_EQ(window->password()->isEnabled(), c.account);
        EXPECT_TRUE(window->resultText()->text().isEmpty());
    }
}

TEST_F(WindowFixture, TestingTheStation)
{
    struct Case
    {
        const char* name;
        QString driver;
        QString ip;
        bool withPort;
        bool answers;
        bool found;
        bool probes;
    };
    const Case cases[] = {
        {"an IP station without an address", BootTest::kScriptedIP, QString(), true, true, false, false},
        {"an IP station that answers", BootTest::kScriptedIP, "ip.json", false, true, true, true},
        {"a serial station without a port", BootTest::kScripted, QString(), false, true, false, false},
        {"a serial station that does not answer", BootTest::kScripted, QString(), true, false, false, true},
        {"a serial station that answers", BootTest::kScripted, QString(), true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixture(c.answers, QStringLiteral("station.json"));
        open(kAllDrivers, c.withPort ? QStringList{path} : QStringList{});
        // The log outlives each open(). Without this, the "Looking for" of the second case would
        // still count as a probe in the third, which expects none.
        hostLog.clear();
        // A port left from earlier, so that an empty value after a failed test shows it was erased
        // and not merely never set.
        Defaults::sharedInstance().setObject(QStringLiteral("/dev/ttyS0"), QStringLiteral("stationCommsPort1"));
        choose(c.driver);
        window->ipAddress()->setText(c.ip.isEmpty() ? QString() : fixture(c.answers, c.ip));
        window->testButton()->click();
        EXPECT_EQ(window->resultText()->text(), c.found ? QStringLiteral("Found %1 weather station.").arg(c.driver)
                                                        : QStringLiteral("No weather station detected."));
        EXPECT_EQ(probed(), c.probes);
        // A failed test leaves communications not set up, whatever the list shows.
        EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("stationCommsPort1")).isEmpty(), !c.found);
    }
}

TEST_F(WindowFixture, TheCloudAccountIsKeptBeforeTheProbeEvenWhenItFails)
{
    open(kAllDrivers, {fixture(false, QStringLiteral("cloud.json"))});
    choose(QStringLiteral("Netatmo"));
    window->email()->setText(QStringLiteral("me@example.test"));
    window->password()->setText(QStringLiteral("s3cret"));
    window->testButton()->click();
    // Shows that the failure comes from the probe itself and not from a refusal before it, so the
    // stored account is one that did not lead to a station.
    EXPECT_TRUE(probed());
    EXPECT_EQ(window->resultText()->text(), "No weather station detected.");
    QString email, password;
    EXPECT_EQ(Keychain::sharedInstance().readPassword(QStringLiteral("NetatmoEmail"), &email), Keychain::Status::Success);
    EXPECT_EQ(Keychain::sharedInstance().readPassword(QStringLiteral("NetatmoPWD"), &password), Keychain::Status::Success);
    EXPECT_EQ(email, "me@example.test");
    EXPECT_EQ(password, "s3cret");
}

TEST_F(WindowFixture, RunWithAFailedTestAsksGoBackOrRun)
{
    const QString port = fixture(false, QStringLiteral("station.json"));
    open(kAllDrivers, {port});
    choose(BootTest::kScripted);
    // A serial station does not use this field, but Run must store its text all the same.
    window->ipAddress()->setText(QStringLiteral("192.0.2.7"));

    // Set before the click, because the alert is raised and answered while the click is handled.
    alertAnswer = 1;  // Go Back
    window->runButton()->click();
    EXPECT_EQ(alerts, (QStringList{"No Weather Station Found"}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(continued, 0);
    // The choices are stored even though the answer was to go back. Unlike the Test button, which
    // empties the port when no station is found, Run keeps it.
    Defaults& d = Defaults::sharedInstance();
    EXPECT_EQ(d.stringForKey(QStringLiteral("stationDriverName1")), BootTest::kScripted);
    EXPECT_EQ(d.stringForKey(QStringLiteral("stationCommsPort1")), port);
    EXPECT_EQ(d.stringForKey(QStringLiteral("stationIPAddress1")), "192.0.2.7");

    alertAnswer = 0;  // Run
    // Only the answer differs from the first click, so the closed window and the single go-on are
    // due to it.
    window->runButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(continued, 1);
}

TEST_F(WindowFixture, WithoutDriversTheProgramQuits)
{
    open({});
    EXPECT_EQ(alerts, (QStringList{"Skyloom couldn't load any station drivers."}));
    // The quit is only counted by the fixture's controller, so the test process itself goes on.
    EXPECT_EQ(terminated, 1);
}
