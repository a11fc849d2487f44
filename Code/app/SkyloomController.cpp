/*
 * Starts, watches and ends the program's worker threads, and carries the quit, sleep and wake
 * sequences. launch() fills a role's slot; the worker's hello comes back through
 * handlePortMessage(), which stores its port and starts the next worker of the start-up chain. A
 * role that cannot be launched gets a substitute hello, so the chain goes on. checkThreads()
 * replaces workers that have not reported since the previous check. A quit passes through
 * applicationShouldTerminate(), may be carried on by timers, and ends in exitImmediately(). Slots
 * are guarded by m_slotsMutex, which must not be held while a thread is retired or launched.
 */
#include "app/SkyloomController.h"
#include "app/ControllerAnswersAdapter.h"
#include "app/ControllerServicesAdapter.h"
#include "app/MenuWindowsAdapter.h"
#include "app/MinuteWorkAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/QuitStepsAdapter.h"
#include "app/RedrawTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"

#include "app/FrameKeeper.h"
#include "app/StatsService.h"
#include "app/PrefsHostAdapter.h"
#include "app/StatusSourceAdapter.h"
#include "app/NOAAHostAdapter.h"
#include "prefs/MyPrefsController.h"
#include "prefs/Status.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <cstring>

#include "app/AdaptiveSampling.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/AppPlugInToolMenu.h"
#include "app/BootWindow.h"
#include "station/CommsSetupWindow.h"
#include "app/DailyProcessing.h"
#include "app/CurrentConditionsHost.h"
#include "app/CustomGaugesHost.h"
#include "app/CustomTextWindowsHost.h"
#include "customgraphs/CustomGraphManager.h"
#include "app/CustomGraphsHost.h"
#include "app/HistoryAdapters.h"
#include "app/ControllerRemote.h"
#include "remote/RCPRequestLog.h"
#include "remote/RemoteControlServer.h"
#include "history/GraphControl.h"
#include "history/GraphWindows.h"
#include "history/WebGraphPictures.h"
#include "history/KeyView.h"
#include "history/SkyloomControlPanel.h"
#include "app/ConsoleLog.h"
#include "app/LogManager.h"
#include "app/LogWindow.h"
#include "mail/MailManager.h"
#include "app/QuitWindow.h"
#include "app/SettingsRegistry.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/SkyloomToolManager.h"
#include "station/StationPlugInArchive.h"
#include "station/StationPlugInManager.h"
#include "synthetic/SynthChannelWindow.h"
#include "synthetic/SyntheticChannelManager.h"
#include "platform/ThreadMessageId.h"
#include "app/TimeBaseManager.h"
#include "weather/WeatherAlgorithms.h"
#include "upkeep/autoUpdate.h"
#include "upkeep/MaintenanceRun.h"
#include "app/watchdog.h"
#include "remote/uploads/UploadService.h"
#include "platform/Clock.h"
#include "platform/DefaultsBridge.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "store/SkyloomDataManager.h"
#include "app/StationHostAdapter.h"
#include "app/StoreHostAdapter.h"
#include "app/MailHostAdapter.h"
#include "app/AppPlugInHostAdapter.h"
#include "platform/PowerEvents.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/WorkerThread.h"

namespace {

// Set by the constructor to the newest controller and cleared by the destructor if it still points
// to the one being destroyed.
SkyloomController* g_controller = nullptr;

const QString kStars = QStringLiteral("***************************");

// The name goes to the worker's thread and into the diagnostics.
QString roleName(const SkyloomController& c, WorkerRole role)
{
    // An upload worker is named by its service.
    if (const UploadService* service = c.uploadServiceOfRole(role))
        return service->name();
    // Without a default label, a compiler that warns about unhandled enum values points here when
    // a role is added. The upload roles at the end are reached when no service claims them, and
    // then get the general name.
    switch (role) {
    case WorkerRole::Watchdog: return QStringLiteral("watchdog");
    case WorkerRole::ImageFetcher1: return QStringLiteral("imageFetcher1");
    case WorkerRole::ImageFetcher2: return QStringLiteral("imageFetcher2");
    case WorkerRole::ImageFetcher3: return QStringLiteral("imageFetcher3");
    case WorkerRole::CustomWebPages: return QStringLiteral("CustomWebPages");
    case WorkerRole::FTP1: return QStringLiteral("FTP1");
    case WorkerRole::FTP2: return QStringLiteral("FTP2");
    case WorkerRole::FTP3: return QStringLiteral("FTP3");
    case WorkerRole::Alerts: return QStringLiteral("Alerts");
    case WorkerRole::SimpleWebPages: return QStringLiteral("SimpleWebPages");
    case WorkerRole::StatsManager: return QStringLiteral("StatsManager");
    case WorkerRole::NOAACalc: return QStringLiteral("NOAACalc");
    case WorkerRole::DailyMovieController: return QStringLiteral("DailyMovieController");
    case WorkerRole::RemoteWebcam: return QStringLiteral("RemoteWebcam");
    case WorkerRole::Backup: return QStringLiteral("Backup");
    case WorkerRole::Wunderground:
    case WorkerRole::CWOP:
    case WorkerRole::CustomCGI:
    case WorkerRole::Upload: break;
    }
    return QStringLiteral("worker");
}

// The hello a worker of `role` sends when it starts; 0 for none.
int helloId(const SkyloomController& c, WorkerRole role)
{
    // Must agree with handlePortMessage(), because launchOrSkip() posts this number in place of a
    // worker that could not be started.
    if (const UploadService* service = c.uploadServiceOfRole(role))
        return service->config().helloId;
    switch (role) {
    case WorkerRole::Watchdog: return kWatchdogHello;
    // The three fetchers share one hello and are told apart by the order of arrival, whereas the
    // FTP workers below have consecutive numbers.
    case WorkerRole::ImageFetcher1:
    case WorkerRole::ImageFetcher2:
    case WorkerRole::ImageFetcher3: return kIFThreadHello;
    case WorkerRole::CustomWebPages: return kCustomWebThreadHello;
    case WorkerRole::FTP1: return kFTPThreadHello;
    case WorkerRole::FTP2: return kFTPThreadHello + 1;
    case WorkerRole::FTP3: return kFTPThreadHello + 2;
    case WorkerRole::Alerts: return kAlertsThreadHello;
    case WorkerRole::SimpleWebPages: return kSimpleWebThreadHello;
    case WorkerRole::StatsManager: return kStatsThreadHello;
    case WorkerRole::NOAACalc: return kNOAAThreadHello;
    // No step of the chain waits for these, so nothing is posted when they cannot be started.
    case WorkerRole::DailyMovieController:
    case WorkerRole::RemoteWebcam:
    case WorkerRole::Backup:
    case WorkerRole::Wunderground:
    case WorkerRole::CWOP:
    case WorkerRole::CustomCGI:
    case WorkerRole::Upload: return 0;
    }
    return 0;
}

} // namespace

using ControllerText::keyText;
using ControllerText::onMainThread;

