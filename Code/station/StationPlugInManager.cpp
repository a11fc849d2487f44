/*
 * Loads station drivers from plug-in folders, polls one of them on a thread and turns its channel
 * readings into calibrated records and samples. A pass runs from pollingPass through takeSnapshot
 * to updateImmediateWeather and rebuild, then hands the new sample to the context. Calls into a
 * driver are made under m_driverLock, while live readers take copies under shorter locks and need
 * not wait for a slow station. A driver has to be made active first, and startThread fills the
 * channel table that calibration and channel lookups depend on.
 */
#include "station/StationPlugInManager.h"
#include "station/SamplePipeline.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/SampleValues.h"
#include "weather/WeatherAlgorithms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMessageBox>
#include <QPluginLoader>
#include <QPushButton>
#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "station/ChannelInterface.h"
#include "station/CommsFailureMonitor.h"
#include "station/HistoricalProgressWindow.h"
#include "station/WeatherStationThreadObject.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PlugInSafety.h"
#include "platform/Settings.h"

namespace {

// Twenty minutes, compared with the age of the driver's last update in rebuild. The mail in
// announceStaleness names the same 20 minutes in words, so change both together.
constexpr double kStaleSeconds = 1200.0;

QString calibrationFilePath()
{
    return Paths::locationFolder() + QStringLiteral("/Calibration.xml");
}

// Turns once at most, so the result is from 0 to below 360 just for input from -360 to below 720.
// 355 with an offset of 10 is 365 and returns 5; 5 with -10 is -5 and returns 355.
double wrapDirection(double d)
{
    if (d >= 360)
        d -= 360;
    if (d < 0)
        d += 360;
    return d;
}

double atLeastZero(double v)
{
    return v < 0 ? 0 : v;
}

double clampTo(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// What a host given no context works with: the defaults, and nobody shown
// the samples.
struct NoContext final : StationHostContext
{
    void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
};
NoContext g_noContext;

} // namespace

StationPlugInManager::StationPlugInManager(StationHostContext* context, QObject* parent)
    : StationPlugInManager(context, Paths::stationPluginFolders(), parent)
{
}

// A null context is replaced by the shared g_noContext, so the other methods use m_context without
// a test. The context is not deleted here and has to outlive the host.
StationPlugInManager::StationPlugInManager(StationHostContext* context, const QStringList& folders, QObject* parent)
    : QObject(parent),
      m_context(context ? context : &g_noContext),
      m_calibration(calibrationFilePath(), [this](const QString& t) { userLog(t); })
{
    m_working = emptyHWWeatherRecord();
    m_hwWeather = emptyHWWeatherRecord();
    m_controllerRecord = emptyHWWeatherRecord();
    // Kept on the writer's thread: readings are converted on several.
    SettingsChanges::follow(
        SettingsGroup::Station, this,
        [this] {
            m_windMultiplier.store(Settings::windSpeedMultiplier.get());
            m_gustMultiplier.store(Settings::windSpeedMultiplierGust.get());
        },
        Qt::DirectConnection);
    // The monitor gets functions rather than values because the active driver is chosen later.
    m_commsFail = new CommsFailureMonitor(
        m_context,
        [this] { return isStationUSBBased(m_activeName); },
        [this] { return getWDHardwareCode(); }, this);
    // Runs last: each driver receives this host in initWithSkyloom, and loading writes to the log,
    // so the context and the members above have to be in place.
    loadAllBundles(folders);
}

// The polling thread ends first, since its callbacks use this object. The progress window has no
// parent and is deleted by hand; it is null if none was needed.
StationPlugInManager::~StationPlugInManager()
{
    if (m_thread)
        m_thread->shutdown();
    m_thread.reset();
    delete m_progress;
}

// ---------------------------------------------------------------------------
// Threads and small helpers

bool StationPlugInManager::isMainThread() const
{
    return QThread::currentThread() == thread();
}

// Runs the work at once on the host's own thread, otherwise queues it and returns without waiting.
// Queued work has to capture its data by value and may run after the caller has moved on.
void StationPlugInManager::onMainThread(std::function<void()> work)
{
    if (isMainThread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void StationPlugInManager::userLog(const QString& text)
{
    SL_DIAG(text);
    onMainThread([this, text] { m_context->logEntry(text); });
}

double StationPlugInManager::now() const
{
    return m_context->currentTime();
}

// The index is good for all the per-driver lists, which loadAllBundles extends together. If two
// drivers give the same name, the one loaded first is found; an unknown name gives -1.
int StationPlugInManager::indexOfDriver(const QString& name) const
{
    return m_driverNames.indexOf(name);
}

StationDriver* StationPlugInManager::driverNamed(const QString& name) const
{
    const int i = indexOfDriver(name);
    return i < 0 ? nullptr : m_driverInstances[i];
}

QObject* StationPlugInManager::driverObject(const QString& name) const
{
    const int i = indexOfDriver(name);
    return i < 0 ? nullptr : m_driverObjects[i];
}

// ---------------------------------------------------------------------------
// Loading

void StationPlugInManager::loadAllBundles(const QStringList& folders)
{
    // Takes the folders in the order given and the files of each by name. A file that fails a step
    // is logged and skipped, so the rest still load; a folder that does not exist contributes
    // none.
    userLog(QStringLiteral("StationPlugInManager: Loading station drivers."));
    bool first = true;
    for (const QString& folder : folders) {
        const QFileInfo folderInfo(folder);
        QStringList paths;
        if (folderInfo.isDir()) {
            QString why;
            // The canonical path resolves symbolic links, so the check looks at the real folder
            // and not at the link. The same is done for each file below.
            if (!PlugInSafety::isSafeToLoad(QFileInfo(folderInfo.canonicalFilePath()), &why)) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: drivers in %1 not loaded - %2.")
                            .arg(folder, why));
            } else {
                const QDir dir(folder);
                for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
                    if (QLibrary::isLibrary(fi.fileName()))
                        paths << fi.absoluteFilePath();
                }
            }
        }
        if (!first)
            userLog(QStringLiteral("StationPlugInManager: Number of external drivers found in StationPlugins=%1")
                        .arg(paths.size()));
        first = false;

        for (const QString& path : paths) {
            QString why;
            const QFileInfo target(QFileInfo(path).canonicalFilePath());
            if (!PlugInSafety::isSafeToLoad(target, &why)) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: %1 not loaded - %2.").arg(path, why));
                continue;
            }
            auto loader = std::make_unique<QPluginLoader>(path);
            if (!loader->load()) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: %1 does not have a bundle***").arg(path));
                SL_DIAG(loader->errorString());
                continue;
            }
            const QJsonObject meta = loader->metaData();
            if (meta.value(QStringLiteral("className")).toString().isEmpty()) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: %1 does not have a principal class***")
                            .arg(path));
                continue;
            }
            QObject* object = loader->instance();
            if (!object) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: %1 did not load").arg(path));
                continue;
            }
            // The cast gives null when the object does not offer the StationDriver interface,
            // which keeps a Qt plug-in made for another purpose out of the lists.
            auto* driver = qobject_cast<StationDriver*>(object);
            if (!driver) {
                userLog(QStringLiteral("StationPlugInManager: ***WARNING: %1 did not load - it is not a valid "
                                       "Skyloom station driver.")
                            .arg(path));
                continue;
            }
            QString name;
            bool ipBased, usbBased;
            {
                // initWithSkyloom comes first so that the driver has its host when it answers the
                // rest. The connection flags are read once and kept, so isStationIPBased and
                // isStationUSBBased need no driver lock later.
                std::lock_guard lock(m_driverLock);
                driver->initWithSkyloom(this);
                name = driver->getName();
                (void)driver->interfaceVersion();
                ipBased = driver->isIPBased();
                usbBased = driver->isUSBBased();
            }
            m_driverIPBased.append(ipBased);
            m_driverUSBBased.append(usbBased);
            m_driverInstances.append(driver);
            m_driverObjects.append(object);
            m_driverNames.append(name);
            m_loaders.push_back(std::move(loader));
            userLog(QStringLiteral("StationPlugInManager: Loaded %1.").arg(name));
        }
    }
    userLog(QStringLiteral("StationPlugInManager: Finished loading station drivers."));
}

