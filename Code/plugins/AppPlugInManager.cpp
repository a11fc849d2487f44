/*
 * Loads tool libraries, hands each tool its own host object, then runs, updates and quits the
 * tools. loadAllBundles() fills parallel lists of instances, objects and names, so an index found
 * by name picks out the tool. runPlugIn() and windowClosing() edit the list of open tools and save
 * it after a change; launchToolsThatWereOpen() replays that list, so loading has to come first.
 * Several calls that may come from other threads are queued to the host's own thread. The
 * destructor detaches the host objects instead of deleting them.
 */
#include "plugins/AppPlugInManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/AppPlugInHostServices.h"
#include "platform/UserLog.h"
#include "platform/Timers.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PlugInSafety.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"

namespace {

constexpr qint64 kInterfaceVersion = 1;
constexpr auto kConditionsWait = std::chrono::seconds(2);

// Host objects whose host has gone. Tools are never unloaded and keep their
// host object for as long as the process runs, so these are freed at its end.
struct DetachedServices
{
    std::mutex lock;
    std::vector<std::unique_ptr<AppPlugInHostServices>> objects;
};

DetachedServices& detachedServices()
{
    static DetachedServices detached;
    return detached;
}

QString diagText(const char* key, const QString& argument)
{
    return Strings::format(QString::fromLatin1(key), argument);
}

} // namespace

void AppPlugInHostContext::logEntry(const QString& text)
{
    UserLog::post(text);
}

bool AppPlugInHostContext::shuttingDown()
{
    return false;
}

QString AppPlugInHostContext::scriptedConditions()
{
    return QString();
}

QString AppPlugInHostContext::currentTimeAsString()
{
    return QString();
}

QString AppPlugInHostContext::currentDateAsString()
{
    return QString();
}

void AppPlugInHostContext::ftpThis(const QString& path, int)
{
    SL_DIAG(QStringLiteral("AppPlugInManager: no upload service for %1").arg(path));
}

void AppPlugInHostContext::quitLiveVideo() {}

void AppPlugInHostContext::terminate()
{
    SL_DIAG(QStringLiteral("AppPlugInManager: a tool asked to quit, but there is no quit to run"));
}

void AppPlugInHostContext::addToolToMenu(const QString&) {}

bool AppPlugInHostContext::addToCommsToolList(const QString&, const QImage&)
{
    return false;
}

AppPlugInManager::AppPlugInManager(AppPlugInHostContext& context, StationPlugInManager* stationHost,
                                   SkyloomDataManager* store, QObject* parent)
    : QObject(parent), m_context(context), m_stationHost(stationHost), m_store(store),
      m_channels(stationHost, &context)
{
    // Made in the body, once m_channels exists and the host can pass itself by reference.
    m_weather = std::make_unique<PlugInWeatherData>(m_channels, stationHost, store, context, *this);
    m_programServices = new AppPlugInHostServices(this, nullptr);
    m_services.push_back(m_programServices);
}

AppPlugInManager::~AppPlugInManager()
{
    // The timer's callback captures this host, so it has to stop before the members go.
    stopUpdateTimer();
    // Tools and the program's windows may still hold their host objects.
    DetachedServices& detached = detachedServices();
    std::lock_guard<std::mutex> g(detached.lock);
    // Ownership moves from the raw pointers in m_services to the process-wide list. Detaching
    // comes first, so a tool that calls later finds a null host rather than a dead one.
    for (AppPlugInHostServices* services : m_services) {
        services->detach();
        detached.objects.emplace_back(services);
    }
}

AppPlugInManagerAPI* AppPlugInManager::programServices() const
{
    return m_programServices;
}

QString AppPlugInManager::persistenceFilePath()
{
    return Paths::dataFolder() + QStringLiteral("/SkyloomToolsPersistenceData.plist");
}

bool AppPlugInManager::isMainThread() const
{
    return QThread::currentThread() == thread();
}

