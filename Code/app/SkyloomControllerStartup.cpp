// The start-up sequence of the controller: start() runs the controller's own
// set-up and everything that follows once the interface exists; continueBoot()
// is the second stage. Both read top to bottom in the order the program
// starts; the steps that belong to other subsystems go through startUpSteps().
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"
#include "app/StatsService.h"
#include "alerts/SkyloomRulesController.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/AlertBox.h"
#include "plugins/AppPlugInManager.h"
#include "app/BootWindow.h"
#include "app/CommsSetupAdapter.h"
#include "station/CommsSetupWindow.h"
#include "history/GraphWindows.h"
#include "app/ConsoleLog.h"
#include "app/CriticalAlert.h"
#include "app/DailyProcessing.h"
#include "app/LogManager.h"
#include "app/LogWindow.h"
#include "mail/MailManager.h"
#include "upkeep/MaintenanceRun.h"
#include "upkeep/PredecessorImport.h"
#include "app/UpkeepHostAdapter.h"
#include "app/ScreenshotTour.h"
#include "app/SettingsRegistry.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/SyntheticChannelsAdapter.h"
#include "app/SkyloomToolManager.h"
#include "app/StartUpStepsAdapter.h"
#include "app/StationHostAdapter.h"
#include "app/StoreHostAdapter.h"
#include "app/MailHostAdapter.h"
#include "station/StationPlugInArchive.h"
#include "station/StationPlugInManager.h"
#include "station/SamplePipeline.h"
#include "synthetic/SynthChannelWindow.h"
#include "synthetic/SyntheticChannelManager.h"
#include "app/TimeBaseManager.h"
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"
#include "upkeep/autoUpdate.h"
#include "app/watchdog.h"
#include "upkeep/upgradeAssistant.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/DefaultsBridge.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

using ControllerText::keyText;

namespace {

constexpr double kVersion = SkyloomController::kVersion;
constexpr double kSecondsFrom1970To2001 = 978307200.0;
// The oldest Qt the program runs on (its application framework).
constexpr int kOldestQt = QT_VERSION_CHECK(6, 4, 0);
// A run-loop drain ends after this long even when work keeps arriving.
constexpr int kDrainLimitMs = 2000;

// The history graph windows, reopened in this order, then the imagery viewer.
const SettingKey* const kGraphWindows[] = {
    &Settings::TempGraphWinOpen,          &Settings::WindchillGraphWinOpen,      &Settings::HeatindexGraphWinOpen,
    &Settings::CloudbaseGraphWinOpen,     &Settings::SolarRadiationGraphWinOpen, &Settings::UVGraphWinOpen,
    &Settings::DewGraphWinOpen,           &Settings::PressureGraphWinOpen,       &Settings::WindspeedGraphWinOpen,
    &Settings::WinddirectionGraphWinOpen, &Settings::PrecipitationGraphWinOpen,  &Settings::PrecipitationCGraphWinOpen,
    &Settings::RHGraphWinOpen,            &Settings::IntRHGraphWinOpen,          &Settings::IntTempGraphWinOpen,
    &Settings::ImageViewerWinOpen,
};
// The windows reopened once the statistics and report threads run.
const SettingKey* const kLaterWindows[] = {&Settings::StatsWinOpen,  &Settings::NOAAWinOpen,
                                           &Settings::StatusWinOpen, &Settings::controllerWinOpen,
                                           &Settings::webcamWinOpen, &Settings::JournalWinOpen};

const char* greetingKey(int hour)
{
    if (hour >= 5 && hour <= 11)
        return "***Good morning and w";
    if (hour >= 12 && hour <= 17)
        return "***Good afternoon and w";
    if (hour >= 18)
        return "***Good evening and w";
    return "***Good morning. W";
}

bool safeModeAsked(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--safe-mode"))
        || (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier));
}