SkyloomController::SkyloomController(QObject* parent)
    : QObject(parent), m_rcpLog(std::make_unique<RCPRequestLog>()), m_adaptive(std::make_unique<AdaptiveSampling>())
{
    // Set first, so instance() already answers while the parts below are being made.
    g_controller = this;
    // Read by the history graphs at each drawing and by the plug-ins' threads.
    m_locationsLink = SettingsChanges::follow(
        SettingsGroup::Locations, this,
        [this] { m_location1InUse.store(Settings::Location1InUse.get(), std::memory_order_relaxed); },
        Qt::DirectConnection);
    // The adapters come before the hosts and the install calls, which receive or use this
    // controller and may reach for them.
    m_startUpSteps = std::make_unique<StartUpStepsAdapter>(*this);
    m_minuteWork = std::make_unique<MinuteWorkAdapter>(*this);
    m_answers = std::make_unique<ControllerAnswersAdapter>(*this);
    m_timeBaseTargets = std::make_unique<TimeBaseTargetsAdapter>(*this);
    m_portTargets = std::make_unique<PortTargetsAdapter>(*this);
    m_quitSteps = std::make_unique<QuitStepsAdapter>(*this);
    m_menuWindows = std::make_unique<MenuWindowsAdapter>(*this);
    m_services = std::make_unique<ControllerServicesAdapter>(*this);
    m_redrawTargets = std::make_unique<RedrawTargetsAdapter>(*this);
    // The statistics service precedes the statistics windows because they use its manager; the
    // destructor takes the two down in the opposite order.
    m_stats = std::make_unique<StatsService>(*this);
    m_stats->install();
    installStatsWindows();
    installHistory();
    installNOAA();
    installBackup();
    installImagery();
    installAlerts();
    installDataTools();
    m_currentConditions = std::make_unique<CurrentConditionsHost>(*this);
    m_customGauges = std::make_unique<CustomGaugesHost>(*this);
    m_customGraphs = std::make_unique<CustomGraphsHost>(*this);
    m_customTextWindows = std::make_unique<CustomTextWindowsHost>(*this);
    installGraphs();
    installMenus();
    installWebPages();
    installQueries();
    installFTP();
    installWebcam();
}

// As in the setters that follow, a null argument brings the standard adapter back, so the pointer
// can be used without a check. The previous object is destroyed here, so references to it must not
// be kept.
void SkyloomController::setStartUpSteps(std::unique_ptr<StartUpSteps> steps)
{
    m_startUpSteps = steps ? std::move(steps) : std::make_unique<StartUpStepsAdapter>(*this);
}

void SkyloomController::setMinuteWork(std::unique_ptr<MinuteWork> work)
{
    m_minuteWork = work ? std::move(work) : std::make_unique<MinuteWorkAdapter>(*this);
}

void SkyloomController::setAnswers(std::unique_ptr<ControllerAnswers> answers)
{
    m_answers = answers ? std::move(answers) : std::make_unique<ControllerAnswersAdapter>(*this);
}

void SkyloomController::setTimeBaseTargets(std::unique_ptr<TimeBaseTargets> targets)
{
    m_timeBaseTargets = targets ? std::move(targets) : std::make_unique<TimeBaseTargetsAdapter>(*this);
}

void SkyloomController::setPortTargets(std::unique_ptr<PortTargets> targets)
{
    m_portTargets = targets ? std::move(targets) : std::make_unique<PortTargetsAdapter>(*this);
}

void SkyloomController::setQuitSteps(std::unique_ptr<QuitSteps> steps)
{
    m_quitSteps = steps ? std::move(steps) : std::make_unique<QuitStepsAdapter>(*this);
}

void SkyloomController::setMenuWindows(std::unique_ptr<MenuWindows> windows)
{
    m_menuWindows = windows ? std::move(windows) : std::make_unique<MenuWindowsAdapter>(*this);
}

void SkyloomController::setServices(std::unique_ptr<ControllerServices> services)
{
    m_services = services ? std::move(services) : std::make_unique<ControllerServicesAdapter>(*this);
}

void SkyloomController::setRedrawTargets(std::unique_ptr<RedrawTargets> targets)
{
    m_redrawTargets = targets ? std::move(targets) : std::make_unique<RedrawTargetsAdapter>(*this);
}

QByteArray SkyloomController::getCustomGaugeAsPNG(const QString& tag) const
{
    return m_customGauges ? m_customGauges->getAsPNG(tag) : QByteArray();
}

void PortTargetsAdapter::resetMail()
{
    MailManager::reset();
}

// The order is the point of this destructor: whatever calls back into the controller or reads
// another part ends before the thing it uses.
SkyloomController::~SkyloomController()
{
    // The linked function captures this object and runs directly in the thread that changes the
    // setting, so it is cut off before any member goes.
    QObject::disconnect(m_locationsLink);
    stopWatchingMenuKeys();
    stopRemoteServers();
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();
    // The time base is shared by the whole process; if another controller has taken it over, its
    // timers are left running.
    if (timeBase.controller() == this)
        timeBase.shutdown();
    // The callbacks of these timers capture this object, so they go before the members they would
    // touch.
    updateMinMaxTimer.reset();
    m_wakeTimer.reset();
    m_reconnectTimer.reset();
    continue_boot_timer.reset();
    // The station polling thread and a reconnection attempt call back into
    // the controller: both end before anything else goes.
    m_probe.waitForFinished();
    delete VControlPanel.data();  // its key panel reads the store
    KeyView::register_controller({});
    delete m_appPlugIns;  // its channel interface reads the driver host
    m_appPlugIns = nullptr;
    // The page thread reads the store, the statistics and the station host.
    if (std::shared_ptr<WorkerThread> pages = slotThread(WorkerRole::CustomWebPages))
        pages->quitAndJoin();
    m_statsWindows.reset();  // the statistics windows use the statistics manager
    // The statistics worker builds its reports with the statistics manager.
    if (std::shared_ptr<WorkerThread> statsWorker = slotThread(WorkerRole::StatsManager))
        statsWorker->quitAndJoin();
    shutDownNOAA();   // its worker and Save All read the statistics
    m_stats.reset();  // its windows and cache read the store
    // The store keeps a pointer to the archive, which is destroyed on the next line, so the
    // pointer is cleared first.
    if (SLDataManager1)
        SLDataManager1->setStationArchive(nullptr);
    m_stationArchive.reset();
    stopUploadWorkers();  // they read the driver host's record
    m_stationHost.reset();
    delete m_commsSetup.data();
    delete m_synthWindow;
    delete m_toolMenu;
    delete m_notFoundAlert.data();
    SkyloomToolManager::sharedInstance().forgetController(this);
    // Collects the workers still in their slots. The page and statistics threads joined above are
    // still among them, so quitAndJoin() is called on those a second time.
    shutdownThreads();
    // The quit window was made without a parent, so no other object deletes it.
    delete m_quitWindow.data();
    if (g_controller == this)
        g_controller = nullptr;
}

SkyloomController* SkyloomController::instance()
{
    return g_controller;
}

QString SkyloomController::localizedText(const QString& key)
{
    return Strings::get(key);
}

// ---------------------------------------------------------------------------
// Services

void SkyloomController::do_log_entry(const QString& text)
{
    userLog(text, true);
}

void SkyloomController::do_log_entry_no_speech(const QString& text)
{
    userLog(text, false);
}