QStringList StationPlugInManager::getNamesOfDrivers() const
{
    return m_driverNames;
}

bool StationPlugInManager::isStationIPBased(const QString& name)
{
    const int i = indexOfDriver(name);
    return i >= 0 && m_driverIPBased[i];
}

bool StationPlugInManager::isStationUSBBased(const QString& name)
{
    const int i = indexOfDriver(name);
    return i >= 0 && m_driverUSBBased[i];
}

// The driver's archive interval in minutes; 10 when it answers below 1, which
// also notes that it keeps no archive. The caller holds m_driverLock.
qint64 StationPlugInManager::loggerMinutesOf(StationDriver* d)
{
    const qint64 minutes = d->getLoggerTimeInMinutes();
    m_keepsArchive = minutes >= 1;
    return minutes < 1 ? 10 : minutes;
}

// What a driver is given to reach its station: the IP address, nothing for a
// USB station, else the communications path. The caller holds m_driverLock.
static QString connectionArgument(StationDriver* d, const QString& commsPath, const QString& ipAddress)
{
    if (d->isIPBased())
        return ipAddress;
    if (d->isUSBBased())
        return QString();
    return commsPath;
}

// Makes the named driver active and opens its link. An unknown name changes nothing, but a known
// driver stays active even when connecting fails, and its archive interval is read in either case.
bool StationPlugInManager::connectToStation(const QString& name, const QString& commsPath, const QString& ipAddress)
{
    StationDriver* d = driverNamed(name);
    if (!d)
        return false;
    m_activeDriver = d;
    m_activeName = name;
    userLog(QStringLiteral("Testing connection to %1... ").arg(name));
    // Gives pending events up to 20 ms, so that the message can appear before initialiseComms
    // occupies this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    qint64 result;
    {
        std::lock_guard lock(m_driverLock);
        result = d->initialiseComms(connectionArgument(d, commsPath, ipAddress));
        m_loggerMinutes = loggerMinutesOf(d);
    }
    if (result < 0) {
        userLog(QStringLiteral("StationPlugInManager: Did not connect to %1... ").arg(name));
        return false;
    }
    userLog(QStringLiteral("StationPlugInManager: Connected to %1... ").arg(name));
    return true;
}

// Makes the driver active whatever it answers, and passes commsPath on as it is. probeStation
// leaves the active driver alone.
bool StationPlugInManager::testForStation(const QString& name, const QString& commsPath)
{
    StationDriver* d = driverNamed(name);
    if (!d)
        return false;
    m_activeDriver = d;
    m_activeName = name;
    userLog(QStringLiteral("StationPlugInManager: Looking for %1... ").arg(name));
    std::lock_guard lock(m_driverLock);
    return d->testForStation(commsPath);
}

// Asks a driver about its station without making it active. It still waits for a polling pass in
// progress, because one lock serves all drivers.
bool StationPlugInManager::probeStation(const QString& name, const QString& commsPath, const QString& ipAddress)
{
    StationDriver* d = driverNamed(name);
    if (!d)
        return false;
    std::lock_guard lock(m_driverLock);
    return d->testForStation(connectionArgument(d, commsPath, ipAddress));
}

// ---------------------------------------------------------------------------
// Polling

bool StationPlugInManager::startThread(const QString& name, const QString& commsPath)
{
    Q_UNUSED(commsPath);
    // The order below matters: channel types, counts, calibration, first snapshot, polling flag,
    // and the thread last, since a pass relies on all of them. A second start is refused while
    // m_thread exists, which includes the time after performQuit.
    userLog(QStringLiteral("StationPlugInManager: Starting driver %1.").arg(name));
    StationDriver* d = driverNamed(name);
    if (!d) {
        SL_DIAG(QStringLiteral("Fatal error in StationPlugInManager - driver not found when requested to start"));
        userLog(QStringLiteral("StationPlugInManager: ***FATAL** driver not found when requested to start."));
        return false;
    }
    if (m_thread) {
        SL_DIAG(QStringLiteral("StationPlugInManager: polling has already started"));
        return false;
    }
    m_activeDriver = d;
    m_activeName = name;

    double rate;
    qint64 n;
    QVector<ChannelType> types;
    {
        std::lock_guard lock(m_driverLock);
        rate = d->getUpdateRateInSeconds();
        m_loggerMinutes = loggerMinutesOf(d);
        n = qint64(d->getNumberOfChannels());
        // Tested before the types are copied into m_channelIdentifiers, which must have room for
        // kMaxDriverChannels and the seven added below.
        if (n > kMaxDriverChannels) {
            SL_DIAG(QStringLiteral("***FATAL*** Too many channels in driver!"));
            userLog(QStringLiteral("***FATAL*** Too many channels in driver!"));
            return false;
        }
        for (qint64 i = 0; i < n; ++i)
            types.append(d->getChannelType(i));
    }
    // The host's own channels follow the driver's. With 20 driver channels, 0 to 19 are the
    // driver's, 20 is the cloud base, 21 the heat index and 22 to 26 the synthetic ones, so 27 are
    // exported.
    types.append(kChannelCloudBase);
    types.append(kChannelHeatIndex);
    for (ChannelType t = kChannelSynthetic1; t <= kChannelSynthetic5; ++t)
        types.append(t);
    for (int i = 0; i < types.size(); ++i)
        m_channelIdentifiers[i] = types[i];
    m_numberOfChannels = n;
    m_exportedChannels = n + 7;

    loadCalibrationData();

    // The first snapshot, so that readers have names and readings before the first pass.
    takeSnapshot();
    // Set after the first snapshot, because from here on the forecast, rain storm and rain rate
    // getters read the snapshot instead of calling the driver.
    m_polling = true;

    m_thread = std::make_unique<WeatherStationThreadObject>();
    m_thread->setup(
        rate,
        [this] {
            std::lock_guard lock(m_driverLock);
            if (StationDriver* a = m_activeDriver.load())
                a->prepareToRun();
        },
        [this] { pollingPass(); },
        [this](const QString& t) { userLog(t); });
    {
        // Stops counted before the thread existed are applied now, so polling stays paused until
        // the matching startUpdateThread.
        QMutexLocker locker(&m_stopLock);
        if (m_stopCount > 0)
            m_thread->stopUpdating();
    }
    m_thread->start();
    return true;
}

bool StationPlugInManager::isPolling() const
{
    return m_polling.load();
}

void StationPlugInManager::pollingPass()
{
    {
        // The lock spans update and snapshot so that no other driver call falls between them.
        // takeSnapshot locks again on the same thread, so the mutex has to be recursive. It is
        // released before the record is built, which works from the snapshot.
        std::lock_guard lock(m_driverLock);
        StationDriver* d = m_activeDriver.load();
        if (!d)
            return;
        d->updateData();
        takeSnapshot();
    }
    updateImmediateWeather();
}

void StationPlugInManager::takeSnapshot()
{
    std::lock_guard lock(m_driverLock);
    StationDriver* d = m_activeDriver.load();
    if (!d)
        return;
    // Filled locally under the driver lock; the snapshot lock is taken at the end for the move
    // alone, so readers are held up only briefly. The order is driver lock first, then snapshot
    // lock, and must stay so.
    Snapshot s;
    const qint64 n = m_numberOfChannels.load();
    s.readings.reserve(int(n));
    s.names.reserve(int(n));
    for (qint64 i = 0; i < n; ++i) {
        s.readings.append(d->getChannelData(i));
        s.names.append(d->getChannelName(i));
    }
    s.timeOfLastUpdate = d->getTimeOfLastUpdate();
    s.forecast = d->getForecastString();
    s.shortForecast = d->getShortForecastString();
    s.rainStorm = d->getRainStormValue();
    s.rainStormStart = d->getRainStormStartDate();
    const double rain = d->getAndResetHighestRainRate();
    QMutexLocker locker(&m_snapshotLock);
    m_snapshot = std::move(s);
    // Reading the driver's peak resets it, so the highest is kept here until
    // getAndResetHighestRainRate takes it. Passes giving 4, 9 and 2 between two samples leave 9.
    m_highestRainRate = std::max(m_highestRainRate, rain);
}

