#pragma once
// The application plug-in host: finds and loads the tools, puts each on the
// Tools menu or among the communications tools of the preferences window, runs
// a tool when the user picks it, reopens at start the tools that were open at
// the last quit, drives the tools that asked for updates once a second, tells
// them to quit, and serves them (AppPlugInHostServices) with the channel
// interface and the weather data.
//
// Tools are Qt plug-in libraries (AppPlugins/include/AppPlugIn.h): integrated
// ones in IntegratedPlugins among the program's resources, external ones in
// SkyloomPlugIns/AppPlugIns beside the program (interface version 1 only). A
// library, or its folder, that another user could have written is not loaded.
//
// The names of the open tools are kept, in the order they were opened, in
// SkyloomToolsPersistenceData.plist in the data folder, rewritten whole and
// atomically after every change.
//
// Threads: everything here belongs to the main thread, except where a member
// says otherwise.
#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "AppPlugIn.h"
#include "station/ChannelInterface.h"
#include "plugins/PlugInWeatherData.h"

class AppPlugInHostServices;
class QPluginLoader;
class SkyloomDataManager;
class StationPlugInManager;
class TimeBaseTimer;

// What the host needs from the rest of the program: the channel interface's
// and the weather data's context, and the calls below. Every method has a
// default body giving the answer noted beside it. The caller owns it; it
// outlives the host.
class AppPlugInHostContext : public ChannelInterfaceContext, public PlugInWeatherContext
{
public:
    // A line for the user log. Main thread. Default: UserLog.
    virtual void logEntry(const QString& text);
    // The controller is running its quit. Default: false.
    virtual bool shuttingDown();
    // The conditions text set through scripting while at most 600 s old, ""
    // otherwise (getASCurrentConditions). Default: "".
    virtual QString scriptedConditions();
    // The controller's current time and date texts. Default: "".
    virtual QString currentTimeAsString();
    virtual QString currentDateAsString();
    // Queues a file for FTP upload with an upload kind (ftpThis:). Main thread.
    // Default: not uploaded (logged).
    virtual void ftpThis(const QString& path, int kind);
    // Closes the live video window. Default: nothing.
    virtual void quitLiveVideo();
    // The program's ordinary quit. Default: nothing (logged).
    virtual void terminate();
    // Appends a tool to the Tools menu (AppPlugInToolMenu::addToolToMenu). Default: no menu item.
    virtual void addToolToMenu(const QString& title);
    // Places a communications tool in the preferences window; false when there
    // is no such place, and the tool goes on the Tools menu. Default: false.
    virtual bool addToCommsToolList(const QString& name, const QImage& image);
};

class AppPlugInManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxCommsTools = 4;
    static constexpr int kCustomWebUploadKind = 4;
    static constexpr const char* kConditionsCalculator = "Current Conditions Calculator";

    // `stationHost` (missing: no channels) and `store` (missing: no stored
    // data) may be null; the context outlives the host.
    AppPlugInManager(AppPlugInHostContext& context, StationPlugInManager* stationHost, SkyloomDataManager* store,
                     QObject* parent = nullptr);
    // Plug-ins are never unloaded: the host objects handed to them stay
    // behind, answering nothing, when the host goes.
    ~AppPlugInManager() override;

    // --- what the controller calls ---------------------------------------
    // Logs "Skyloom Plugin Manager loading..." and loads every tool from the
    // program's folders (Paths::appPluginFolders()).
    void initWithController();
    // Reads the open-tools file, then loads the integrated tools of the first
    // folder and the external tools of the second (tests name their own).
    void loadAllBundles(const QString& integratedFolder, const QString& externalFolder);
    // Near the end of start-up: runs every tool that was open at the last quit.
    void launchToolsThatWereOpen();
    // Runs the tool of that name (Tools menu, communications tool buttons).
    void runPlugIn(const QString& name);
    // The one-second drive: counts every update request down and updates the
    // tools that are due.
    void updateTimerFired();
    // Starts / stops the repeating one-second timer that calls updateTimerFired()
    // (made by the time base's timer factory).
    void startUpdateTimer();
    void stopUpdateTimer();
    // At quit: every tool's quit(), in load order; the drive stops.
    void quitPlugIns();

    // --- services -------------------------------------------------------------
    // The channel interface and the weather data that the tools and the
    // program's own displays (the calibration window, gauges, web tags ...)
    // share; any thread, as their classes say.
    ChannelInterface& channels() { return m_channels; }
    const ChannelInterface& channels() const { return m_channels; }
    const PlugInWeatherData& weatherData() const { return *m_weather; }
    // The host object for the program's own windows (calibration, backup): all
    // services but the keychain, which belongs to tools.
    AppPlugInManagerAPI* programServices() const;
    AppPlugInHostContext& context() const { return m_context; }
    StationPlugInManager* stationHost() const { return m_stationHost; }
    SkyloomDataManager* store() const { return m_store; }

    // requestUpdates: on behalf of `owner`'s host object.
    void requestUpdates(AppPlugIn* plugIn, double updateRate, AppPlugIn* owner);
    void windowClosing(const QString& name);
    // The scripted conditions text while fresh, else the "Current Conditions
    // Calculator" tool's, else "". Main thread; another thread waits for the
    // main thread at most 2 seconds.
    QString getCurrentConditionsString();
    void setCurrentConditionsString(const QString& text);
    // The user log, on the main thread; any thread, does not wait.
    void userLog(const QString& text);
    // Runs `work` on the main thread; from another thread, queued.
    void onMainThread(std::function<void()> work);

    // --- state ------------------------------------------------------------
    QStringList plugInNames() const { return m_plugInNames; }
    QStringList plugInNamesThatAreOpen() const { return m_plugInNamesThatAreOpen; }
    QStringList commsToolNames() const { return m_commsToolNames; }
    qint64 commsToolsCount() const { return m_commsToolNames.size(); }
    // The tool object of a name (the first of that name), or nullptr.
    QObject* plugInObject(const QString& name) const;
    static QString persistenceFilePath();

private:
    struct Update {
        AppPlugIn* plugIn;
        double down;
        double reset;
    };

    bool isMainThread() const;
    // Loads one library; the tool object, or nullptr (the reason is logged).
    AppPlugIn* openLibrary(const QString& path, QObject** object);
    QStringList libraries(const QString& folder);
    AppPlugInHostServices* servicesFor(AppPlugIn* plugIn);
    void adopt(AppPlugIn* plugIn, QObject* object);
    void readOpenTools();
    bool saveOpenTools();
    AppPlugIn* conditionsCalculator() const;

    AppPlugInHostContext& m_context;
    StationPlugInManager* m_stationHost;
    SkyloomDataManager* m_store;
    ChannelInterface m_channels;
    std::unique_ptr<PlugInWeatherData> m_weather;

    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    QVector<AppPlugIn*> m_plugInInstances;
    QVector<QObject*> m_plugInObjects;
    QStringList m_plugInNames;
    std::vector<Update> m_plugInsWithUpdate;
    QStringList m_plugInNamesThatAreOpen;
    QStringList m_commsToolNames;
    // Host objects: one per tool, and the program's own; handed out for life.
    std::vector<AppPlugInHostServices*> m_services;
    AppPlugInHostServices* m_programServices = nullptr;
    std::unique_ptr<TimeBaseTimer> m_updateTimer;
};