void SkyloomController::userLog(const QString& text, bool mayBeSpoken)
{
    // May be called from any thread: a worker's entry is queued to the main thread and appears a
    // little later. Entries still queued when the controller is destroyed are dropped.
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, text, mayBeSpoken]() { userLog(text, mayBeSpoken); }, Qt::QueuedConnection);
        return;
    }
    if (mayBeSpoken)
        m_services->logEntry(text);
    else
        m_services->logEntryNoSpeech(text);
}

bool SkyloomController::sendEmail(const QString& subject, const QString& content, const QString& address)
{
    return m_services->sendEmail(subject, content, address);
}

bool SkyloomController::sendAdminEmail(const QString& subject, const QString& body)
{
    // False means either that admin mails are switched off or that the mail could not be queued;
    // the caller cannot tell which. The subject is a key looked up in the strings, while the body
    // is sent as given.
    if (!Settings::sendAdminEmail.get())
        return false;
    const bool queued = sendEmail(localizedText(subject), body, Settings::Email1.get());
    if (queued)
        do_log_entry(keyText("Admin alert sent to email address 1."));
    return queued;
}

// ---------------------------------------------------------------------------
// Workers

void SkyloomController::registerWorker(WorkerRole role, WorkerFactory factory)
{
    // An empty factory withdraws the role: launchOrSkip() then passes its step, and checkThreads()
    // no longer watches it.
    if (factory)
        m_factories.insert(int(role), std::move(factory));
    else
        m_factories.remove(int(role));
}

bool SkyloomController::hasWorkerFactory(WorkerRole role) const
{
    return m_factories.contains(int(role));
}

std::shared_ptr<WorkerThread> SkyloomController::slotThread(WorkerRole role) const
{
    // The shared pointer is copied under the lock, so the thread object stays alive for the caller
    // even if launch() replaces it meanwhile.
    QMutexLocker lock(&m_slotsMutex);
    auto it = m_slots.constFind(int(role));
    return it == m_slots.cend() ? nullptr : it->thread;
}

Worker* SkyloomController::worker(WorkerRole role) const
{
    // The local shared pointer ends with this call, so the raw pointer is good just as long as the
    // slot or the retired list keeps the thread. Code that waits on a worker should hold
    // slotThread() instead, as stopAllThreads() does.
    std::shared_ptr<WorkerThread> thread = slotThread(role);
    return thread ? thread->worker() : nullptr;
}

PortRef SkyloomController::workerPort(WorkerRole role) const
{
    QMutexLocker lock(&m_slotsMutex);
    auto it = m_slots.constFind(int(role));
    return it == m_slots.cend() ? PortRef() : it->port;
}

void SkyloomController::setWorkerPort(WorkerRole role, const PortRef& port)
{
    QMutexLocker lock(&m_slotsMutex);
    // Indexing creates the slot when there is none, so a port can be recorded for a role that has
    // no thread.
    m_slots[int(role)].port = port;
}

PortRef SkyloomController::getMainThreadPort() const
{
    return myPort ? myPort->ref() : PortRef();
}

PortRef SkyloomController::getIFThreadPort(int location) const
{
    if (location < 0 || location > 2)
        return PortRef();
    // Empty until the fetcher for this location has sent its hello.
    return ifPorts[size_t(location)];
}

bool SkyloomController::ensurePort()
{
    // Can be called repeatedly; the port is made once and belongs to this object. Until it exists,
    // the launch methods do nothing.
    if (!myPort)
        myPort = new MessagePort([this](const PortMessage& m) { handlePortMessage(m); }, this);
    return myPort != nullptr;
}

bool SkyloomController::launch(WorkerRole role)
{
    // False when there is no port yet, no factory for the role, or the factory gives no worker. In
    // these cases a running worker of the role is left alone.
    if (!myPort)
        return false;
    std::unique_ptr<Worker> object;
    // The watchdog is the one worker made here directly, so it needs no registered factory.
    if (role == WorkerRole::Watchdog) {
        object = std::make_unique<watchdog>(this);
    } else {
        auto it = m_factories.constFind(int(role));
        if (it == m_factories.cend())
            return false;
        object = (*it)(*this);
    }
    if (!object)
        return false;
    auto thread = std::make_shared<WorkerThread>(std::move(object), roleName(*this, role));
    // The old thread is taken out under the lock but retired after it. Retiring may join a thread,
    // and a worker that asked for a slot while ending would otherwise wait for this mutex forever.
    std::shared_ptr<WorkerThread> old;
    {
        QMutexLocker lock(&m_slotsMutex);
        Slot& slot = m_slots[int(role)];
        old = std::move(slot.thread);
        slot.thread = thread;
        // Cleared so that nothing is sent to the replaced worker while the new one's hello is
        // still to come.
        slot.port = PortRef();
    }
    if (old)
        retire(std::move(old));
    // Connected before the start, so a thread that ends at once is noticed too. The queued
    // connection moves the clean-up out of the ending thread.
    connect(thread.get(), &WorkerThread::finished, this, &SkyloomController::reapRetired, Qt::QueuedConnection);
    thread->start(myPort->ref());
    return true;
}

void SkyloomController::launchOrSkip(WorkerRole role)
{
    // Without this check an absent port would look like an absent worker, and a substitute hello
    // would be posted for it.
    if (!myPort)
        return;
    if (launch(role))
        return;
    SL_DIAG(QStringLiteral("No %1 worker in this build; its step is passed").arg(roleName(*this, role)));
    if (const int hello = helloId(*this, role))
        postSkippedHello(hello);
}

// Queuing keeps a row of skipped steps from nesting inside one another. The empty port passes the
// stale check in handlePortMessage(), which drops ports that are set but closed.
void SkyloomController::postSkippedHello(int msgid)
{
    // Handled like the worker's hello, later on the main thread, with no port.
    QMetaObject::invokeMethod(
        this, [this, msgid]() { handlePortMessage(PortMessage{msgid, {}, PortRef()}); }, Qt::QueuedConnection);
}

void SkyloomController::chainLaunch(WorkerRole role)
{
    {
        // A role is started by the chain once. When checkThreads() replaces FTP1, for example, its
        // second hello asks for the next worker again, and the mark stops that. The lock ends
        // before launchOrSkip(), since launch() takes the same mutex.
        QMutexLocker lock(&m_slotsMutex);
        Slot& slot = m_slots[int(role)];
        if (slot.launchedByChain) {
            SL_DIAG(QStringLiteral("The start-up chain has already started %1").arg(roleName(*this, role)));
            return;
        }
        slot.launchedByChain = true;
    }
    launchOrSkip(role);
}

void SkyloomController::retire(std::shared_ptr<WorkerThread> thread)
{
    // The thread is told to end but not waited for: a hung worker stays in the list until
    // reapRetired() finds it finished.
    thread->retire();
    m_retired.push_back(std::move(thread));
    reapRetired();
}