// Stops are counted so that callers can overlap: two stops need two starts before polling resumes.
// True means the stop was counted and must be paired with one startUpdateThread; false means no
// start is owed. A stop that finds the count above zero returns at once, even when asked to wait.
bool StationPlugInManager::stopUpdateThread(bool wait)
{
    QMutexLocker locker(&m_stopLock);
    if (m_stopCount == 0 && m_thread) {
        m_thread->stopUpdating();
        if (wait) {
            // Unlocked for the wait so that other threads can stop, start or read the count; it
            // may have changed afterwards and is tested again below. The caller must not hold
            // m_driverLock, or a pass needing it could not finish.
            locker.unlock();
            const bool stopped = m_thread->waitUntilStopped(std::chrono::seconds(12));
            locker.relock();
            if (!stopped) {
                SL_DIAG(QStringLiteral("Debug: ***Station Driver did not stop updating***"));
                // Nothing was counted, so nobody will pair this with a start:
                // take the request back rather than leave polling stopped.
                if (m_stopCount == 0)
                    m_thread->startUpdating();
                return false;
            }
        }
    }
    ++m_stopCount;
    return true;
}

void StationPlugInManager::pollSoon()
{
    if (m_thread)
        m_thread->passNow();
}

// Takes back one counted stop. The count does not go below zero, and polling resumes when it
// reaches zero.
void StationPlugInManager::startUpdateThread()
{
    QMutexLocker locker(&m_stopLock);
    if (m_stopCount > 0)
        --m_stopCount;
    if (m_stopCount == 0 && m_thread)
        m_thread->startUpdating();
}

qint64 StationPlugInManager::stopCount() const
{
    QMutexLocker locker(&m_stopLock);
    return m_stopCount;
}

void StationPlugInManager::doSleep()
{
    std::lock_guard lock(m_driverLock);
    if (StationDriver* d = m_activeDriver.load())
        d->sleep();
}

void StationPlugInManager::doAwake()
{
    std::lock_guard lock(m_driverLock);
    if (StationDriver* d = m_activeDriver.load())
        d->awake();
}

void StationPlugInManager::performQuit()
{
    // Polling ends first: a pass waiting for a silent station is told to give
    // up, so the quit never waits out the driver's network time-outs.
    if (m_thread)
        m_thread->shutdown();
    // With the flag off, getters such as getForecastString ask the driver directly under its lock
    // again.
    m_polling = false;
    std::lock_guard lock(m_driverLock);
    if (StationDriver* d = m_activeDriver.load())
        d->quit();
}

void StationPlugInManager::showHardwarePrefs()
{
    std::lock_guard lock(m_driverLock);
    if (StationDriver* d = m_activeDriver.load())
        d->showPrefs();
}

QString StationPlugInManager::getStationAbbreviatedName()
{
    return m_activeDriver.load() ? m_activeName : QString();
}

qint64 StationPlugInManager::stationTypeCodeForName(const QString& name)
{
    // Built on the first call. A key has to match the driver's getName text exactly, case and
    // punctuation included; an unlisted name gives 0, as getWDHardwareCode does without an active
    // driver.
    static const QHash<QString, qint64> table = {
        {QStringLiteral("Davis Vantage Pro/Pro2/Vue/Envoy"), 31},
        {QStringLiteral("Davis WeatherLink IP"), 31},
        {QStringLiteral("Davis Weather Monitor/Wizard"), 5},
        {QStringLiteral("WeatherHawk (Web)"), 47},
        {QStringLiteral("Oregon Scientific WMR928/968"), 8},
        {QStringLiteral("La Crosse WS23xx"), 60},
        {QStringLiteral("WH1080"), 166},
        {QStringLiteral("WH3080 (Solar/UV)"), 166},
        {QStringLiteral("Oregon Scientific WMR-200"), 233},
        {QStringLiteral("Oregon Scientific WMR-88"), 232},
        {QStringLiteral("Instromet"), 1000},
        {QStringLiteral("Netatmo"), 1001},
    };
    return table.value(name, 0);
}

qint64 StationPlugInManager::getWDHardwareCode()
{
    if (!m_activeDriver.load())
        return 0;
    return stationTypeCodeForName(m_activeName);
}

// Answers from the value stored at connecting or starting, so it does not wait for the driver.
// Without an active driver it is 10.
qint64 StationPlugInManager::getLoggerTimeInMinutes()
{
    return m_activeDriver.load() ? m_loggerMinutes.load() : 10;
}

// While polling, the last pass's copy is returned, so the caller does not wait for a pass in
// progress. At other times the driver is asked, and without one the text is empty. The short
// forecast and rain storm getters work the same way.
QString StationPlugInManager::getForecastString()
{
    if (m_polling.load()) {
        QMutexLocker locker(&m_snapshotLock);
        return m_snapshot.forecast;
    }
    std::lock_guard lock(m_driverLock);
    StationDriver* d = m_activeDriver.load();
    return d ? d->getForecastString() : QString();
}

QString StationPlugInManager::getShortForecastString()
{
    if (m_polling.load()) {
        QMutexLocker locker(&m_snapshotLock);
        return m_snapshot.shortForecast;
    }
    std::lock_guard lock(m_driverLock);
    StationDriver* d = m_activeDriver.load();
    return d ? d->getShortForecastString() : QString();
}

double StationPlugInManager::getConvertedRainStormValue()
{
    double mm;
    if (m_polling.load()) {
        QMutexLocker locker(&m_snapshotLock);
        mm = m_snapshot.rainStorm;
    } else {
        std::lock_guard lock(m_driverLock);
        StationDriver* d = m_activeDriver.load();
        mm = d ? d->getRainStormValue() : 0.0;
    }
    return m_context->convert(mm, 7);
}

QDateTime StationPlugInManager::geRainStormStartDate()
{
    if (m_polling.load()) {
        QMutexLocker locker(&m_snapshotLock);
        return m_snapshot.rainStormStart;
    }
    std::lock_guard lock(m_driverLock);
    StationDriver* d = m_activeDriver.load();
    return d ? d->getRainStormStartDate() : QDateTime();
}

double StationPlugInManager::getAndResetHighestRainRate()
{
    if (m_polling.load()) {
        // The polling thread collects the driver's highest rate after every
        // pass, so the sampling cycle never waits for a pass in progress.
        QMutexLocker locker(&m_snapshotLock);
        const double t = m_snapshot.timeOfLastUpdate;
        // Time 0 means no update has been reported, and then nothing is held. Otherwise the first
        // call after an update at 5000 takes the peak, and a second call with 5000 still standing
        // returns the record's rate.
        if (t != 0 && t == m_rainRateUpdateTime) {
            // No good poll since the last sample: hold the last rate, as
            // every other value of the record is held.
            locker.unlock();
            QMutexLocker record(&m_recordLock);
            return m_hwWeather.precipitation_in_mm_per_hour;
        }
        m_rainRateUpdateTime = t;
        const double r = m_highestRainRate;
        m_highestRainRate = 0.0;
        return r;
    }
    std::lock_guard lock(m_driverLock);
    StationDriver* d = m_activeDriver.load();
    return d ? d->getAndResetHighestRainRate() : 0.0;
}

// ---------------------------------------------------------------------------
// Archive reads

bool StationPlugInManager::downloadHistoricalFromHW(const QDateTime& date)
{
    // Passes the request on with a zeroed scratch record that is then dropped. The result is false
    // in every case and says nothing about the driver's answer.
    HistoricalRecord scratch;
    std::memset(&scratch, 0, sizeof scratch);
    std::lock_guard lock(m_driverLock);
    if (StationDriver* d = m_activeDriver.load())
        (void)d->getHistoricalFromHW(date, &scratch);
    return false;
}

bool StationPlugInManager::getOldestHistoricalFromHW(HistoricalRecord* record)
{
    StationDriver* d = m_activeDriver.load();
    if (!d || !record)
        return false;
    // Polling stops before the driver lock is taken, since waiting for the thread with that lock
    // held would keep the pass from finishing. If the stop times out, the read still goes ahead
    // and no start is owed.
    const bool stopped = stopUpdateThread(true);
    bool answer;
    {
        std::lock_guard lock(m_driverLock);
        answer = d->getOldestHistoricalFromHW(record);
    }
    if (stopped)
        startUpdateThread();
    return answer;
}

