// The start-up sequence: first launch, safe mode, a station that does not
// answer, the hardware-change check and the order in which windows reopen.
#include <gtest/gtest.h>

#include <QPointer>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractButton>
#include <QTabWidget>

#include "app/MenuWindowsAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "alerts/SkyloomRulesController.h"
#include "app/boot/BootTestSupport.h"
#include "platform/PropertyList.h"
#include "station/CommsSetupWindow.h"
#include "prefs/MyPrefsController.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "upkeep/WeatherFacts.h"

namespace {

// Picks `driver` in the set-up window and fills in where the station is.
void choose(CommsSetupWindow* w, const QString& driver, const QString& address)
{
    w->manufacturerPopUp()->setCurrentIndex(w->manufacturerPopUp()->findText(driver));
    w->handleStationChange();
    w->ipAddress()->setText(address);
}

// What the screen holds of a shown box's heading, against what the box
// draws there: empty (nothing reached the screen yet) or the same picture.
void expectHeadingOnScreen(QMessageBox* box)
{
    QLabel* heading = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == box->text())
            heading = label;
    ASSERT_NE(heading, nullptr);
    const QRect area(heading->mapTo(box, QPoint(0, 0)), heading->size());
    const QImage screen = box->screen()->grabWindow(box->winId()).toImage();
    ASSERT_FALSE(screen.isNull()) << "nothing of the box is on the screen";
    const QImage drawn = box->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen.copy(QRect(area.topLeft() * screen.devicePixelRatio(), drawn.size()))
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, drawn) << "the box's heading is not on the screen as the box draws it";
}

} // namespace

TEST_F(BootFixture, FirstLaunchOpensTheSetUpWindowAndRunContinuesOneSecondLater)
{
    installDrivers();
    ASSERT_TRUE(controller->start({}));

    EXPECT_FALSE(controller->areWeBooted());
    EXPECT_FALSE(controller->get_have_hw_wx());
    CommsSetupWindow* window = controller->commsSetupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->stationNotFoundAlert(), nullptr);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(setting("logWinOpen"), "YES");  // the first-run values
    EXPECT_TRUE(log.contains("Initialising data sub-system..."));

    const QString path = station(true);
    choose(window, BootTest::kScriptedIP, path);
    window->done();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(setting("stationDriverName1"), BootTest::kScriptedIP);
    EXPECT_EQ(setting("stationIPAddress1"), path);
    EXPECT_TRUE(controller->get_have_hw_wx());
    EXPECT_FALSE(controller->areWeBooted());

    timers.advance(1.0);
    EXPECT_TRUE(controller->areWeBooted());
    EXPECT_TRUE(controller->getStationPlugInManager()->isPolling());
    // The next launch needs no set-up: the address alone says where the station is.
    EXPECT_TRUE(controller->stationCommsConfigured());
}

TEST_F(BootFixture, SafeModeStopsBeforeTheStoreAndTheStation)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    int backupWindows = 0;
    struct CountedBackups final : MenuWindowsAdapter
    {
        int& windows;
        CountedBackups(SkyloomController& c, int& count) : MenuWindowsAdapter(c), windows(count) {}
        void backUp() override { ++windows; }
    };
    controller->setMenuWindows(std::make_unique<CountedBackups>(*controller, backupWindows));
    ASSERT_TRUE(controller->start({QStringLiteral("--safe-mode")}));

    EXPECT_TRUE(controller->isSafeMode());
    EXPECT_TRUE(log.contains("Safe mode active."));
    EXPECT_EQ(backupWindows, 1);
    // The weather facts list is made at every start, on an empty home too.
    ASSERT_TRUE(WeatherFactsFile::read(WeatherFactsFile::listPath()).has_value());
    EXPECT_FALSE(WeatherFactsFile::read(WeatherFactsFile::listPath())->isEmpty());
    EXPECT_EQ(controller->get_SLdatamanager(), nullptr);
    EXPECT_EQ(controller->getStationPlugInManager(), nullptr);
    EXPECT_EQ(controller->commsSetupWindow(), nullptr);
    EXPECT_FALSE(controller->areWeBooted());
    EXPECT_EQ(TimeBaseManager::sharedInstance().timer(TimeBaseManager::initial_fetch_timer), nullptr);
}