void SkyloomController::reapRetired()
{
    // A retired thread whose worker is gone is ending now; the join is short.
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (!(*it)->isRunning() || !(*it)->worker()) {
            (*it)->quitAndJoin();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void SkyloomController::shutdownThreads()
{
    // A thread waiting for a graph picture is let go before it is joined;
    // the graph windows' last moves are kept.
    if (m_webGraphPictures)
        m_webGraphPictures->shutDown();
    if (m_graphWindows)
        m_graphWindows->flushFrames();
    std::vector<std::shared_ptr<WorkerThread>> threads;
    {
        // The threads are moved out under the lock and joined after it, so a worker that is still
        // winding down can reach its slot.
        QMutexLocker lock(&m_slotsMutex);
        for (Slot& slot : m_slots) {
            if (slot.thread)
                threads.push_back(std::move(slot.thread));
            slot.port = PortRef();
        }
    }
    for (auto& t : m_retired)
        threads.push_back(std::move(t));
    m_retired.clear();
    // All are told to end before the first join, so they wind down side by side and the wait is
    // nearer to the slowest one than to the sum.
    for (auto& t : threads)
        t->retire();
    for (auto& t : threads) {
        if (!t->quitAndJoin()) {
            SL_DIAG(QStringLiteral("Thread %1 did not end at exit").arg(t->name()));
            // Never destroy a thread that still runs; the process exit ends it.
            new std::shared_ptr<WorkerThread>(t);
        }
    }
    watchDogPort = PortRef();
}

void SkyloomController::launchWatchdog()
{
    // Makes the port when needed, where the other launch methods return without one. So this, or
    // ensurePort(), has to come before them.
    if (!ensurePort())
        return;
    launch(WorkerRole::Watchdog);
}

void SkyloomController::launchImageFetchers()
{
    if (!myPort)
        return;
    do_log_entry(keyText("Launching imagery threads..."));
    const WorkerRole fetchers[3] = {WorkerRole::ImageFetcher1, WorkerRole::ImageFetcher2, WorkerRole::ImageFetcher3};
    // The places are emptied again because handlePortMessage() fills the first free one at each
    // hello. A mark left from an earlier launch would shift the ports or swallow a hello.
    for (size_t i = 0; i < 3; ++i) {
        ifPorts[i] = PortRef();
        ifFilled[i] = false;
        launchOrSkip(fetchers[i]);
    }
}

// These direct launches do not ask the chain's mark: a call while the role already runs replaces
// its worker.
void SkyloomController::launchWundergroundUpdateThread() { launchOrSkip(WorkerRole::Wunderground); }
void SkyloomController::launchCWOPUpdateThread() { launchOrSkip(WorkerRole::CWOP); }

void SkyloomController::launchCustomWebPagesUpdateThread()
{
    if (!myPort)
        return;
    // The call after this one is made whether or not a page worker could be started, but not
    // before the port exists.
    launchOrSkip(WorkerRole::CustomWebPages);
    m_portTargets->launchCCWeb();
}

void SkyloomController::launchFTPThread1() { launchOrSkip(WorkerRole::FTP1); }
void SkyloomController::launchFTPThread2() { launchOrSkip(WorkerRole::FTP2); }
void SkyloomController::launchFTPThread3() { launchOrSkip(WorkerRole::FTP3); }
void SkyloomController::launchCustomCGIThread() { launchOrSkip(WorkerRole::CustomCGI); }
void SkyloomController::launchAlertsThread() { launchOrSkip(WorkerRole::Alerts); }
void SkyloomController::launchSimpleWebPagesUpdateThread() { launchOrSkip(WorkerRole::SimpleWebPages); }
void SkyloomController::launchStatsManagerThread() { launchOrSkip(WorkerRole::StatsManager); }
void SkyloomController::launchNOAACalcThread() { launchOrSkip(WorkerRole::NOAACalc); }
void SkyloomController::launchDailyMovieControllerThread() { launchOrSkip(WorkerRole::DailyMovieController); }
void SkyloomController::launchRemoteWebcamThread() { launchOrSkip(WorkerRole::RemoteWebcam); }

void SkyloomController::launchBackupThread()
{
    do_log_entry(keyText("Starting backup manager..."));
    launchOrSkip(WorkerRole::Backup);
}

// ---------------------------------------------------------------------------
// The dispatcher

void SkyloomController::handlePortMessage(const PortMessage& message)
{
    const PortRef& port = message.replyPort;
    // An empty port is let through, because the hellos of skipped workers arrive that way.
    if (!port.isNull() && !port.isOpen()) {
        // From a worker that has since been replaced: its news is stale.
        SL_DIAG(QStringLiteral("Port message %1 from a retired worker ignored").arg(message.msgid));
        return;
    }
    const int id = message.msgid;
    // A hundred numbers belong to the FTP hellos and three are used: kFTPThreadHello + 1 gives n =
    // 1 and so FTP2. Numbers 3 to 99 end here without any effect.
    if (id >= kFTPThreadHello && id <= kFTPThreadHello + 99) {
        const int n = id - kFTPThreadHello;
        if (n >= 0 && n <= 2)
            setWorkerPort(n == 0 ? WorkerRole::FTP1 : n == 1 ? WorkerRole::FTP2 : WorkerRole::FTP3, port);
        continueAfterFTPHello(n);
        return;
    }
    if (const UploadService* service = uploadServiceOfMessage(id)) {
        handleUploadMessage(*service, id, port);
        return;
    }
    // Hellos drive the start-up chain: the third image fetcher starts Wunderground, the custom
    // page worker starts FTP1, the last FTP worker starts CustomCGI, and Alerts starts
    // SimpleWebPages. If a step does not call chainLaunch(), the workers after it are not started.
    switch (id) {
    case kWatchdogHello:
        watchDogPort = port;
        setWorkerPort(WorkerRole::Watchdog, port);
        // The kicks begin with the hello because there is no port to send them to before it.
        TimeBaseManager::sharedInstance().setupWDKickTimer();
        break;
    case kHWWxThreadHello:
        m_stationPort = port;
        break;
    case kIFThreadHello: {
        const WorkerRole fetchers[3] = {WorkerRole::ImageFetcher1, WorkerRole::ImageFetcher2,
                                        WorkerRole::ImageFetcher3};
        // The hellos look alike, so each takes the first free place: the second finds place 0
        // filled and takes 1. The third takes 2 and moves the chain on; a later one finds no place
        // and changes nothing.
        for (size_t i = 0; i < 3; ++i) {
            if (ifFilled[i])
                continue;
            ifFilled[i] = true;
            ifPorts[i] = port;
            setWorkerPort(fetchers[i], port);
            if (i == 2)
                chainLaunch(WorkerRole::Wunderground);
            break;
        }
        break;
    }
    case kIFThreadImageReady: {
        // Stays -1, and is refused below, unless the second component is exactly the eight bytes
        // of a qint64. The same test guarantees that the first component exists when at(0) is
        // read. The bytes are copied because a byte array need not be aligned for a qint64.
        qint64 location = -1;
        if (message.components.size() >= 2 && message.components.at(1).size() == qsizetype(sizeof(qint64)))
            std::memcpy(&location, message.components.at(1).constData(), sizeof(qint64));
        if (location < 0 || location > 2) {
            SL_DIAG(QStringLiteral("***ERROR: Location out of range in SkyloomController:handlePortMessage, "
                                   "kIFThreadImageReady"));
            break;
        }
        m_portTargets->imageryIsReady(message.components.at(0), int(location));
        break;
    }
    case kCustomWebThreadHello:
        setWorkerPort(WorkerRole::CustomWebPages, port);
        chainLaunch(WorkerRole::FTP1);
        break;
    case kAlertsThreadHello:
        handleAlertsHello(port);
        break;
    case kSimpleWebThreadHello:
        handleSimpleWebHello(port);
        break;
    case kStatsThreadHello:
        setWorkerPort(WorkerRole::StatsManager, port);
        m_portTargets->statsThreadReady();
        launchDailyMovieControllerThread();
        break;
    case kNOAAThreadHello:
        setWorkerPort(WorkerRole::NOAACalc, port);
        break;
    case kCustomWebWebcamRequest:
        // The picture is saved before the answer is sent, as the answer is what announces the
        // frame to the worker.
        m_portTargets->saveWebcamForCustomWeb();
        workerPort(WorkerRole::CustomWebPages).send(kWebcamFrameReady, {}, getMainThreadPort());
        break;
    case kWundergroundWebcamRequest:
        m_portTargets->saveWebcamForWunderground();
        workerPort(WorkerRole::Wunderground).send(kWebcamFrameReady, {}, getMainThreadPort());
        break;
    case kAlertsThreadAlive:
        handleAlive(id);
        break;
    case kStatsResult:
        // value(0) gives an empty text when the message has no component, where at(0) would be out
        // of range.
        m_portTargets->displayStatsString(message.components.value(0));
        break;
    case kNOAAResult:
        m_portTargets->displayNOAAString(message.components.value(0));
        break;
    default:
        SL_DIAG(QStringLiteral("Unhandled port message."));
        break;
    }
}

void SkyloomController::continueAfterFTPHello(int n)
{
    // With two FTP threads, hello 0 starts FTP2 and hello 1 goes on to CustomCGI. With one thread,
    // hello 0 goes to CustomCGI directly.
    if (n == 0)
        chainLaunch(number_of_ftp_threads > 1 ? WorkerRole::FTP2 : WorkerRole::CustomCGI);
    else if (n == 1)
        chainLaunch(number_of_ftp_threads > 2 ? WorkerRole::FTP3 : WorkerRole::CustomCGI);
    else if (n == 2)
        chainLaunch(WorkerRole::CustomCGI);
}

void SkyloomController::handleAlertsHello(const PortRef& port)
{
    setWorkerPort(WorkerRole::Alerts, port);
    // The port is stored at each hello, but what follows belongs to the launch: a relaunched
    // alerts worker must not repeat the camera mail, the first fetch or the chain.
    if (custom_alerts_restarting || m_alertsHelloDone)
        return;
    m_alertsHelloDone = true;
    if (log_webcam_not_found) {
        do_log_entry(keyText("***NOTE*** !!!Web-cam is enabled but the webcam was not found during launch!!!"));
        const QString sentence = keyText("Skyloom - Camera was not found. Please check it.");
        do_log_entry(sentence);
        const QString email1 = Settings::Email1.get();
        if (!email1.isEmpty()) {
            const QString body = sentence + QStringLiteral("\n\n") + Settings::UserText.get();
            const bool queued = sendEmail(keyText("Skyloom Admin Alert - Camera Not Found"), body, email1);
            do_log_entry(queued ? keyText("Camera failure admin alert sent to admin email addresses.")
                                : keyText("Failed to send camera failure admin alert to admin email addresses."));
        } else {
            do_log_entry(keyText("Failed to send camera failure admin alert to admin email addresses (as the "
                                 "admin email list is empty)."));
        }
    }
    if (have_hw_wx == 0)
        do_log_entry(keyText(
            "***Running with no weather station - data will not update but Skyloom will otherwise run normally***"));
    TimeBaseManager::sharedInstance().setup_initial_fetch_timer(0);
    chainLaunch(WorkerRole::SimpleWebPages);
}

void SkyloomController::handleSimpleWebHello(const PortRef& port)
{
    setWorkerPort(WorkerRole::SimpleWebPages, port);
    // As with the alerts worker, a relaunch renews the port and nothing more.
    if (m_simpleWebHelloDone)
        return;
    m_simpleWebHelloDone = true;
    // This is the chain's last step. Speech is enabled before the entry below, which is the first
    // that may count on it.
    SL_can_speak = true;
    do_log_entry(keyText("Initialisation complete..."));
    const QString warning = keyText("***WARNING*** Was not able to prevent this Mac from sleeping. This may cause "
                                    "connection problems to your station.");
    // Without an active power service nobody can be asked to keep the machine awake, so the result
    // is reported like a refusal.
    if (!m_power || !m_power->isActive()) {
        do_log_entry(warning);
        return;
    }
    // The answer may arrive after the controller is gone; the guarded pointer is then null and
    // nothing is logged.
    QPointer<SkyloomController> self(this);
    m_power->preventIdleSleep(QStringLiteral("Skyloom is running."), [self, warning](bool granted) {
        if (self && !granted)
            self->do_log_entry(warning);
    });
}

// A watched thread that was reported hung and relaunched is alive again:
// log it and send the follow-up mail.
void SkyloomController::reportThreadBack(const QString& logKey, const QString& name, const QString& body)
{
    do_log_entry(Strings::get(logKey));
    sendAdminEmail(QStringLiteral("Skyloom Admin Alert (%1 hung) - follow up").arg(name), body);
    do_log_entry(kStars);
}

void SkyloomController::handleAlive(int msgid)
{
    // The number is matched against the watched list, and a message that belongs to no watched
    // worker changes nothing. The essential result is the ok mark, which checkThreads() reads and
    // clears.
    for (const WatchedWorker& w : watchedWorkers(uploadServiceList())) {
        if (w.aliveId != msgid)
            continue;
        const WorkerHealth health = watchedHealth(w.role);
        // A negative quietChecks means that the worker's silent checks are not counted and the
        // first one is reported.
        const bool counted = w.quietChecks >= 0;
        // The return is announced just when the hang was. With quietChecks 2, checkThreads()
        // speaks up at a count of 3 and then raises it to 4, so more than 3 here means that people
        // were told.
        if (*health.restarting) {
            if (!counted || *health.silentChecks > w.quietChecks + 1)
                reportThreadBack(w.backLog, w.backName, w.backBody);
            *health.restarting = false;
        }
        if (counted)
            *health.silentChecks = 0;
        *health.ok = true;
    }
}

// ---------------------------------------------------------------------------
// Health check, run states, kicks

void SkyloomController::checkThreads()
{
    // A watched worker has to report between two checks. One that has not is stopped and replaced,
    // and the log and admin mail follow the worker's own tolerance.
    reapRetired();
    const std::vector<WatchedWorker> watched = watchedWorkers(uploadServiceList());
    for (const WatchedWorker& w : watched) {
        const WorkerHealth health = watchedHealth(w.role);
        // A role without a factory could not be launched again, so its silence is not treated as a
        // hang.
        if (*health.ok || !hasWorkerFactory(w.role))
            continue;
        // A counted worker may stay silent a few checks before anyone hears of it.
        const bool counted = w.quietChecks >= 0;
        // The count is compared before it is raised: with quietChecks 2 the silent checks see 0,
        // 1, 2 and 3, and the fourth is the first one reported.
        const bool tell = !counted || *health.silentChecks > w.quietChecks;
        // The restarting mark separates the two reports: the first says that the worker stopped,
        // and later ones that its replacement has not come back either.
        if (*health.restarting && tell) {
            do_log_entry(Strings::get(w.notRestartedLog));
            sendAdminEmail(w.followUpSubject, w.notRestartedBody);
        } else if (!*health.restarting && tell) {
            if (w.resetsMail)
                m_portTargets->resetMail();
            do_log_entry(kStars);
            do_log_entry(Strings::get(w.stoppedLog));
            sendAdminEmail(w.hungSubject, w.stoppedBody);
            *health.restarting = true;
        }
        // The old worker is told to stop before launchOrSkip() retires its thread, so the two do
        // not go on working side by side longer than needed.
        if (Worker* old = worker(w.role)) {
            if (w.uploadWorker)
                old->emergencyStop();
            else
                old->stop();
        }
        if (counted)
            ++*health.silentChecks;
        // The replacement is tried at each silent check, including those that nobody is told
        // about.
        launchOrSkip(w.role);
        if (w.uploadWorker)
            openGateOfReplacement(w.role);
    }
    // Cleared for the whole list, including workers launched a moment ago, so each must report
    // afresh before the next check.
    for (const WatchedWorker& w : watched)
        *watchedHealth(w.role).ok = false;
}

void SkyloomController::setRunStates(bool running)
{
    // Roles that have no worker at the moment are passed over. The upload and page workers take a
    // state, while the alerts and FTP workers are told to run or stop.
    m_weatherProcessesRunning.store(running);
    for (const UploadService* service : uploadServiceList())
        if (Worker* w = worker(uploadRole(*service)))
            w->setRunState(running);
    for (WorkerRole role : {WorkerRole::CustomWebPages, WorkerRole::SimpleWebPages})
        if (Worker* w = worker(role))
            w->setRunState(running);
    TimeBaseManager::sharedInstance().setRunState(running);
    for (WorkerRole role : {WorkerRole::Alerts, WorkerRole::FTP1, WorkerRole::FTP2})
        if (Worker* w = worker(role)) {
            if (running)
                w->run();
            else
                w->stop();
        }
}

void SkyloomController::stopAll(bool log)
{
    // May be called from any thread; away from the main thread the halt happens after this call
    // has returned.
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this, log]() { stopAll(log); }, Qt::QueuedConnection);
        return;
    }
    setRunStates(false);
    m_quitSteps->syntheticChannelsPerformQuit();
    if (log) {
        do_log_entry(keyText("Skyloom processes have been halted."));
        SL_DIAG(QStringLiteral("Skyloom: Weather related processes stopped"));
    }
}