bool checkSystemVersionOK()
{
    SL_DIAG(QStringLiteral("Checking System Version is 10.9 or later..."));
    const QStringList parts = QString::fromLatin1(qVersion()).split(u'.');
    const int running = QT_VERSION_CHECK(parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt());
    if (running < kOldestQt) {
        AlertBox::run(AlertBox::Style::Critical, keyText("System Version Too Old."),
                      keyText("Skyloom requires Mac OS X 10.9 or later to run."), {QStringLiteral("OK")});
        return false;
    }
    SL_DIAG(QStringLiteral("System Version Check OK, running..."));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The start-up sequence

bool SkyloomController::start(const QStringList& arguments)
{
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();

    // ---- Stage 1: the controller's own set-up.
    m_booted = false;
    CheckForceVerbose(arguments);
    if (!checkSystemVersionOK())
        return false;
    start_time = Clock::current().now() - kSecondsFrom1970To2001;
    shutting_down = false;
    stop_weather_sampling = false;
    //   factory settings and program folders; folder failures reach the user
    //   log, which before its window exists writes to the diagnostics log.
    SettingsRegistry::registerFactoryDefaults(
        [](const QString& text) { LogManager::sharedInstance().do_log_entry(text); });
    SettingsRegistry::writeFirstRunValues();
    DefaultsBridge::install();
    timeBase.init(this);
    m_startUpSteps->makeAlertObjects();
    m_startUpSteps->setUpSimpleWebGen();
    m_startUpSteps->launchWeatherFacts();
    m_startUpSteps->launchMaintenanceDetails();
    m_startUpSteps->launchQueryDialog();
    m_startUpSteps->launchVControlPanel();
    m_autoUpdate = new autoUpdate(this);
    m_autoUpdate->setMyController(this);
    m_startUpSteps->launchRainEditController();
    SettingsRegistry::recordBuildNumber();
    SL_DIAG(QStringLiteral("Main Controller initialised."));
    SL_DIAG(QStringLiteral("Skyloom is Running..."));
    m_maintenance = new MaintenanceRun(this);
    m_maintenance->setHost(std::make_unique<UpkeepHostAdapter>(*this));
    m_maintenance->start();
    m_startUpSteps->makeDailyMovieController();
    CWOP_ok = wunderground_ok = custom_alerts_ok = true;

    // ---- Stage 2: once the interface exists.
    const int hour = Clock::current().nowAsDate().toLocalTime().time().hour();
    //   the diagnostics sinks, the user log, the boot window (faded in) and
    //   the log window when it was open.
    setUpLogging();
    SL_boot_time = Clock::current().now();
    SkyloomReady = false;
    fetching_weather = false;
    m_versionText = Strings::format(QStringLiteral("Skyloom V%.2f  Build %i. %@ %@ loading..."), kVersion,
                                    SettingsRegistry::kBuildNumber, QStringLiteral(__TIME__),
                                    QStringLiteral(__DATE__));
    m_bootWindow->raise();
    m_bootWindow->setProgressRange(0, 30);
    launchWatchdog();
    do_log_entry(m_versionText);
    do_log_entry(Strings::format(QStringLiteral("%@elcome to Skyloom!***"), keyText(greetingKey(hour))));
    download_running_flag = false;
    m_startUpSteps->setUpGraphsAndDock();
    SkyloomToolManager::sharedInstance().launchKicker();
    MailManager::sharedInstance().set_controller(this);
    wireMailService();
    SkyloomToolManager::sharedInstance().setMyController(this);
    startPowerEvents(QDBusConnection::systemBus());
    m_startUpSteps->runVideo();
    m_startUpSteps->launchAuxCustomWebController();
    {
        UpkeepHostAdapter upkeepHost(*this);
        upgradeAssistant::sharedInstance().setHost(&upkeepHost);
        upgradeAssistant::sharedInstance().run();
        upgradeAssistant::sharedInstance().setHost(nullptr);
    }
    {
        // Quitting after the import stops the restart script and posts the
        // quit notification; the other windows are the import's own.
        class ImportUi final : public PredecessorImport::Ui
        {
        public:
            explicit ImportUi(SkyloomController& controller) : m_controller(controller) {}
            void quit() override
            {
                SkyloomToolManager::sharedInstance().quitKicker();
                m_controller.displayQuitNotification();
            }

        private:
            SkyloomController& m_controller;
        } ui(*this);
        PredecessorImport import(ui);
        switch (import.processUpdateFromSkyloom()) {
        case PredecessorImport::Result::Imported:
            import.restartAlert();
            return false;
        case PredecessorImport::Result::Quit:
            return false;
        default:
            break;
        }
    }
    launchBackupThread();

    if (safeModeAsked(arguments)) {
        m_safeMode = true;
        m_bootWindow->close();
        do_log_entry(keyText("Safe mode active."));
        // The weather facts list is made at every start, the safe one too
        // (without a store nothing else makes it on a first start).
        makeWeatherFactsEditor();
        m_menuWindows->backUp();
        return true;
    }

    makeSampleStore();
    if (m_exited)
        return false;
    drainRunLoop();
    m_startUpSteps->getJournal();
    do_log_entry(keyText("Initialising data sub-system..."));
    const double statsStart = Clock::current().now();
    SLDataManager1->initAnnualMinMax();
    SL_DIAG(Strings::format(QStringLiteral("StatsInit took %f seconds to process"),
                            Clock::current().now() - statsStart));
    drainRunLoop();
    m_startUpSteps->makeImageryStores();
    if (m_storeShowedUpdateDialog) {
        alert(keyText("Data Update Complete"),
              keyText("Skyloom has finished updating your data and will now quit. Please re-launch Skyloom to "
                      "complete the update."),
              {QStringLiteral("Quit")}, false);
        SkyloomToolManager::sharedInstance().quitKicker();
        displayQuitNotification();
        return false;
    }
    do_log_entry(keyText("Starting Stats..."));
    m_startUpSteps->makeStatsCache();
    do_log_entry(keyText("Initialising algorithms..."));
    m_startUpSteps->launchDataViewer();
    launchSynthChannelEditController();
    launchStationDriverManager();

    connectToWeatherStation();
    if (have_hw_wx == 0 && stationCommsConfigured())
        stationNotFound();
    set_current_conditions_str(QByteArrayLiteral("N/A"));
    m_startUpSteps->initGaugesResetMinMax();
    old_station_driver_string = Settings::stationDriverName1.get();
    displayNotification(keyText("Skyloom Launched"), QString());

    // The second stage now, or once the communications set-up window is done.
    if (checkStationCommsSetup())
        continueBoot();
    return true;
}

void SkyloomController::continueBoot()
{
    m_continueBootRan = true;
    m_startUpSteps->startRemoteControlServer();

    checkHardwareChange();
    if (have_hw_wx != 0)
        startStationPolling();
    else if (stationCommsConfigured())
        armReconnect();

    m_startUpSteps->launchPrefs();
    launchAppPlugInManager();
    m_startUpSteps->launchRules();
    launchRemoteWebcamThread();
    m_startUpSteps->initMyCustomGraphsManager();
    m_startUpSteps->initMyCustomGaugesManager();
    WeatherAlgorithms::sharedInstance().calcSunSetRiseTimes();
    m_dailyProcessing = std::make_unique<DailyProcessing>();
    m_dailyProcessing->initWithController(DailyProcessing::Hooks{
        [this](const QString& text) { do_log_entry(text); },
        [this] {
            if (SLDataManager1)
                SLDataManager1->check_Skyloom_data_directory();
        },
        [this] { m_minuteWork->setupMiscOptions2(); }});
    m_dailyProcessing->run();
    number_of_ftp_threads = 2;
    installUploadWorkers();  // the upload workers of the chain
    launchImageFetchers();  // begins the start-up chain of the worker threads
    m_startUpSteps->launchSnowEditController();
    m_startUpSteps->launchDayTypesEditor();
    TimeBaseManager::sharedInstance().setupStatusBarUpdateTimer(5000);

    for (const SettingKey* open : kGraphWindows)
        reopenWindowIfOpen(*open);
    m_startUpSteps->launchCC();
    if (!Settings::CCWinOpen.get())
        m_startUpSteps->hideCC();
    drainRunLoop();
    m_startUpSteps->launchStats();
    drainRunLoop();
    launchStatsManagerThread();
    m_startUpSteps->launchNOAA();
    drainRunLoop();
    launchNOAACalcThread();
    for (const SettingKey* open : kLaterWindows)
        reopenWindowIfOpen(*open);
    m_startUpSteps->updateDateOfLastSample();
    m_startUpSteps->checkIfNeedSaveDefaultWindowSet();
    m_startUpSteps->startDataSharing();
    m_startUpSteps->enableDataBrowser(have_hw_wx != 1);
    drainRunLoop();
    m_startUpSteps->getFTPPasswordStrings();
    m_startUpSteps->initImageryTimers();
    m_startUpSteps->initMyCustomTextWindowsManager();

    m_booted = true;
    if (!LogManager::sharedInstance().bootWindowClosed())
        LogManager::sharedInstance().closeBootProgressWin();
    m_minuteWork->processNightTime();
    m_menuWindows->showFloater();
    drainRunLoop();
    m_appPlugIns->launchToolsThatWereOpen();
    drainRunLoop();
    if (m_autoUpdate)
        m_autoUpdate->checkForUpdate();
    kickWD();
    ScreenshotTour::startIfAsked(*this);
}

// ---------------------------------------------------------------------------
// Steps of the start-up

void SkyloomController::setUpLogging()
{
    Diagnostics::setUp(Paths::logFolder());

    m_logWindow = std::make_unique<LogWindow>();
    frameKeeper().keep(m_logWindow.get(), Settings::LogWindowFrame);
    m_bootWindow = std::make_unique<BootWindow>();
    LogManager& log = LogManager::sharedInstance();
    log.init(m_logWindow->textView(), m_bootWindow.get(), m_bootWindow->progressBar(),
             m_bootWindow->textField());
    LogManager::ControllerHooks hooks;
    hooks.canSkyloomSpeakNow = [this] { return canSkyloomSpeakNow(); };
    hooks.areWeBooted = [this] { return areWeBooted(); };
    log.setMyController(std::move(hooks));
    WeatherAlgorithms::setTextLookup([](const QString& key) { return Strings::get(key); });

    m_bootWindow->fadeIn();
    if (Settings::logWinOpen.get())
        m_logWindow->show();
}

// A driver other than the one named at launch was chosen in the set-up
// window: the calibration of the old station does not apply to the new one.
// A data folder made at this launch has no old station.
void SkyloomController::checkHardwareChange()
{
    const QString driver = Settings::stationDriverName1.get();
    if (old_station_driver_string.isEmpty() || old_station_driver_string == driver || !SLDataManager1
        || SLDataManager1->wasSkyloomInstalled())
        return;
    notice(keyText("Hardware change detected"),
           keyText("Skyloom has detected your hardware has changed. Please check any custom rules as it's possible "
                   "the channels available on the new weather station are different to the channels on the old "
                   "station."),
           false);
    if (m_stationHost)
        m_stationHost->clearCalibrationData();
    old_station_driver_string = driver;
}

void SkyloomController::drainRunLoop()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    const QDeadlineTimer deadline(kDrainLimitMs);
    while (dispatcher->processEvents(QEventLoop::AllEvents) && !deadline.hasExpired()) {
    }
}