// A station that is down at start keeps its settings; start-up goes on, and
// the station is picked up once it answers, with nobody at the keyboard.
TEST_F(BootFixture, UnreachableStationIsKeptAndPickedUpWhenItAnswers)
{
    installDrivers();
    const QString path = station(false);
    setStation(BootTest::kScriptedIP, QString(), path);
    ASSERT_TRUE(controller->start({}));

    EXPECT_TRUE(controller->areWeBooted());
    EXPECT_FALSE(controller->get_have_hw_wx());
    QMessageBox* notice = controller->stationNotFoundAlert();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->text(), "Weather Station Not Found");
    EXPECT_EQ(setting("stationIPAddress1"), path);
    EXPECT_EQ(setting("stationDriverName1"), BootTest::kScriptedIP);
    EXPECT_EQ(controller->commsSetupWindow(), nullptr);
    EXPECT_TRUE(controller->isReconnecting());
    EXPECT_TRUE(log.filter("keep trying").size() == 1);

    station(true);  // the station comes back
    timers.advance(SkyloomController::kReconnectSeconds);
    ASSERT_TRUE(StationTest::waitFor([&] { return controller->getStationPlugInManager()->isPolling(); }));
    EXPECT_TRUE(controller->get_have_hw_wx());
    EXPECT_FALSE(controller->isReconnecting());
    EXPECT_TRUE(StationTest::waitFor([&] { return controller->stationNotFoundAlert() == nullptr; }));
    EXPECT_TRUE(alerts.isEmpty());
}

// A welcome prompt never lands on the "Weather Station Not Found" notice: it
// comes once the notice is closed.
TEST_F(BootFixture, WelcomeWaitsForTheStationNotFoundNotice)
{
    installDrivers();
    setStation(BootTest::kScriptedIP, QString(), station(false));
    Defaults::sharedInstance().setInteger(0, QStringLiteral("docsVersion"));
    Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
    ASSERT_TRUE(controller->start({}));
    QPointer<QMessageBox> notice = controller->stationNotFoundAlert();
    ASSERT_NE(notice, nullptr);
    timers.advance(10);  // the first tick of the sampling cycle
    EXPECT_EQ(controller->firstRunPrompt(), nullptr);

    notice->close();
    EXPECT_TRUE(StationTest::waitFor([&] { return controller->firstRunPrompt() != nullptr; }));
    ASSERT_NE(controller->firstRunPrompt(), nullptr);
    EXPECT_TRUE(controller->firstRunPrompt()->isVisible());
    EXPECT_EQ(controller->firstRunPrompt()->text(), "Welcome To Skyloom  ");
}

// The notice stays above the windows that reopen after it until it is
// answered, and only its OK opens the station set-up: closing it dismisses it.
TEST_F(BootFixture, StationNotFoundStaysOnTopAndOnlyItsOkOpensTheSetUp)
{
    const struct
    {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool setUp;
    } cases[] = {
        {"the window's close box", [](QMessageBox* n) { n->close(); }, false},
        {"Escape",
         [](QMessageBox* n) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(n, &escape);
         },
         false},
        {"OK", [](QMessageBox* n) { n->buttons().value(0)->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        installDrivers();
        setStation(BootTest::kScriptedIP, QString(), station(false));
        ASSERT_TRUE(controller->start({}));
        QPointer<QMessageBox> notice = controller->stationNotFoundAlert();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(notice->isModal());
        ASSERT_EQ(notice->buttons().size(), 1);
        c.answer(notice);
        EXPECT_TRUE(StationTest::waitFor([&] { return notice.isNull(); }));
        EXPECT_EQ(controller->commsSetupWindow() && controller->commsSetupWindow()->isVisible(), c.setUp);
    }
}

// Older alert rules converted while the station answers at start: the notice
// that says so is up while the start-up goes on to its end.
TEST_F(BootFixture, TheAlertRulesUpgradeNoticeHoldsNothingUp)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    QDir().mkpath(Paths::dataFolder());
    const QVariantMap clause{{"varmenu", 4}, {"varConditionMenu", 5}, {"varConditionVariable", QStringLiteral("990")}};
    ASSERT_TRUE(PropertyList::writeFile(
        SkyloomRulesController::olderRulesFilePath(),
        QVariantList{QVariantMap{{"ruleName", QStringLiteral("Old")}, {"condition1", clause}}}));
    ASSERT_TRUE(controller->start({}));
    EXPECT_TRUE(controller->areWeBooted());
    EXPECT_TRUE(controller->getStationPlugInManager()->isPolling());
    QMessageBox* notice = nullptr;
    EXPECT_TRUE(StationTest::waitFor([&] { return (notice = shownNotice("Custom Alerts Upgraded")) != nullptr; }));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isModal());
    EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(alerts.isEmpty());
}