void SkyloomController::runAll(bool log)
{
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this, log]() { runAll(log); }, Qt::QueuedConnection);
        return;
    }
    setRunStates(true);
    if (log) {
        do_log_entry(keyText("Skyloom processes have been started."));
        SL_DIAG(QStringLiteral("Skyloom: Weather related processes started"));
    }
}

void SkyloomController::stopAllThreads()
{
    // Holding the thread keeps the worker alive during the wait, even if its slot is refilled.
    std::shared_ptr<WorkerThread> thread = slotThread(WorkerRole::Alerts);
    Worker* alerts = thread ? thread->worker() : nullptr;
    if (!alerts)
        return;
    const double started = Clock::current().now();
    // Waits up to five seconds, looking every 10 ms, for the current run to finish. The calling
    // thread is blocked meanwhile, and stop() follows even when the time runs out.
    while (alerts->is_running()) {
        if (Clock::current().now() - started >= 5.0) {
            SL_DIAG(QStringLiteral("AlertsThread didn't stop running when asked..."));
            break;
        }
        QThread::msleep(10);
    }
    alerts->stop();
}

void SkyloomController::startAllThreads()
{
    if (Worker* alerts = worker(WorkerRole::Alerts))
        alerts->run();
    m_weatherProcessesRunning.store(true);
    for (WorkerRole role : {WorkerRole::SimpleWebPages, WorkerRole::CustomWebPages})
        if (Worker* w = worker(role))
            w->setRunState(true);
    for (const UploadService* service : uploadServiceList())
        if (Worker* w = worker(uploadRole(*service)))
            w->setRunState(true);
    // The user's start-up script is opened after the workers have been set running, and at each
    // call of this method.
    const QString script = Settings::startUpScriptPath.get();
    if (script.isEmpty())
        return;
    m_services->openDocument(script);
}