// Reads one archive record and calibrates it. The record is zeroed first and corrected whatever
// the driver answers, so offsets can leave non-zero values in it after a failure: use it only when
// the result is true.
bool StationPlugInManager::getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record)
{
    if (!record)
        return false;
    std::memset(record, 0, sizeof *record);
    StationDriver* d = m_activeDriver.load();
    if (!d)
        return false;
    // No wait is needed, as the lock below waits for the pass; the stop keeps further passes from
    // starting meanwhile.
    const bool stopped = stopUpdateThread(false);
    bool answer;
    {
        // Waits for a pass in progress: the driver never serves two calls at once.
        std::lock_guard lock(m_driverLock);
        answer = d->getHistoricalFromHW(date, record);
    }
    correctHistoricalRecord(record);
    if (stopped)
        startUpdateThread();
    return answer;
}

// Changes the record in place, so it must run once per record. Dew point and wind chill are worked
// out from the temperature, humidity and average wind already corrected, so those lines have to
// come first.
void StationPlugInManager::correctHistoricalRecord(HistoricalRecord* r)
{
    // Offsets are kept by channel number, so the type is looked up first; a type the station lacks
    // contributes 0.
    auto offsetOf = [this](ChannelType t) {
        const qint64 c = findChannelOfType(t);
        return c < 0 ? 0.0 : getCalibrationOffset(c);
    };
    const double M = m_windMultiplier.load();
    const double G = m_gustMultiplier.load();

    const double OT = offsetOf(1);
    r->ext_temperature_in_C += OT;
    r->rel_pressure_in_MB += offsetOf(4);
    r->winddirection_in_degrees = wrapDirection(r->winddirection_in_degrees + offsetOf(7));
    r->average_windspeed_in_KMH *= M;
    r->windspeed_in_KMH *= G;
    r->windgust_in_KMH_1_mins *= G;
    r->windgust_in_KMH_5_mins *= G;
    r->windgust_in_KMH_10_mins *= G;
    r->windgust_in_KMH_15_mins *= G;
    const double OH = offsetOf(12);
    // The sum is cut to a whole percent, not rounded, and then limited: 55 with an offset of 2.7
    // is stored as 57, and 99 with 3 as 100.
    r->ext_humidity = qint64(clampTo(std::trunc(double(r->ext_humidity) + OH), 0, 100));
    // Without an offset on temperature or humidity the station's own dew point stands; likewise
    // its wind chill without one on temperature.
    if (OH != 0 || OT != 0)
        r->dewpoint_in_C = calcDewpointInC(double(r->ext_humidity), r->ext_temperature_in_C);
    if (OT != 0)
        r->windchill_in_C = calcWindChillInC(r->ext_temperature_in_C, r->average_windspeed_in_KMH);
    r->int_humidity = qint64(clampTo(std::trunc(double(r->int_humidity) + offsetOf(13)), 0, 100));
    r->int_temperature_in_C += offsetOf(14);
    r->solar_radiation_WM2 = atLeastZero(r->solar_radiation_WM2 + offsetOf(23));
    r->uv_index = atLeastZero(r->uv_index + offsetOf(24));
    // Each number is the type of the first sensor in its group, so k = 2 uses types 27, 35, 43, 47
    // and 55.
    for (int k = 0; k < 4; ++k) {
        r->T1toT4[k].value += offsetOf(25 + k);
        r->H1toH4[k].value += offsetOf(33 + k);
        r->Lw1toLw4[k].value = clampTo(r->Lw1toLw4[k].value + offsetOf(41 + k), 0, 15);
        r->Sm1toSm4[k].value = clampTo(r->Sm1toSm4[k].value + offsetOf(45 + k), 0, 255);
        r->St1toSt4[k].value += offsetOf(53 + k);
    }
}

// ---------------------------------------------------------------------------
// The station record

void StationPlugInManager::updateImmediateWeather()
{
    // m_working is used by the polling pass alone, so rebuild changes it without a lock. It keeps
    // its contents from one pass to the next.
    rebuild(m_working);
    // The one sample of this pass: calibration is in the record already and
    // is not applied again by any reader. A stale record has nothing valid,
    // so nobody shows frozen readings as live.
    const bool stale = m_dataStale.load();
    // Without communication the sample gets time 0. The measured sample is kept apart from the one
    // with derived values, because readSample hands out the first and immediateSample the second.
    const WeatherSample measured =
        SamplePipeline::measured(m_working, m_working.got_comms ? m_working.time_of_last_write : 0.0);
    WeatherSample sample = measured;
    deriveValues(sample, SamplePipeline::windChillWindSetting());
    {
        // The record and both samples are replaced under one lock, so no reader meets a
        // half-finished change.
        QMutexLocker locker(&m_controllerLock);
        m_controllerRecord = m_working;
        m_newestMeasured = measured;
        m_newest = sample;
    }
    if (stale)
        return;
    // Called with none of the host's locks held by this pass, so the context can use the host's
    // getters from here.
    m_context->sampleMade(sample, {m_working.good_comms, m_working.bad_comms, m_working.implausible_data});
}