// The first question is on the screen, its text drawn, from the moment it
// is shown, though the cycle that asks it goes on at once to take a sample.
TEST_F(BootFixture, TheFirstQuestionIsDrawnWhenItIsShown)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    Defaults::sharedInstance().setInteger(0, QStringLiteral("docsVersion"));
    Defaults::sharedInstance().setBool(true, QStringLiteral("locationSet"));
    ASSERT_TRUE(controller->start({}));
    timers.advance(10);  // the first tick of the sampling cycle asks
    QMessageBox* question = controller->firstRunPrompt();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Welcome To Skyloom  ");
    expectHeadingOnScreen(question);
}

// The first start's two questions come one at a time: the manual's failure
// to open, reported while the second is asked, waits for it instead of
// covering it, and "Setup" opens the preferences where the location is set.
TEST_F(BootFixture, FirstStartQuestionsComeOneAtATimeAndSetupOpensTheLocation)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    Defaults::sharedInstance().setInteger(0, QStringLiteral("docsVersion"));
    Defaults::sharedInstance().setBool(false, QStringLiteral("locationSet"));
    // The desktop's opener fails on the manual, as one without a browser does.
    struct NoBrowser final : BootServices
    {
        using BootServices::BootServices;
        bool openDocument(const QString& path) override
        {
            BootServices::openDocument(path);
            b.controller->sayCouldNotOpen(path, QStringLiteral("exit status 3"));
            return true;
        }
    };
    controller->setServices(std::make_unique<NoBrowser>(*controller, *this, handedToDesktop));
    ASSERT_TRUE(controller->start({}));
    timers.advance(10);  // the first tick of the sampling cycle asks
    auto answerYes = [](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->property("alertIndex").toInt() == 0)
                b->click();
    };

    ASSERT_TRUE(StationTest::waitFor([&] { return controller->firstRunPrompt() != nullptr; }));
    EXPECT_EQ(controller->firstRunPrompt()->text(), "Welcome To Skyloom  ");
    answerYes(controller->firstRunPrompt());
    ASSERT_EQ(handedToDesktop.size(), 1);
    ASSERT_TRUE(StationTest::waitFor([&] { return controller->firstRunPrompt() != nullptr; }));
    EXPECT_EQ(controller->firstRunPrompt()->text(), "Setup");
    EXPECT_EQ(controller->couldNotOpenAlert(), nullptr) << "the manual's message waits for the question on screen";

    answerYes(controller->firstRunPrompt());
    MyPrefsController* prefs = controller->prefsController();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->theTabView()->tabText(prefs->theTabView()->currentIndex()), "Location");
    ASSERT_TRUE(StationTest::waitFor([&] { return controller->couldNotOpenAlert() != nullptr; }));
    EXPECT_TRUE(controller->couldNotOpenAlert()->isVisible());
    // Above the preferences that Setup opened, not behind them.
    ASSERT_NE(controller->couldNotOpenAlert()->windowHandle(), nullptr);
    EXPECT_EQ(controller->couldNotOpenAlert()->windowHandle()->transientParent(), prefs->windowHandle());
}