void SkyloomController::reopenWindowIfOpen(const SettingKey& open)
{
    // Without a tray icon the control panel, which carries the menu bar, is
    // the only way back to the program's windows: it always opens.
    const bool onlyWayBack = &open == &Settings::controllerWinOpen && !trayIcon();
    if (!onlyWayBack && !open.as<bool>())
        return;
    m_startUpSteps->reopenWindow(open.key());
    drainRunLoop();
}

// The window that a setting records as open, by the part that makes it.
void StartUpStepsAdapter::reopenWindow(const QString& key)
{
    if (key == QLatin1String("webcamWinOpen"))
        m_c.showLiveVideo();
    else if (const int order = GraphWindows::orderOfOpenKey(key))
        m_c.showGraphWindow(order);
    else if (key == QLatin1String("ImageViewerWinOpen"))
        m_c.showImageViewer();
    else if (key == QLatin1String("StatusWinOpen"))
        m_c.showStatus();
    else if (key == QLatin1String("NOAAWinOpen"))
        m_c.showNOAAWindow();
    else if (key == QLatin1String("controllerWinOpen"))
        m_c.showVControlPanel();
    else if (key == QLatin1String("StatsWinOpen"))
        m_c.showStatsWindow();
    else if (key == QLatin1String("JournalWinOpen"))
        m_c.journal();
}