void StationPlugInManager::rebuild(HWWeatherRecord& w)
{
    // From the polling thread this is queued, so the synthetic values read further down may still
    // be those of an earlier update.
    onMainThread([this] { m_context->updateSyntheticChannels(); });
    // The application plug-ins' conditions text lives on the main thread: ask
    // for a fresh copy there and use the one we have, rather than wait.
    onMainThread([this] {
        const QString text = m_context->pluginConditions();
        QMutexLocker locker(&m_conditionsLock);
        m_pluginConditions = text;
    });

    Snapshot snap;
    {
        QMutexLocker locker(&m_snapshotLock);
        snap = m_snapshot;
    }
    const double t = snap.timeOfLastUpdate;
    // Time 0 means no update has been reported; the age test is then skipped and the data treated
    // as current. Otherwise an age of exactly 1200 seconds is still current and 1201 is stale.
    if (t != 0) {
        w.time_of_last_write = t;
        if (now() - t > kStaleSeconds) {
            w.got_ext_temperature = w.got_ext_hum = w.got_int_temperature = w.got_int_hum = false;
            w.got_dewpoint = w.got_rel_pressure = w.got_precipitation_per_hour = false;
            w.got_precipitation_per_24hour = w.got_total_rain = w.got_windspeed = false;
            w.got_winddirection = w.got_windchill = w.got_average_windspeed = false;
            w.got_solar_radiation = w.got_uv_index = w.got_comms = false;
            // Arrays are grouped by length, eight here and four below, since the loop bounds are
            // fixed; a new array has to join the group of its own length.
            for (auto* arr : {w.T1toT8, w.H1toH8, w.Sy1toSy8})
                for (int k = 0; k < 8; ++k)
                    arr[k].valid = false;
            for (auto* arr : {w.Sm1toSm4, w.Lw1toLw4, w.St1toSt4, w.Lt1toLt4, w.CO2_1toCO2_4})
                for (int k = 0; k < 4; ++k)
                    arr[k].valid = false;
            m_dataStale = true;
            {
                // The stale record is published too, so that getCommsFlag turns false, while
                // getImmediateWeather does not copy it out.
                QMutexLocker locker(&m_recordLock);
                m_hwWeather = w;
            }
            // Mail and log before the failure window halts the weather processes.
            announceStaleness(true);
            m_commsFail->setHWCommsFail();
            return;
        }
    }
    m_dataStale = false;
    announceStaleness(false);
    m_commsFail->clearHWCommsFail();
    w.got_comms = true;
    const double M = m_windMultiplier.load();
    const double G = m_gustMultiplier.load();
    double OT = 0, OH = 0;
    double highestWind = 0;

    const qint64 n = m_numberOfChannels.load();
    for (qint64 i = 0; i < n; ++i) {
        // A channel beyond the snapshot counts as an invalid reading of 0. One that gives
        // kNoChannelValue is skipped, so its field and flag keep what an earlier pass left there.
        const ChannelReading r = i < snap.readings.size() ? snap.readings[int(i)] : ChannelReading{0.0, 0, false};
        if (r.value == kNoChannelValue)
            continue;
        const double o = getCalibrationOffset(i);
        const double v = r.value;
        const bool f = r.valid;
        const ChannelType type = m_channelIdentifiers[i];
        switch (type) {
        case 1: w.ext_temperature_in_C = v + o; w.got_ext_temperature = f; OT = o; break;
        // Once temperature or humidity has an offset, the driver's dew point no longer fits them;
        // it is then computed from the calibrated values and the channel's own offset added. This
        // relies on those two channels coming earlier in the driver's list.
        case 2:
            w.dewpoint_in_C = v + o;
            if (OH != 0 || OT != 0)
                w.dewpoint_in_C = calcDewpointInC(double(w.ext_humidity), w.ext_temperature_in_C) + o;
            w.got_dewpoint = f;
            break;
        case 3:
            // The sample's wind chill is derived from the calibrated
            // temperature and wind (deriveValues); the record keeps the
            // driver's.
            w.windchill_in_C = v;
            w.got_windchill = f;
            break;
        case 4: w.rel_pressure_in_MB = v + o; w.got_rel_pressure = f; break;
        // The offset is added before the multiplier: 10 with an offset of 2 and a multiplier of
        // 1.1 gives 13.2. m_windOffset keeps it because the average and the gusts use this
        // channel's offset, not their own. Directions do the same with m_windDirOffset.
        case 5:
            w.windspeed_in_KMH = atLeastZero((v + o) * G);
            m_windOffset = o;
            w.got_windspeed = f;
            highestWind = std::max(highestWind, w.windspeed_in_KMH);
            break;
        case 6: w.average_windspeed_in_KMH = atLeastZero((v + m_windOffset) * M); w.got_average_windspeed = f; break;
        case 7:
            w.winddirection_in_degrees = wrapDirection(v + o);
            m_windDirOffset = o;
            w.got_winddirection = f;
            break;
        case 8: w.average_winddirection = wrapDirection(v + m_windDirOffset); break;
        case 9: w.precipitation_in_mm_per_hour = v; w.got_precipitation_per_hour = f; break;
        // Once a station has reported its own rain of today, the store's figure is no longer asked
        // for below.
        case 10:
            w.precipitation_in_mm_24hour = atLeastZero(v);
            w.got_precipitation_per_24hour = f;
            m_haveDailyRain = true;
            break;
        case 11: w.total_rain_in_mm = v; w.got_total_rain = f; break;
        // The reading is cut to a whole number before the offset is added and again after it: 55.9
        // with 1.5 becomes 55, then 56.5, and is stored as 56.
        case 12:
            w.ext_humidity = qint64(clampTo(std::trunc(std::trunc(v) + o), 0, 100));
            w.got_ext_hum = f;
            OH = o;
            break;
        case 13:
            w.int_humidity = qint64(clampTo(std::trunc(std::trunc(v) + o), 0, 100));
            w.got_int_hum = f;
            break;
        case 14: w.int_temperature_in_C = v + o; w.got_int_temperature = f; break;
        case 15: w.windgust_in_KMH_1_mins = atLeastZero((v + m_windOffset) * G); break;
        case 16: w.windgust_in_KMH_5_mins = atLeastZero((v + m_windOffset) * G); break;
        case 17: w.windgust_in_KMH_10_mins = atLeastZero((v + m_windOffset) * G); break;
        case 18: w.windgust_in_KMH_15_mins = atLeastZero((v + m_windOffset) * G); break;
        case 19: w.wind_gust_dir1minute = wrapDirection(v + m_windDirOffset); break;
        case 20: w.wind_gust_dir5minute = wrapDirection(v + m_windDirOffset); break;
        case 21: w.wind_gust_dir10minute = wrapDirection(v + m_windDirOffset); break;
        case 22: w.wind_gust_dir15minute = wrapDirection(v + m_windDirOffset); break;
        case 23: w.solar_radiation_WM2 = atLeastZero(v + o); w.got_solar_radiation = f; break;
        case 24: w.uv_index = atLeastZero(v + o); w.got_uv_index = f; break;
        case 57: w.monthly_rain = atLeastZero(v + o); w.got_monthly_rain = f; break;
        case 58: w.yearly_rain = atLeastZero(v + o); w.got_yearly_rain = f; break;
        case 59: w.daily_et = atLeastZero(v + o); w.got_daily_et = f; break;
        case 60: w.monthly_et = atLeastZero(v + o); w.got_monthly_et = f; break;
        case 61: w.yearly_et = atLeastZero(v + o); w.got_yearly_et = f; break;
        case 1000: w.good_comms = quint64(v); break;
        // Adds to the count instead of replacing it, so a driver that lists 1001 before 1002 has
        // the two summed.
        case 1001: w.bad_comms = quint64(v); break;
        case 1002: w.bad_comms = w.bad_comms + quint64(v); break;
        case 1003: w.implausible_data = quint64(v); break;
        default:
            // The index is the type less the first type of its group, so type 27 goes to place 2
            // of T1toT8.
            if (type >= 25 && type <= 32) {
                w.T1toT8[type - 25] = {v + o, f};
            } else if (type >= 33 && type <= 40) {
                w.H1toH8[type - 33] = {clampTo(v + o, 0, 100), f};
            } else if (type >= 41 && type <= 44) {
                w.Lw1toLw4[type - 41] = {clampTo(v + o, 0, 15), f};
            } else if (type >= 45 && type <= 48) {
                w.Sm1toSm4[type - 45] = {clampTo(v + o, 0, 255), f};
            } else if (type >= 49 && type <= 52) {
                w.Lt1toLt4[type - 49] = {v + o, f};
            } else if (type >= 53 && type <= 56) {
                w.St1toSt4[type - 53] = {v + o, f};
            } else if (type >= 62 && type <= 65) {
                w.CO2_1toCO2_4[type - 62] = {v + o, f};
            } else {
                SL_DIAG(QStringLiteral("***Debug Info***[StationPlugInmanager getImmediateWeather]  - unknown type - "
                                       "hit default! Chan: %1 Type:%2 ")
                            .arg(i)
                            .arg(type));
            }
            break;
        }
    }

    for (int k = 0; k < 5; ++k) {
        const ChannelType type = kChannelSynthetic1 + k;
        w.Sy1toSy8[k].value = m_context->syntheticValue(type);
        w.Sy1toSy8[k].valid = m_context->syntheticValid(type);
    }

    // Without the station's own rain of today the store's stands; without
    // either there is none.
    if (!m_haveDailyRain) {
        std::optional<double> rain;
        if (w.got_total_rain)
            rain = m_context->dailyRainWithCurrent(w.total_rain_in_mm);
        else
            rain = m_context->dailyRainConverted();
        // With unit setting 1 the context's figure is multiplied by 25.4, the millimetres in an
        // inch, because the record is metric: 0.5 is stored as 12.7.
        if (rain && m_context->getUnits(7) == 1)
            *rain *= 25.4;
        w.precipitation_in_mm_24hour = rain.value_or(0.0);
        w.got_precipitation_per_24hour = rain.has_value();
    }

    // A quantity the station did not give is NaN: no phrase is made from it.
    auto given = [](bool flag, double value) { return flag ? value : std::numeric_limits<double>::quiet_NaN(); };
    const QByteArray text = getCurrentConditionsString(given(w.got_precipitation_per_hour, w.precipitation_in_mm_per_hour),
                                                       given(w.got_ext_hum, double(w.ext_humidity)),
                                                       given(w.got_ext_temperature, w.ext_temperature_in_C),
                                                       given(w.got_solar_radiation, w.solar_radiation_WM2))
                                .toUtf8();
    // Cut at 1023 bytes without splitting a UTF-8 sequence.
    qsizetype len = std::min<qsizetype>(text.size(), 1023);
    // Continuation bytes have the form 10xxxxxx. For a three-byte character starting at byte 1022,
    // byte 1023 is one, so len drops to 1022 and the character is left out whole. The buffer needs
    // 1024 bytes for the longest text and its closing zero.
    while (len > 0 && len < text.size() && (uchar(text[len]) & 0xC0) == 0x80)
        --len;
    std::memcpy(w.current_conditions, text.constData(), size_t(len));
    w.current_conditions[len] = '\0';

    // The record is published when complete, and the wind peak is raised under the same lock that
    // getAndResetHighestWindSpeed clears it with.
    QMutexLocker locker(&m_recordLock);
    m_highestWindspeedSeen = std::max(m_highestWindspeedSeen, highestWind);
    m_hwWeather = w;
}