void AppPlugInManager::onMainThread(std::function<void()> work)
{
    // On the main thread the work is done before this returns; from elsewhere it is only posted,
    // and Qt drops it if the host is destroyed first. Queued work must therefore capture its
    // arguments by value.
    if (isMainThread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void AppPlugInManager::userLog(const QString& text)
{
    onMainThread([this, text] { m_context.logEntry(text); });
}

// ---------------------------------------------------------------------------
// Loading

void AppPlugInManager::initWithController()
{
    userLog(Strings::get(QStringLiteral("Skyloom Plugin Manager loading...")));
    const QStringList folders = Paths::appPluginFolders();
    loadAllBundles(folders.value(0), folders.value(1));
}

QStringList AppPlugInManager::libraries(const QString& folder)
{
    QStringList out;
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return out;
    QString why;
    // The canonical path resolves symbolic links, so the check is made on the real folder. A
    // refused folder yields an empty list, and none of its libraries is opened.
    if (!PlugInSafety::isSafeToLoad(QFileInfo(info.canonicalFilePath()), &why)) {
        userLog(QStringLiteral("SkyloomPlugInManager: ***WARNING: plug-ins in %1 not loaded - %2.").arg(folder, why));
        return out;
    }
    // Sorting by name fixes the load order, which also decides the menu order and which of two
    // tools with the same name is found first. isLibrary() looks only at the file name;
    // openLibrary() does the real test.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (QLibrary::isLibrary(fi.fileName()))
            out << fi.absoluteFilePath();
    return out;
}

AppPlugIn* AppPlugInManager::openLibrary(const QString& path, QObject** object)
{
    QString why;
    if (!PlugInSafety::isSafeToLoad(QFileInfo(QFileInfo(path).canonicalFilePath()), &why)) {
        userLog(QStringLiteral("SkyloomPlugInManager: ***WARNING: %1 not loaded - %2.").arg(path, why));
        return nullptr;
    }
    auto loader = std::make_unique<QPluginLoader>(path);
    if (!loader->load() || loader->metaData().value(QStringLiteral("className")).toString().isEmpty()) {
        SL_DIAG(QStringLiteral("SkyloomPlugInManager: %1 is not a plug-in: %2").arg(path, loader->errorString()));
        return nullptr;
    }
    SL_DIAG(diagText("SkyloomPlugInManager: Examining %@.", path));
    QObject* instance = loader->instance();
    auto* plugIn = qobject_cast<AppPlugIn*>(instance);
    // The cast gives null both for a missing instance and for an object that does not implement
    // AppPlugIn. `*object` is written only on success, so callers test the returned pointer.
    if (!plugIn) {
        SL_DIAG(Strings::get(QStringLiteral("SkyloomPlugInManager: Do not have an instance, not loading.")));
        loader->unload();
        return nullptr;
    }
    *object = instance;
    // The newest loader is always last in m_loaders; loadAllBundles() relies on that when it turns
    // down a tool it has just opened.
    m_loaders.push_back(std::move(loader));
    return plugIn;
}

AppPlugInHostServices* AppPlugInManager::servicesFor(AppPlugIn* plugIn)
{
    auto* services = new AppPlugInHostServices(this, plugIn);
    m_services.push_back(services);
    return services;
}

void AppPlugInManager::adopt(AppPlugIn* plugIn, QObject* object)
{
    // These two lists must stay in step with m_plugInNames: the caller appends the tool's name
    // next, before another tool is adopted, or lookups by index would reach the wrong tool.
    m_plugInInstances.append(plugIn);
    m_plugInObjects.append(object);
}

void AppPlugInManager::loadAllBundles(const QString& integratedFolder, const QString& externalFolder)
{
    readOpenTools();

    for (const QString& path : libraries(integratedFolder)) {
        QObject* object = nullptr;
        AppPlugIn* plugIn = openLibrary(path, &object);
        if (!plugIn)
            continue;
        adopt(plugIn, object);
        plugIn->initWithSkyloom(servicesFor(plugIn));
        const QString name = plugIn->name();
        m_plugInNames.append(name);
        // The tests run in order, so the context is asked only for a communications tool while
        // there is room. With four already placed, 4 < 4 fails and the fifth goes on the Tools
        // menu, as does one the context declines.
        if (plugIn->category() == AppPlugIn::kCommsToolCategory && m_commsToolNames.size() < kMaxCommsTools
            && m_context.addToCommsToolList(name, plugIn->getImage())) {
            m_commsToolNames.append(name);
        } else {
            m_context.addToolToMenu(name);
        }
        SL_DIAG(diagText("SkyloomPlugInManager: Loaded %@.", name));
    }

    for (const QString& path : libraries(externalFolder)) {
        // Skipped by file name, before the library is opened, so none of its code runs.
        if (QFileInfo(path).fileName().contains(QStringLiteral("Nimbrook"))) {
            SL_DIAG(QStringLiteral("Ignoring old external Nimbrook plug-in..."));
            continue;
        }
        QObject* object = nullptr;
        AppPlugIn* plugIn = openLibrary(path, &object);
        if (!plugIn)
            continue;
        // Checked before initWithSkyloom(), so a tool of another version gets no host object and
        // enters none of the lists.
        if (plugIn->interfaceVersion() != kInterfaceVersion) {
            SL_DIAG(diagText("SkyloomPlugInManager: Not loading %@ - it is too old for this version of Skyloom.",
                             plugIn->name()));
            // Unloading destroys the tool object, so plugIn must not be used after this; its name
            // was read for the log beforehand.
            m_loaders.back()->unload();
            m_loaders.pop_back();
            continue;
        }
        plugIn->initWithSkyloom(servicesFor(plugIn));
        (void)plugIn->pluginVersion();
        (void)plugIn->category();
        adopt(plugIn, object);
        const QString name = plugIn->name();
        m_plugInNames.append(name);
        m_context.addToolToMenu(name);
        SL_DIAG(diagText("SkyloomPlugInManager: Loaded %@.", name));
    }
}

QObject* AppPlugInManager::plugInObject(const QString& name) const
{
    // The first match wins when names repeat, and the index is valid in m_plugInObjects because
    // the lists grow together.
    const qsizetype i = m_plugInNames.indexOf(name);
    return i < 0 ? nullptr : m_plugInObjects[i];
}

// ---------------------------------------------------------------------------
// Open tools

void AppPlugInManager::readOpenTools()
{
    m_plugInNamesThatAreOpen.clear();
    const QString path = persistenceFilePath();
    QString error;
    const QVariant list = PropertyList::readFile(path, &error);
    // An empty list is a valid file and ends here; entries that are not strings are skipped.
    if (list.typeId() == QMetaType::QVariantList) {
        for (const QVariant& name : list.toList())
            if (name.typeId() == QMetaType::QString)
                m_plugInNamesThatAreOpen.append(name.toString());
        return;
    }
    if (QFileInfo::exists(path)) {
        // The unreadable file is kept under another name, since the save below would overwrite it.
        // An earlier ".bad" file is removed first because QFile::rename() does not replace an
        // existing file.
        const QString aside = path + QStringLiteral(".bad");
        QFile::remove(aside);
        QFile::rename(path, aside);
        SL_DIAG(QStringLiteral("The open tools file %1 could not be read (%2); it was moved to %3.")
                    .arg(path, error.isEmpty() ? QStringLiteral("not a list") : error, aside));
    }
    Paths::ensureDataHome();
    QDir().mkpath(Paths::dataFolder());
    // Writing the empty list now shows at start-up whether the state can be saved at all.
    if (!saveOpenTools())
        userLog(Strings::get(QStringLiteral("ERROR: Could not create plug-ins persistence file; plug-ins state will "
                                            "not be saved. Is your disk full?")));
}

bool AppPlugInManager::saveOpenTools()
{
    QVariantList names;
    for (const QString& name : m_plugInNamesThatAreOpen)
        names.append(name);
    QString error;
    if (PropertyList::writeFile(persistenceFilePath(), names, PropertyList::Format::Xml, false, &error))
        return true;
    SL_DIAG(QStringLiteral("The open tools file could not be written: %1").arg(error));
    return false;
}

void AppPlugInManager::launchToolsThatWereOpen()
{
    // Iterates over a copy, because a tool may open or close during runPlugIn() and change the
    // member list. A name with no loaded tool is logged but stays listed, so it is tried again
    // next time.
    const QStringList names = m_plugInNamesThatAreOpen;
    for (const QString& name : names)
        runPlugIn(name);
}

void AppPlugInManager::runPlugIn(const QString& name)
{
    const qsizetype i = m_plugInNames.indexOf(name);
    if (i < 0) {
        SL_DIAG(QStringLiteral("Error in SkyloomPlugInManager - plug-in not found when selected:  %1").arg(name));
        userLog(Strings::get(QStringLiteral("SkyloomPlugInManager: err1")));
        return;
    }
    m_plugInInstances[i]->selectedFromMenu();
    // A tool picked again is still told so, but it keeps its place in the list and the file is not
    // rewritten.
    if (!m_plugInNamesThatAreOpen.contains(name)) {
        m_plugInNamesThatAreOpen.append(name);
        saveOpenTools();
    }
}

void AppPlugInManager::windowClosing(const QString& name)
{
    if (!isMainThread()) {
        onMainThread([this, name] { windowClosing(name); });
        return;
    }
    // Windows that close during the quit must not empty the list, or nothing would be reopened at
    // the next start.
    if (m_context.shuttingDown())
        return;
    if (m_plugInNamesThatAreOpen.removeOne(name))
        saveOpenTools();
}

// ---------------------------------------------------------------------------
// Updates and quit

void AppPlugInManager::requestUpdates(AppPlugIn* plugIn, double updateRate, AppPlugIn* owner)
{
    AppPlugIn* target = plugIn ? plugIn : owner;
    // A null plugIn stands for the owner. The owner is accepted without a list lookup because an
    // external tool may ask from within initWithSkyloom(), before it is adopted. The program's own
    // host object has no owner, so it must name a loaded tool.
    if (!target || (target != owner && !m_plugInInstances.contains(target))) {
        SL_DIAG(QStringLiteral("SkyloomPlugInManager: updates asked for an object that is not a loaded plug-in"));
        return;
    }
    if (!isMainThread()) {
        onMainThread([this, target, updateRate, owner] { requestUpdates(target, updateRate, owner); });
        return;
    }
    userLog(Strings::format(QStringLiteral("SkyloomPlugInManager: Starting updates for %@."), target->name()));
    // The countdown starts full, so the first update comes after a whole interval. A second
    // request from the same tool adds another entry rather than replacing the first.
    m_plugInsWithUpdate.push_back({target, updateRate, updateRate});
}

void AppPlugInManager::updateTimerFired()
{
    // Entries added by an update() are counted from the next tick on.
    const size_t count = m_plugInsWithUpdate.size();
    // Entries are reached by index because update() may call requestUpdates(), and the resulting
    // push_back() can move the vector's storage.
    for (size_t i = 0; i < count; ++i) {
        // A rate of 3 counts 2, 1, 0 and updates on the third tick, then starts again from 3. A
        // rate of 2.5 counts 1.5, 0.5, -0.5 and is also due on the third. Rates of 1 or less, zero
        // and negatives included, are due on every tick.
        double c = m_plugInsWithUpdate[i].down - 1.0;
        if (c <= 0.0) {
            m_plugInsWithUpdate[i].plugIn->update();
            c = m_plugInsWithUpdate[i].reset;
        }
        m_plugInsWithUpdate[i].down = c;
    }
}

void AppPlugInManager::startUpdateTimer()
{
    if (!m_updateTimer)
        m_updateTimer = Timers::make();
    m_updateTimer->start(1.0, true, [this] { updateTimerFired(); });
}

void AppPlugInManager::stopUpdateTimer()
{
    if (m_updateTimer)
        m_updateTimer->stop();
}

void AppPlugInManager::quitPlugIns()
{
    // Stopped first, so that the timer cannot update a tool that has already quit.
    stopUpdateTimer();
    for (AppPlugIn* plugIn : m_plugInInstances)
        plugIn->quit();
}

// ---------------------------------------------------------------------------
// Conditions text

AppPlugIn* AppPlugInManager::conditionsCalculator() const
{
    // Matches the name the tool reports, exactly; null when no such tool is loaded.
    const qsizetype i = m_plugInNames.indexOf(QString::fromLatin1(kConditionsCalculator));
    return i < 0 ? nullptr : m_plugInInstances[i];
}

QString AppPlugInManager::getCurrentConditionsString()
{
    if (!isMainThread()) {
        // The queued call shares ownership of the promise, so an answer that arrives after the
        // waiting thread has given up still has somewhere to go.
        auto promise = std::make_shared<std::promise<QString>>();
        std::future<QString> answer = promise->get_future();
        QMetaObject::invokeMethod(
            this, [this, promise] { promise->set_value(getCurrentConditionsString()); }, Qt::QueuedConnection);
        if (answer.wait_for(kConditionsWait) != std::future_status::ready)
            return QString();
        try {
            // If the host is destroyed first, its queued call is discarded along with the last
            // promise reference, and get() throws instead of waiting out the time limit.
            return answer.get();
        } catch (const std::future_error&) {
            return QString();   // the host went away before answering
        }
    }
    const QString scripted = m_context.scriptedConditions();
    if (!scripted.isEmpty())
        return scripted;
    AppPlugIn* calculator = conditionsCalculator();
    return calculator ? calculator->getCC() : QString();
}

void AppPlugInManager::setCurrentConditionsString(const QString& text)
{
    // Without the calculator tool the text is dropped. Fresh scripted text still takes precedence
    // when the conditions are next read.
    if (AppPlugIn* calculator = conditionsCalculator())
        calculator->setCC(text);
}