TEST_F(BootFixture, StationNotFoundOnlyWhenSetUpAndNothingAnswers)
{
    installDrivers();
    struct Case
    {
        const char* name;
        QString driver;
        bool port;      // the station named by a port, else by an IP address
        bool answers;
        bool notice;
    };
    const Case cases[] = {
        {"serial, down", BootTest::kScripted, true, false, true},
        {"serial, up", BootTest::kScripted, true, true, false},
        {"IP, down", BootTest::kScriptedIP, false, false, true},
        {"IP, up", BootTest::kScriptedIP, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        installDrivers();
        const QString path = station(c.answers);
        setStation(c.driver, c.port ? path : QString(), c.port ? QString() : path);
        ASSERT_TRUE(controller->start({}));
        EXPECT_EQ(controller->stationNotFoundAlert() != nullptr, c.notice);
        EXPECT_EQ(controller->get_have_hw_wx(), c.answers);
        EXPECT_TRUE(controller->areWeBooted());
        EXPECT_EQ(controller->commsSetupWindow(), nullptr);
        EXPECT_TRUE(alerts.isEmpty());
    }
}

TEST_F(BootFixture, ChoosingAnotherDriverClearsTheCalibrationOfAnExistingDataFolder)
{
    struct Case
    {
        const char* name;
        bool dataFolderExisted;
        QString chosen;
        bool warned;
    };
    const Case cases[] = {
        {"another driver", true, BootTest::kScriptedIP, true},
        {"the same driver", true, BootTest::kScripted, false},
        {"a new data folder", false, BootTest::kScriptedIP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        installDrivers();
        const QString calibration = Paths::locationFolder() + QStringLiteral("/Calibration.xml");
        if (c.dataFolderExisted) {
            QDir().mkpath(Paths::locationFolder());
            QFile f(calibration);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The old station is named, but no longer set up.
        setStation(BootTest::kScripted, QString());
        ASSERT_TRUE(controller->start({}));
        CommsSetupWindow* window = controller->commsSetupWindow();
        ASSERT_NE(window, nullptr);
        const QString path = station(true);
        choose(window, c.chosen, path);
        window->commsPortPopUp()->addItem(path);  // the scripted serial station's "port"
        window->commsPortPopUp()->setCurrentIndex(window->commsPortPopUp()->count() - 1);
        window->done();
        timers.advance(1.0);
        ASSERT_TRUE(controller->areWeBooted());
        EXPECT_EQ(shownNotice("Hardware change detected") != nullptr, c.warned);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(QFile::exists(calibration + QStringLiteral(".bak")), c.warned);
    }
}

TEST_F(BootFixture, WindowsReopenInTheirFixedOrder)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    const QStringList open = {"webcamWinOpen",      "IntTempGraphWinOpen",  "StatsWinOpen",      "TempGraphWinOpen",
                              "ImageViewerWinOpen", "PressureGraphWinOpen", "controllerWinOpen", "JournalWinOpen"};
    Defaults::sharedInstance().setBool(true, QStringLiteral("SkyloomImportComplete"));  // not a first launch
    for (const QString& key : open)
        Defaults::sharedInstance().setBool(true, key);
    QStringList reopened;
    struct NotedReopens final : StartUpStepsAdapter
    {
        QStringList& keys;
        NotedReopens(SkyloomController& c, QStringList& noted) : StartUpStepsAdapter(c), keys(noted) {}
        void reopenWindow(const QString& key) override { keys << key; }
    };
    controller->setStartUpSteps(std::make_unique<NotedReopens>(*controller, reopened));
    ASSERT_TRUE(controller->start({}));
    EXPECT_TRUE(controller->areWeBooted());
    EXPECT_EQ(reopened,
              (QStringList{"TempGraphWinOpen", "PressureGraphWinOpen", "IntTempGraphWinOpen", "ImageViewerWinOpen",
                           "StatsWinOpen", "controllerWinOpen", "webcamWinOpen", "JournalWinOpen"}));
}

TEST_F(BootFixture, ConfigureCommsForgetsTheStationAndQuits)
{
    installDrivers();
    setStation(BootTest::kScripted, station(true));
    ASSERT_TRUE(controller->start({}));

    alertAnswer = 0;  // Cancel
    controller->configureComms();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(setting("stationDriverName1"), BootTest::kScripted);

    alertAnswer = 1;  // Configure Comms & Exit
    controller->configureComms();
    timers.advance(10);  // the quit's wait for the shut-down items
    EXPECT_EQ(alerts, (QStringList{"Configure Comms", "Configure Comms"}));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(setting("stationDriverName1").isEmpty());
    EXPECT_TRUE(setting("stationCommsPort1").isEmpty());
    EXPECT_FALSE(controller->stationCommsConfigured());  // the next launch asks again
}