void StationPlugInManager::getImmediateWeather(HWWeatherRecord* record) const
{
    if (!record)
        return;
    // With stale data the caller's record is left untouched, so it has to be initialised before
    // the call.
    QMutexLocker locker(&m_recordLock);
    if (m_dataStale.load())
        return;
    *record = m_hwWeather;
}

// Gives a copy of the last pass's sample, derived values included. Values that must belong
// together should be read from one copy, as a pass may come between two calls.
WeatherSample StationPlugInManager::immediateSample() const
{
    QMutexLocker locker(&m_controllerLock);
    return m_newest;
}

StationLinkCounters StationPlugInManager::linkCounters() const
{
    QMutexLocker locker(&m_controllerLock);
    return {m_controllerRecord.good_comms, m_controllerRecord.bad_comms, m_controllerRecord.implausible_data};
}

bool StationPlugInManager::getCommsFlag() const
{
    QMutexLocker locker(&m_recordLock);
    return m_hwWeather.got_comms;
}

double StationPlugInManager::timeOfLastUpdate() const
{
    QMutexLocker locker(&m_snapshotLock);
    return m_snapshot.timeOfLastUpdate;
}

bool StationPlugInManager::getCommsStale() const
{
    return m_commsFail->getCommsStale();
}

// Reading clears the peak, so two callers would each see just part of the wind.
double StationPlugInManager::getAndResetHighestWindSpeed()
{
    QMutexLocker locker(&m_recordLock);
    const double v = m_highestWindspeedSeen;
    m_highestWindspeedSeen = 0.0;
    return v;
}

// Sources are tried in order: the scripted text, the application plug-ins' text, then the
// context's phrase from the four values; an empty text passes the turn on. The plug-in text is the
// copy rebuild asks for and may be from an earlier pass.
QString StationPlugInManager::getCurrentConditionsString(double rainRate, double humidity, double temperature,
                                                         double solar)
{
    if (const QString s = m_context->scriptedConditions(); !s.isEmpty())
        return s;
    {
        QMutexLocker locker(&m_conditionsLock);
        if (!m_pluginConditions.isEmpty())
            return m_pluginConditions;
    }
    return m_context->conditionsText(rainRate, humidity, temperature, solar);
}

// The stale and stale-cleared notices, sent by the polling thread when the
// state changes: at detection, not at the next sample (which the failure
// window holds back).
void StationPlugInManager::announceStaleness(bool stale)
{
    // Acts on a change alone, so an outage gives one notice at its start and one at its end,
    // however many passes lie between.
    if (stale == m_staleAnnounced)
        return;
    // Noted before the mail is tried, so a failed mail is logged and not repeated on the next
    // pass.
    m_staleAnnounced = stale;
    const bool mailOn = Settings::sendAdminEmail.get();
    const QString address = Settings::Email1.get();
    auto mail = [&](const QString& subject, const QString& body) {
        return m_context->sendEmail(subject, body, address);
    };
    if (stale) {
        userLog(QStringLiteral("StationPlugInManager: ***Data from station is stale (comms failure) - Skyloom will "
                               "not update data***"));
        if (!mailOn)
            return;
        const bool sent = mail(QStringLiteral("Skyloom:StationPlugInManager: ***Stale Data Alert***"),
                               QStringLiteral("Data from the station driver has become stale - the data has not "
                                              "changed in over 20 minutes. Please check your station and "
                                              "USB/Serial cables and dongle."));
        SL_DIAG(sent ? QStringLiteral("Skyloom: Sent station stale data problem email")
                     : QStringLiteral("Skyloom: Failed to send stale data problem email"));
    } else {
        userLog(QStringLiteral("StationPlugInManager: Data from station is now valid (comms failure restored)."));
        if (!mailOn)
            return;
        const bool sent = mail(QStringLiteral("Skyloom:StationPlugInManager: ***Stale Data Alert Cleared***"),
                               QStringLiteral("Data from the station driver has become valid again."));
        SL_DIAG(sent ? QStringLiteral("Skyloom: Sent station stale data problem cleared email")
                     : QStringLiteral("Skyloom: Failed to send stale data problem cleared email"));
    }
}

// Gives the measured sample without the derived values and stamps it with the time of this call,
// not that of the station's update.
WeatherSample StationPlugInManager::readSample()
{
    m_oldDataStale = m_dataStale.load();
    QMutexLocker locker(&m_controllerLock);
    WeatherSample sample = m_newestMeasured;
    sample.time = now();
    return sample;
}

double StationPlugInManager::getRealTimeDataConverted(int sel) const
{
    const WeatherSample sample = immediateSample();
    // Today's rain follows the store's rule: the stored minutes since
    // midnight, and the station's rain counter now as one more minute (a
    // counter that fell adds nothing), whatever the station counts as its
    // own rain of today. Without a counter the station's rain of today
    // stands, and without either the store's alone.
    if (sel == kSelDailyRain && sample.rainTotal_mm)
        return m_context->dailyRainWithCurrent(*sample.rainTotal_mm).value_or(kNoLiveValue);
    if (sel == kSelDailyRain && !sample.dailyRain_mm)
        return m_context->dailyRainConverted().value_or(kNoLiveValue);
    // kNoLiveValue marks a selector for which the sample holds nothing; callers have to test for
    // it before using the number.
    const WeatherSample::Value value = sampleValue(sample, sel);
    if (!value)
        return kNoLiveValue;
    auto conv = [this](double v, int s) { return m_context->convert(v, s); };
    const int v = sel;
    // The cloud base does not go through convert: with unit setting 0 it is multiplied by 0.3048,
    // the metres in a foot, so 1000 gives 304.8, and otherwise it is returned as held.
    if (v == kSelCloudBase)
        return m_context->getUnits(kSelCloudBase) == 0 ? *value * 0.3048 : *value;
    if (v == kSelHumidity || v == kSelInsideHumidity || (v >= 33 && v <= 36) || (v >= 40 && v <= 43) ||
        (v >= 70 && v <= 77))
        return *value;
    // The groups from here on are converted by another selector than their own, because several
    // sensors or totals share one kind of unit.
    if (v == kSelHeatIndex || (v >= 80 && v <= 87) || (v >= 90 && v <= 93))
        return conv(*value, kSelTemperature);
    if (v >= kSelDailyET && v <= kSelYearlyET)
        return conv(*value, kSelRainRate);
    if (v >= 98 && v <= 101)
        return conv(*value, 45);
    // Selectors 200 to 204 stand for channel types 503 to 507, so 202 asks for the units of type
    // 505.
    if (v >= 200 && v <= 204) {
        const ChannelType type = ChannelType(503 + (v - 200));
        return conv(*value, m_context->syntheticUnitsType(type));
    }
    return conv(*value, v);
}

// Replaces the station's own rain of today with the figure getRealTimeDataConverted gives, turned
// back into millimetres. Without a figure the field is emptied, so a missing total is not taken
// for zero.
WeatherSample StationPlugInManager::immediateSampleWithRainToday() const
{
    WeatherSample sample = immediateSample();
    const double today = getRealTimeDataConverted(kSelDailyRain);
    if (today == kNoLiveValue)
        sample.dailyRain_mm.reset();
    else
        sample.dailyRain_mm = m_context->reverseConvert(today, kSelRainRate);
    return sample;
}

bool StationPlugInManager::hasRealTimeData(int sel) const
{
    return sampleValue(immediateSample(), sel).has_value();
}

// Gives no sample when the context has none for the date. Whether solar radiation and UV count
// depends on the station having valid readings of types 23 and 24 now, not at the date asked for.
std::optional<WeatherSample> StationPlugInManager::historicalSample(const QDateTime& date)
{
    MinuteSample minute;
    std::memset(&minute, 0, sizeof minute);
    if (!m_context->sampleAtDate(date, &minute))
        return std::nullopt;
    return SamplePipeline::fromMinute(minute, channelExists(23), channelExists(24));
}