int SkyloomController::alert(const QString& title, const QString& message, const QStringList& buttons,
                             bool critical, int escape)
{
    if (const std::optional<int> answer = m_services->alert(title, message, buttons))
        return *answer;
    return AlertBox::run(critical ? AlertBox::Style::Critical : AlertBox::Style::Informational, title, message,
                         buttons, escape);
}

QMessageBox* SkyloomController::notice(const QString& title, const QString& message, bool critical,
                                       std::function<void(int)> answered)
{
    return AlertBox::notice(critical ? AlertBox::Style::Critical : AlertBox::Style::Informational, title, message,
                            {QStringLiteral("OK")}, std::move(answered));
}

void SkyloomController::makeSampleStore()
{
    m_storeHost = std::make_unique<StoreHostAdapter>(*this);
    SLDataManager1 = std::make_unique<SkyloomDataManager>();
    SLDataManager1->setHost(m_storeHost.get(), m_storeHost.get());
    SLDataManager1->setMyController(this);
    SLDataManager1->init(0);
}

void SkyloomController::wireMailService()
{
    m_mailHost = std::make_unique<MailHostAdapter>(*this);
    MailManager::setHost(m_mailHost.get());
}

void SkyloomController::launchStationDriverManager()
{
    do_log_entry(keyText("Station Driver Manager loading..."));
    m_stationHostContext = std::make_unique<StationHostAdapter>(*this);
    m_stationHost = std::make_unique<StationPlugInManager>(m_stationHostContext.get());
    if (m_synth)
        m_synth->setChannelTable(m_stationHost.get());
    // The store reads the station's archive to fill gaps, and pauses polling
    // while it writes.
    if (SLDataManager1) {
        m_stationArchive = std::make_unique<StationPlugInArchive>(*m_stationHost);
        SLDataManager1->setStationArchive(m_stationArchive.get());
    }

    if (!m_sampleSource)
        m_sampleSource = m_stationHost.get();
}