void SkyloomController::SetWundregroundRunState(int state)
{
    if (Worker* w = worker(WorkerRole::Wunderground))
        w->SetRunState(state);
}

void SkyloomController::SetCWOPRunState(int state)
{
    if (Worker* w = worker(WorkerRole::CWOP))
        w->SetRunState(state);
}

void SkyloomController::SetCustomCGIRunState(int state)
{
    if (Worker* w = worker(WorkerRole::CustomCGI))
        w->SetRunState(state);
}

void SkyloomController::setUpdateMinMaxAfterHistorical()
{
    historicalDownloadInProgress = false;
    // The minimum and maximum values are recalculated a second later, not inside this call.
    // Calling again within that second replaces the timer, so the work is done once.
    updateMinMaxTimer = TimeBaseManager::sharedInstance().makeTimer();
    updateMinMaxTimer->start(1.0, false, [this]() { updateMinMaxAll(); });
}

void SkyloomController::updateMinMaxAll()
{
    m_portTargets->updateMinMaxAll();
}

void SkyloomController::requestStatsString(int displayType)
{
    // The type is added to a message number, so a value outside the range would turn into some
    // other message.
    if (displayType < 0 || displayType > kStatsRequestLast - kStatsRequest)
        return;
    workerPort(WorkerRole::StatsManager).send(kStatsRequest + displayType, {}, getMainThreadPort());
}

void SkyloomController::requestNOAAString(int reportType)
{
    // Types begin at 1 because kNOAAThreadHello + 0 is the hello itself.
    if (reportType < 1 || reportType > kNOAARequestLast - kNOAAThreadHello)
        return;
    workerPort(WorkerRole::NOAACalc).send(kNOAAThreadHello + reportType, {}, getMainThreadPort());
}

void SkyloomController::requestNOAASaveMonthly()
{
    workerPort(WorkerRole::NOAACalc).send(kNOAASaveMonthly, {}, getMainThreadPort());
}

void SkyloomController::requestNOAASaveAnnual()
{
    workerPort(WorkerRole::NOAACalc).send(kNOAASaveAnnual, {}, getMainThreadPort());
}

void SkyloomController::kickWD()
{
    watchDogPort.send(kWatchdogKick, {}, getMainThreadPort());
}

void SkyloomController::kickWDUpdate()
{
    watchDogPort.send(kWatchdogKickUpdate, {}, getMainThreadPort());
}

// ---------------------------------------------------------------------------
// Time base targets that belong to other subsystems