// ---------------------------------------------------------------------------
// Calibration

bool StationPlugInManager::channelTypeIsAllowedForCalibration(ChannelType type)
{
    return CalibrationData::channelTypeIsAllowedForCalibration(type);
}

// Builds the type table in channel number order, the host's own channels included. The types and
// the exported count have to be stored first; with a count of 0 the table is empty.
void StationPlugInManager::loadCalibrationData()
{
    const qint64 count = m_exportedChannels.load();
    QVector<ChannelType> table;
    for (qint64 i = 0; i < count; ++i)
        table.append(m_channelIdentifiers[i]);
    m_calibration.loadCalibrationData(table);
}

bool StationPlugInManager::saveArray()
{
    return m_calibration.saveArray();
}

void StationPlugInManager::clearCalibrationData()
{
    m_calibration.clearCalibrationData();
}

// Takes a channel number, not a channel type; findChannelOfType gives the number for a type.
double StationPlugInManager::getCalibrationOffset(qint64 channel) const
{
    return m_calibration.getCalibrationOffset(channel);
}

// ---------------------------------------------------------------------------
// Current channel values

qint64 StationPlugInManager::getNumberOfChannels() const
{
    return m_exportedChannels.load();
}

ChannelType StationPlugInManager::getChannelType(qint64 channel) const
{
    if (channel < 0 || channel >= m_exportedChannels.load())
        return kChannelNone;
    return m_channelIdentifiers[channel];
}

// Gives the driver's reading from the snapshot without calibration. The limit is the snapshot's
// own size, so a number it does not hold gives an invalid 0.
ChannelReading StationPlugInManager::readingOf(qint64 channel)
{
    QMutexLocker locker(&m_snapshotLock);
    if (channel < 0 || channel >= m_snapshot.readings.size())
        return ChannelReading{0.0, 0, false};
    return m_snapshot.readings[int(channel)];
}

QString StationPlugInManager::getChannelName(qint64 channel)
{
    const qint64 n = m_numberOfChannels.load();
    const QString unknown = QStringLiteral("Unknown channel name");
    if (channel >= 0 && channel < n) {
        QMutexLocker locker(&m_snapshotLock);
        if (channel < m_snapshot.names.size() && !m_snapshot.names[int(channel)].isEmpty())
            return m_snapshot.names[int(channel)];
        return unknown;
    }
    switch (getChannelType(channel)) {
    case kChannelCloudBase: return QStringLiteral("Calculated Cloud Base");
    case kChannelHeatIndex: return QStringLiteral("Calculated Heat Index");
    default: break;
    }
    const ChannelType t = getChannelType(channel);
    if (t >= kChannelSynthetic1 && t <= kChannelSynthetic5) {
        return m_context->syntheticName(t);
    }
    return unknown;
}

// Adds no offset itself: v has to include it already. The value is then limited or wrapped with
// the same ranges as in rebuild, so a humidity of 104 returns 100 and a direction of 365 returns
// 5.
double StationPlugInManager::correctForOffset(qint64 channel, double v) const
{
    const ChannelType t = getChannelType(channel);
    if (t >= 45 && t <= 48)
        return clampTo(v, 0, 255);
    if (t >= 41 && t <= 44)
        return clampTo(v, 0, 15);
    if (t == 12 || t == 13 || (t >= 33 && t <= 40))
        return clampTo(v, 0, 100);
    if (t == 7 || t == 8 || (t >= 19 && t <= 22))
        return wrapDirection(v);
    return v;
}

// A bad number or a missing value can also give 0.0, so getCurrentChannelStatus has to be asked to
// tell that from a real zero.
double StationPlugInManager::getCurrentChannelData(qint64 i)
{
    if (i < 0) {
        SL_DIAG(QStringLiteral("Info: Bad channel number in getCurrentChannelData (1): %1. Check custom graphs, "
                               "gauges, banner generator for channels that do not exist on your hardware.")
                    .arg(i));
        return 0.0;
    }
    const qint64 n = m_numberOfChannels.load();
    const ChannelType t = getChannelType(i);
    // A quantity the sample holds is the newest sample's, calibrated once;
    // only the few it has no place for are calibrated here.
    if ((i < n && sampleHoldsChannel(t)) || t == kChannelCloudBase || t == kChannelHeatIndex)
        return sampleChannelValue(immediateSample(), t).value_or(0.0);
    if (i < n) {
        double v = readingOf(i).value + getCalibrationOffset(i);
        // Average and gust directions take the wind direction channel's offset besides their own:
        // 355 with 10 on the direction channel makes 365, which correctForOffset turns into 5.
        if (t == 8 || (t >= 19 && t <= 22)) {
            const qint64 dir = findChannelOfType(7);
            v += dir < 0 ? 0.0 : getCalibrationOffset(dir);
        }
        if (t == 6)
            v *= m_windMultiplier.load();
        else if (t == 5 || (t >= 15 && t <= 18))
            v *= m_gustMultiplier.load();
        return correctForOffset(i, v);
    }
    if (t >= kChannelSynthetic1 && t <= kChannelSynthetic5)
        return m_context->syntheticValue(t);
    return 0.0;
}

// d is the unit selector for convert, not a channel. Synthetic channels do not use it, since the
// context converts them by their type.
std::optional<double> StationPlugInManager::getCurrentChannelDataConverted(qint64 i, int d)
{
    auto conv = [this](double v, int s) { return m_context->convert(v, s); };
    if (i < 0) {
        // Channel -1 of the rain units is today's rain, none while the
        // newest sample has none.
        if (d == 7) {
            const WeatherSample::Value rain = immediateSample().dailyRain_mm;
            return rain ? std::optional<double>(conv(*rain, 7)) : std::nullopt;
        }
        SL_DIAG(QStringLiteral("Info: Bad channel number in getCurrentChannelDataConverted - channel=%1, type=%2. "
                               "Check custom graphs, gauges, banner generator for channels that do not exist on "
                               "your hardware.")
                    .arg(i)
                    .arg(d));
        return std::nullopt;
    }
    // Keeps the 0.0 that getCurrentChannelData gives for a missing value from passing as a
    // reading.
    if (!getCurrentChannelStatus(i))
        return std::nullopt;
    const qint64 n = m_numberOfChannels.load();
    const ChannelType t = getChannelType(i);
    if ((i < n && sampleHoldsChannel(t)) || t == kChannelCloudBase || t == kChannelHeatIndex)
        return conv(getCurrentChannelData(i), d);
    if (i < n) {
        double v = readingOf(i).value + getCalibrationOffset(i);
        if (t == 6)
            v *= m_windMultiplier.load();
        else if (t == 5 || (t >= 15 && t <= 18))
            v *= m_gustMultiplier.load();
        double c = conv(v, d);
        if (t == 8 || (t >= 19 && t <= 22)) {
            const qint64 dir = findChannelOfType(7);
            c += dir < 0 ? 0.0 : getCalibrationOffset(dir);
        }
        return correctForOffset(i, c);
    }
    if (t >= kChannelSynthetic1 && t <= kChannelSynthetic5)
        return m_context->syntheticValueConverted(t);
    return std::nullopt;
}

// Looks where the value itself comes from: the sample for quantities it holds, the snapshot's flag
// for other driver channels and the context for synthetic ones.
bool StationPlugInManager::getCurrentChannelStatus(qint64 i)
{
    const ChannelType t = getChannelType(i);
    if (i < 0 || t == kChannelNone)
        return false;
    if ((i < m_numberOfChannels.load() && sampleHoldsChannel(t)) || t == kChannelCloudBase || t == kChannelHeatIndex)
        return sampleChannelValue(immediateSample(), t).has_value();
    if (i < m_numberOfChannels.load())
        return readingOf(i).valid;
    if (t >= kChannelSynthetic1 && t <= kChannelSynthetic5)
        return m_context->syntheticValid(t);
    return false;
}

qint64 StationPlugInManager::getCurrentChannelSensorErrorCount(qint64 i)
{
    if (i < 0 || i >= m_numberOfChannels.load())
        return 0;
    return readingOf(i).sensor_errors;
}