void SkyloomController::launchSynthChannelEditController()
{
    if (m_synth)
        return;
    do_log_entry(keyText("Loading Synthetic Channels Manager"));
    m_synth = new SyntheticChannelManager(std::make_unique<SyntheticChannelsAdapter>(*this), this);
    m_synth->installUnitsResolver();
    m_synthWindow = new SynthChannelWindow(m_synth);
}

void SkyloomController::updateSyntheticChannels()
{
    if (m_booted && m_synth)
        m_synth->updateAllChannels();
}

// ---------------------------------------------------------------------------
// The station connection

void SkyloomController::connectToWeatherStation()
{
    have_hw_wx = 0;
    if (!m_stationHost)
        return;
    if (m_stationHost->connectToStation(Settings::stationDriverName1.get(), Settings::stationCommsPort1.get(),
                                        Settings::stationIPAddress1.get()))
        have_hw_wx = 1;
}

bool SkyloomController::stationCommsConfigured() const
{
    if (!Settings::stationCommsPort1.get().isEmpty())
        return true;
    const QString driver = Settings::stationDriverName1.get();
    if (driver.isEmpty() || !m_stationHost)
        return false;
    if (m_stationHost->isStationIPBased(driver))
        return !Settings::stationIPAddress1.get().trimmed().isEmpty();
    return m_stationHost->isStationUSBBased(driver);
}

bool SkyloomController::checkStationCommsSetup()
{
    if (stationCommsConfigured())
        return true;
    LogManager::sharedInstance().closeBootProgressWin();
    showCommsSetupWindow();
    m_commsSetup->setupComms();
    return false;
}

void SkyloomController::showCommsSetupWindow()
{
    if (!m_commsSetup) {
        m_commsSetup = new CommsSetupWindow;
        m_commsSetup->setMyController(m_stationHost.get(), std::make_unique<CommsSetupAdapter>(*this));
    }
    m_commsSetup->show();
    m_commsSetup->raise();
    m_commsSetup->activateWindow();
}

void SkyloomController::startContinueToBoot()
{
    connectToWeatherStation();
    if (m_continueBootRan) {
        // The window was opened from the "not found" notice after start-up.
        checkHardwareChange();
        if (have_hw_wx == 1)
            stationCameUp();
        else if (stationCommsConfigured())
            armReconnect();
        return;
    }
    continue_boot_timer = TimeBaseManager::sharedInstance().makeTimer();
    continue_boot_timer->start(1.0, false, [this] { continueBoot(); });
}