void SkyloomController::update_dock_icon()
{
    m_timeBaseTargets->update_dock_icon();
}
void SkyloomController::showBuildText()
{
    m_timeBaseTargets->showBuildText();
}

// ---------------------------------------------------------------------------
// Quit

void SkyloomController::setQuitText(const QString& text)
{
    if (!m_quitWindow)
        return;
    // repaint() draws at once: the quit steps keep the main thread busy, and an ordinary update
    // would wait until they are over.
    m_quitWindow->setText(text);
    m_quitWindow->repaint();
}

void SkyloomController::showQuitWindow()
{
    if (!m_quitWindow)
        m_quitWindow = new QuitWindow;
    m_quitWindow->setText(keyText("Skyloom is quitting..."));
    m_quitWindow->present();
    m_quitWindow->repaint();
    // Let the window draw before the main thread gets busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void SkyloomController::hideQuitWindow()
{
    if (m_quitWindow)
        m_quitWindow->dismiss();
}

void SkyloomController::pause(double seconds)
{
    // Blocks the calling thread unless a handler has been set to take the wait over. Fractions
    // count: 0.5 sleeps for 500 ms.
    if (m_pauseHandler)
        m_pauseHandler(seconds);
    else
        QThread::msleep(static_cast<unsigned long>(seconds * 1000.0));
}

void SkyloomController::displayNotification(const QString& title, const QString& content)
{
    if (!Settings::notifications.get())
        return;
    m_services->displayNotification(title, content);
}

void SkyloomController::displayQuitNotification()
{
    if (!Settings::notifications.get())
        return;
    // The notification goes out on the bus's own thread: nothing to wait for.
    displayNotification(keyText("Skyloom Shutdown"), QString());
}

void SkyloomController::SkyloomQuit()
{
    SL_DIAG(keyText("Skyloom is quitting now."));
    m_quitSteps->tidyDailyMovies();
    displayQuitNotification();
    terminate();
}

void SkyloomController::terminate()
{
    // Any other answer leaves the program running, either for the user to confirm or for a timer
    // to finish the quit.
    if (applicationShouldTerminate() == TerminateReply::TerminateNow)
        exitImmediately();
}

void SkyloomController::terminateFromSignal()
{
    // Nobody is at the keyboard to confirm a quit asked for by a signal.
    OK_to_shutdown = true;
    terminate();
}

SkyloomController::TerminateReply SkyloomController::applicationShouldTerminate()
{
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();

    // The first request merely starts a five-second countdown and is cancelled. A second one
    // within that time finds OK_to_shutdown set and goes on; if none comes, shutdownQuery() takes
    // the mark back. A ready update skips the question.
    if (!updateReady && !OK_to_shutdown && Settings::ConfirmQuitCB.get()) {
        secs_delay_shutdown1 = 5;
        timeBase.startShutdownTimer1(0);
        OK_to_shutdown = true;
        showQuitWindow();
        setQuitText(Strings::format(
            QStringLiteral("Quit check. Shut down will be aborted in %i seconds (CMD-Q to quit now)"),
            secs_delay_shutdown1));
        return TerminateReply::TerminateCancel;
    }
    // The quit is settled, so the countdown must not run out and hide the quit window during the
    // steps below.
    timeBase.stopShutdownTimer1();

    if (shutting_down) {
        // A quit during the script countdown ends it, but a backup or
        // restore in progress is always waited for.
        return waitForBackupOrFinish();
    }

    // Set before the first step, because showQuitWindow() processes events: a quit arriving there
    // takes the short way above instead of running the steps twice.
    shutting_down = true;
    // Window positions are saved while the windows still stand, before the steps below begin to
    // close them.
    if (m_frameKeeper)
        m_frameKeeper->saveAll();
    showQuitWindow();
    do_log_entry(keyText("Skyloom is shutting down - please wait..."));
    m_quitSteps->saveDataSet();
    m_quitSteps->shutDownRules();
    m_quitSteps->quitJournal();
    SkyloomToolManager::sharedInstance().quitKicker();
    m_quitSteps->resetDockIcon();
    m_quitSteps->stopDataSharing();
    m_quitSteps->shutDownCustomGraphs();
    m_quitSteps->shutDownCustomGauges();
    m_quitSteps->shutDownCustomTextWindows();
    m_quitSteps->tidyDailyMovies();
    m_quitSteps->releaseCamera();
    // Plug-ins end before the driver host because their channel interface reads it; the destructor
    // keeps the same order.
    m_quitSteps->quitPlugIns();
    m_quitSteps->quitStationDriverHost();
    stopAll(true);
    // stopAll() has just made this same call, so an implementation has to accept it twice.
    m_quitSteps->syntheticChannelsPerformQuit();

    // The countdown gives the user's shut-down script its time; with no
    // script there is nothing to wait for.
    const QString script = Settings::shutDownScriptPath.get();
    if (script.isEmpty())
        return waitForBackupOrFinish();
    m_services->openDocument(script);
    // A delay of zero or less opens the script and goes on without a countdown.
    const qint64 delay = Settings::shutDownScriptDelay.get();
    if (delay > 0) {
        // The quit is answered with a cancel here, and shutdownNow() counts the seconds down and
        // finishes it.
        secs_delay_shutdown = delay;
        setQuitText(keyText("Waiting for shutdown items"));
        timeBase.startShutdownTimer(0);
        return TerminateReply::TerminateCancel;
    }
    return waitForBackupOrFinish();
}

SkyloomController::TerminateReply SkyloomController::waitForBackupOrFinish()
{
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();
    // The mail is looked at last because a backup can fail, and so leave a mail to send, right up
    // to its end. While any of the three is pending a timer takes over and the updater is not
    // launched yet.
    if (backupRunning()) {
        setQuitText(keyText("Waiting for backup to complete"));
        timeBase.startBackupShutdownTimer();
        return TerminateReply::TerminateCancel;
    }
    if (restoreRunning()) {
        setQuitText(keyText("Waiting for restore to complete"));
        // Remembered for the closing message: once the restore has ended, restoreRunning() can no
        // longer tell it from a backup.
        doing_restore = true;
        timeBase.startBackupShutdownTimer();
        return TerminateReply::TerminateCancel;
    }
    if (waitingForBackupMail()) {
        setQuitText(keyText("Sending the backup failure mail"));
        timeBase.startBackupShutdownTimer();
        return TerminateReply::TerminateCancel;
    }
    m_quitSteps->launchUpdater();
    displayQuitNotification();
    return TerminateReply::TerminateNow;
}

void SkyloomController::shutdownQuery()
{
    // From 5, the ticks show 4, 3, 2 and 1, and the fifth withdraws the quit.
    --secs_delay_shutdown1;
    if (secs_delay_shutdown1 > 0) {
        const char* key = secs_delay_shutdown1 > 1
            ? "Quit check. Shut down will be aborted in %i seconds (CMD-Q to quit now)"
            : "Quit check. Shut down will be aborted in %i second (CMD-Q to quit now)";
        setQuitText(Strings::format(QString::fromUtf8(key), secs_delay_shutdown1));
        return;
    }
    // The next quit request has to ask for confirmation again.
    OK_to_shutdown = false;
    hideQuitWindow();
    TimeBaseManager::sharedInstance().stopShutdownTimer1();
}

bool SkyloomController::waitingForBackupMail()
{
    if (!m_quitSteps->backupMailPending())
        return false;
    const double now = Clock::current().now();
    // Zero means that the wait has not begun. The start is noted once and not reset, so repeated
    // calls share one limit of kBackupMailWaitSeconds and a mail that cannot be sent does not hold
    // the quit up for good.
    if (m_backupMailWaitSince == 0)
        m_backupMailWaitSince = now;
    return now - m_backupMailWaitSince < kBackupMailWaitSeconds;
}

void SkyloomController::shutdownNow()
{
    // With a delay of 3 the ticks show 2 and 1, and the third one ends the countdown.
    --secs_delay_shutdown;
    if (secs_delay_shutdown > 0) {
        const char* key = secs_delay_shutdown > 1 ? "Waiting for shutdown items - %i seconds (CMD-Q to exit now)"
                                                  : "Waiting for shutdown items - %i second";
        setQuitText(Strings::format(QString::fromUtf8(key), secs_delay_shutdown));
        return;
    }
    // The countdown hands over to the backup wait rather than cutting a
    // backup or restore off.
    if (waitForBackupOrFinish() == TerminateReply::TerminateNow)
        exitImmediately();
}

void SkyloomController::shutdownWaitForBackupToComplete()
{
    // Called again and again while the quit waits; it returns until both jobs have ended.
    if (backupRunning() || restoreRunning())
        return;
    // The owner learns of a failed backup by its mail: the quit lets it go out.
    if (waitingForBackupMail()) {
        setQuitText(keyText("Sending the backup failure mail"));
        return;
    }
    // A backup or restore that failed is never called complete, here either.
    setQuitText(doing_restore ? (m_quitSteps->restoreFailed() ? keyText("Restore failed - shutting down")
                                                              : keyText("Restore complete - shutting down"))
                : m_quitSteps->backupFailed() ? keyText("Backup failed - shutting down")
                                              : keyText("Backup complete - shutting down"));
    // Leaves the closing message on screen for five seconds. The main thread is blocked meanwhile,
    // so no timer can enter this method a second time.
    pause(5.0);
    m_quitSteps->launchUpdater();
    displayQuitNotification();
    exitImmediately();
}

// The short quit: no confirmation, no saving of the data set, no shut-down script and no waiting
// for a backup, restore or mail. It does not return to the event loop between its steps.
void SkyloomController::quitNoSave()
{
    shutting_down = true;
    if (m_frameKeeper)
        m_frameKeeper->saveAll();
    showQuitWindow();
    stopAll(true);
    do_log_entry(keyText("Skyloom is shutting down - please wait..."));
    m_quitSteps->shutDownRules();
    pause(1.0);
    m_quitSteps->quitJournal();
    SkyloomToolManager::sharedInstance().quitKicker();
    m_quitSteps->resetDockIcon();
    m_quitSteps->stopDataSharing();
    m_quitSteps->shutDownCustomGraphs();
    m_quitSteps->shutDownCustomGauges();
    m_quitSteps->tidyDailyMovies();
    m_quitSteps->releaseCamera();
    m_quitSteps->quitPlugIns();
    m_quitSteps->launchUpdater();
    displayQuitNotification();
    exitImmediately();
}

void SkyloomController::exitImmediately()
{
    // Several paths can arrive here, among them a timer and a repeated quit, and the shutdown
    // below must run once.
    if (m_exited)
        return;
    m_exited = true;
    TimeBaseManager& timeBase = TimeBaseManager::sharedInstance();
    // Timers stop first, so none fires into the controller while its threads are being joined.
    if (timeBase.controller() == this)
        timeBase.shutdown();
    // Workers are joined before the mail service is shut down because they may still hand it
    // mails. The diagnostics are flushed last, so that lines written by both steps are kept.
    shutdownThreads();
    // A mail being sent is given a moment, then its script is ended: nothing
    // the program started outlives it.
    MailManager::shutdownShared();
    Diagnostics::flush();
    // QCoreApplication::exit() asks the event loop to end and then returns, so the code that
    // called this method still runs on for a moment.
    if (m_exitHandler)
        m_exitHandler(0);
    else
        QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------
// Sleep and wake

bool SkyloomController::startPowerEvents(const QDBusConnection& bus)
{
    if (!m_power)
        m_power = new PowerEvents(this);
    // On failure the object is kept but not connected, and a later call can try again with another
    // bus. The unique connections below keep repeated calls from delivering an event twice.
    if (!m_power->start(bus))
        return false;
    connect(m_power, &PowerEvents::systemWillSleep, this, &SkyloomController::do_sleep, Qt::UniqueConnection);
    connect(m_power, &PowerEvents::systemDidWake, this, &SkyloomController::do_awake, Qt::UniqueConnection);
    return true;
}

void SkyloomController::do_sleep()
{
    // Going back to sleep within ten seconds of a wake cancels the pending restart, which would
    // otherwise set the workers running again during the new sleep.
    m_wakeTimer.reset();
    do_log_entry(keyText("***WARNING*** This Mac is going to sleep, Skyloom will not issue any email alerts."));
    SL_DIAG(QStringLiteral("SkyloomController:do_sleep called"));
    m_quitSteps->driverHostSleep();
    stopAll(true);
    sleep_time = Clock::current().now();
}

void SkyloomController::do_awake()
{
    const double t = Clock::current().now();
    SL_DIAG(QStringLiteral("SkyloomController:do_awake called..."));
    m_quitSteps->driverHostAwake();
    // Zero means that no sleep was recorded. The driver host has been told of the wake, but
    // nothing was halted that would need a restart.
    if (sleep_time == 0)
        return;
    const double asleep = t - sleep_time;
    // The network and the station need a moment after a wake; the main
    // thread stays free meanwhile.
    m_wakeTimer = TimeBaseManager::sharedInstance().makeTimer();
    // The length of the sleep is passed by value and was measured at the wake, so these ten
    // seconds are not counted in it.
    m_wakeTimer->start(10.0, false, [this, asleep]() { finishWake(asleep); });
}

void SkyloomController::finishWake(double asleepSeconds)
{
    // Under a minute no update is counted as missed. From there on one is counted for each full
    // minute: 150 seconds are reported as 2 minutes and 2 updates.
    if (asleepSeconds < 60) {
        do_log_entry(Strings::format(QStringLiteral("Skyloom was asleep for %i seconds and missed no updates."),
                                     qint64(asleepSeconds)));
    } else {
        const qint64 minutes = qint64(asleepSeconds / 60.0);
        do_log_entry(Strings::format(
            QStringLiteral("Skyloom was asleep for %i minutes and missed %i updates. Re-initializing."), minutes,
            minutes));
    }
    runAll(true);
    TimeBaseManager::sharedInstance().rescheduleInNSecs(10);
    // Marks the sleep as dealt with, so a further wake event without a new sleep does not restart
    // everything.
    sleep_time = 0;
}

QuitWindow* SkyloomController::quitWindow() const
{
    return m_quitWindow.data();
}