// Searches the driver's channels alone, so the host's added channels are not found. If a type
// occurs twice, the lowest number wins; -1 means there is none.
qint64 StationPlugInManager::findChannelOfType(ChannelType type) const
{
    const qint64 n = m_numberOfChannels.load();
    for (qint64 i = 0; i < n; ++i)
        if (m_channelIdentifiers[i] == type)
            return i;
    return -1;
}

// Needs a valid reading at this moment, not just a channel of the type, so a sensor that has
// dropped out gives false.
bool StationPlugInManager::channelExists(ChannelType type)
{
    const qint64 c = findChannelOfType(type);
    return c >= 0 && getCurrentChannelStatus(c);
}

// Gives the selector for a channel type, 0 where none is listed. Type 17, a gust, gives 5 like the
// other wind speeds; type 10 gives 14, although 9 and 57 to 61 give 7.
int StationPlugInManager::convertChannelTypeToSel(ChannelType t)
{
    if (t == 1 || t == 2 || t == 3 || t == 14 || (t >= 25 && t <= 32) || (t >= 49 && t <= 56) || t == 501)
        return 1;
    if (t == 4)
        return 4;
    if (t == 5 || t == 6 || (t >= 15 && t <= 18))
        return 5;
    if (t == 7 || t == 8 || (t >= 19 && t <= 22))
        return 6;
    if (t == 9 || (t >= 57 && t <= 61))
        return 7;
    if (t == 11)
        return 8;
    if (t == 10)
        return 14;
    if (t == 12 || t == 13 || (t >= 33 && t <= 40))
        return 9;
    if (t == 500)
        return 16;
    if (t == 23)
        return 17;
    if (t == 24)
        return 18;
    if (t >= 41 && t <= 44)
        return 19;
    if (t >= 45 && t <= 48)
        return 40;
    if (t >= 62 && t <= 65)
        return 45;
    return 0;
}

double StationPlugInManager::getChannelData(ChannelType type, qint64 k)
{
    // Two markers are used: -100000 when the station has no valid channel of the type, -10000 when
    // the minute has no value. A larger k lies further back, so one above oldest precedes the
    // stored minutes.
    if (!channelExists(type))
        return -100000.0;
    const qint64 oldest = m_context->oldestIndex();
    if (k > oldest)
        return -10000.0;
    // Stored quantities come metric from the minute itself, with the month
    // file's digits; a minute without a reading is marked like one before the
    // first stored sample. Daily rain is counted from the day's minutes up to
    // the one asked for. Wind run is not stored as such: no minute holds a
    // reading of it.
    SkyloomDataManager* store = get_SLdatamanager();
    if (!store)
        return -10000.0;
    const std::optional<double> v =
        type == kChannelDailyRain ? store->getDailyRainAtIndex(k) : store->getStoredChannelValue(type, k);
    return v ? *v : -10000.0;
}

// The result has one entry per index of k, in the same order, but is empty when the channel does
// not exist, so check its size before pairing the two.
std::vector<double> StationPlugInManager::getChannelSeries(ChannelType type, const std::vector<qint64>& k)
{
    std::vector<double> values;
    if (!channelExists(type))
        return values;
    values.reserve(k.size());
    SkyloomDataManager* store = get_SLdatamanager();
    if (!store) {
        values.assign(k.size(), -10000.0);
        return values;
    }
    // Minutes before the oldest stored one are asked of no one.
    const qint64 oldest = m_context->oldestIndex();
    std::vector<int64_t> held;
    for (qint64 index : k)
        if (index <= oldest)
            held.push_back(index);
    const std::vector<std::optional<double>> stored =
        type == kChannelDailyRain ? store->getDailyRainSeries(held) : store->getStoredChannelSeries(type, held);
    // stored covers the held indexes alone, so next moves on just for those, and the test must
    // match the one that filled held. With oldest 100 and k of 5, 200 and 7, the result is the
    // first stored value, -10000 and the second stored value.
    size_t next = 0;
    for (qint64 index : k)
        values.push_back(index <= oldest ? stored[next++].value_or(-10000.0) : -10000.0);
    return values;
}

// ---------------------------------------------------------------------------
// Host services

void StationPlugInManager::logString(const QString& text)
{
    userLog(text);
}

// Takes the body first, while the context's sendEmail takes the subject first, so the two change
// places. Unlike announceStaleness, it does not look at the sendAdminEmail setting.
bool StationPlugInManager::sendAdminEmail(const QString& body, const QString& subject)
{
    const QString address = Settings::Email1.get();
    return m_context->sendEmail(subject, body, address);
}

double StationPlugInManager::calcDewpointInC(double humidity, double t)
{
    return WeatherAlgorithms::calcDewpointInC(humidity, t);
}

double StationPlugInManager::calcWindChillInC(double t, double windspeed)
{
    return WeatherAlgorithms::calcWindChillInC(t, windspeed);
}

// Gives the shorter turn from current to wanted, between -180 and 180. From 350 to 10 the
// difference is -340 and becomes 20; from 10 to 350 it is 340 and becomes -20. An exact half turn
// keeps its sign.
double StationPlugInManager::GetAngularDiff(double current, double wanted)
{
    double d = std::fmod(wanted - current, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

double StationPlugInManager::getLastKnownRawRainInMM()
{
    return m_context->lastKnownRawRainInMM();
}

QDateTime StationPlugInManager::getLastKnownGoodDataDate()
{
    return m_context->lastKnownGoodDataDate();
}

double StationPlugInManager::getStationAltitudeInMetres()
{
    return Settings::locElevation.get();
}

// Makes the window on first use and keeps it for later downloads. It has to run on the main
// thread, so its callers go through onMainThread.
void StationPlugInManager::ensureProgressWindow()
{
    if (!m_progress)
        m_progress = new HistoricalProgressWindow();
}

// False for code 233 alone, which the table gives to the WMR-200. Without an active driver the
// code is 0 and the answer true.
bool StationPlugInManager::stationTypeTurnsLoop()
{
    return getWDHardwareCode() != 233;
}

void StationPlugInManager::showHistoricalProgress(double n)
{
    onMainThread([this, n] {
        ensureProgressWindow();
        m_progress->showHistoricalProgress(n, stationTypeTurnsLoop());
    });
}

void StationPlugInManager::showHistoricalProgressNum(const QVariant& n)
{
    showHistoricalProgress(n.toDouble());
}

void StationPlugInManager::updateHistoricalProgress(double i)
{
    onMainThread([this, i] {
        m_context->downloadKick();
        ensureProgressWindow();
        m_progress->updateHistoricalProgress(i, stationTypeTurnsLoop());
    });
}

void StationPlugInManager::updateHistoricalProgressNum(const QVariant& i)
{
    updateHistoricalProgress(i.toDouble());
}

void StationPlugInManager::closeHistoricalProgress()
{
    // The test for a window is made inside the queued work, so a close sent by a driver right
    // after its first show still finds the window that show creates.
    onMainThread([this] {
        if (m_progress)
            m_progress->closeHistoricalProgress();
    });
}

bool StationPlugInManager::isHistoricalDLInProgress() const
{
    return m_progress && m_progress->isHistoricalDLInProgress();
}

void StationPlugInManager::performCriticalAlertWithQuit(const QString& title, const QString& message)
{
    auto show = [this, title, message] {
        m_context->criticalAlertWithQuit(title, message);
    };
    // From another thread the alert is queued rather than waited for: the
    // caller may hold the driver, and the main thread may be waiting for it.
    onMainThread(show);
}

// Sets a flag in the context and is separate from the stop count kept by stopUpdateThread.
void StationPlugInManager::stopWeatherSampling()
{
    m_context->setStopWeatherSamplingFlag(true);
}

void StationPlugInManager::startWeatherSampling()
{
    m_context->setStopWeatherSamplingFlag(false);
}

SkyloomDataManager* StationPlugInManager::get_SLdatamanager()
{
    return m_context->dataManager();
}

SyntheticChannelManager* StationPlugInManager::getSyntheticChannelManager()
{
    return m_context->syntheticChannelManager();
}