void SkyloomController::configureComms()
{
    const int answer = alert(keyText("Configure Comms"), keyText("ConfCommsMessage"),
                             {QStringLiteral("Cancel"), QStringLiteral("Configure Comms & Exit")}, true, 0);
    if (answer != 1)
        return;
    Defaults& defaults = Defaults::sharedInstance();
    Settings::stationCommsPort1.set(QString());
    Settings::stationDriverName1.set(QString());
    defaults.synchronize();
    terminate();
}

void SkyloomController::startStationPolling()
{
    if (!m_stationHost || m_stationHost->isPolling())
        return;
    m_stationHost->startThread(Settings::stationDriverName1.get(), Settings::stationCommsPort1.get());
    // A station that answers only now brings its channels with it.
    if (SkyloomRulesController* rules = getRulesController())
        rules->channelsChanged();
}

// The station did not answer at start. Its settings stay: the program goes on
// without it and keeps trying, so a station that comes up later (after a power
// cut, say) is picked up without anyone at the keyboard. The notice waits for
// nobody; its OK opens the set-up window for a wrong address.
void SkyloomController::stationNotFound()
{
    const QString where = Settings::stationIPAddress1.get().trimmed().isEmpty() ? Settings::stationCommsPort1.get()
                                                                            : Settings::stationIPAddress1.get();
    do_log_entry(Strings::format(
        QStringLiteral("Could not find the weather station at %@ - Skyloom will keep trying to connect."), where));
    if (m_notFoundAlert)
        return;
    m_notFoundAlert = notice(
        keyText("Weather Station Not Found"),
        keyText("Could not find the weather station. Hit OK to set up the weather station communications."), true,
        [this](int answer) {
            // Only OK opens the set-up; closing the notice dismisses it.
            if (answer == 0 && have_hw_wx == 0 && !shutting_down) {
                showCommsSetupWindow();
                m_commsSetup->setupComms();
            }
            // A first-run prompt that waited for this notice comes now.
            QMetaObject::invokeMethod(this, [this] { showNextPrompt(); }, Qt::QueuedConnection);
        });
}

CommsSetupWindow* SkyloomController::commsSetupWindow() const
{
    return m_commsSetup.data();
}

QMessageBox* SkyloomController::stationNotFoundAlert() const
{
    return m_notFoundAlert.data();
}

bool SkyloomController::isReconnecting() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

void SkyloomController::armReconnect()
{
    if (isReconnecting())
        return;
    m_reconnectTimer = TimeBaseManager::sharedInstance().makeTimer();
    m_reconnectTimer->start(kReconnectSeconds, true, [this] { reconnectTick(); });
}

void SkyloomController::reconnectTick()
{
    if (have_hw_wx == 1 || shutting_down || !m_stationHost) {
        m_reconnectTimer.reset();
        return;
    }
    if (m_probe.isRunning() || !stationCommsConfigured())
        return;
    // The probe may wait for the driver's time limit: it runs off the main
    // thread, and only a station that answered is connected here.
    StationPlugInManager* host = m_stationHost.get();
    const QString driver = Settings::stationDriverName1.get();
    const QString port = Settings::stationCommsPort1.get();
    const QString address = Settings::stationIPAddress1.get();
    m_probe = QtConcurrent::run([host, driver, port, address] { return host->probeStation(driver, port, address); });
    m_probe.then(this, [this](bool answered) {
        if (!answered || have_hw_wx == 1 || shutting_down)
            return;
        connectToWeatherStation();
        if (have_hw_wx == 1)
            stationCameUp();
    });
}

void SkyloomController::stationCameUp()
{
    m_reconnectTimer.reset();
    if (m_notFoundAlert)
        m_notFoundAlert->close();
    do_log_entry(Strings::format(QStringLiteral("Connected to the weather station (%@)."),
                                 Settings::stationDriverName1.get()));
    if (!m_continueBootRan)
        return;  // the second stage starts polling
    startStationPolling();
    // A cycle that found no station left itself marked as running: the next
    // tick of the sampling grid takes a sample.
    fetching_weather = false;
    m_startUpSteps->enableDataBrowser(false);
}
