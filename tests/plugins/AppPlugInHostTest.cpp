// The application plug-in host with the test tools of tests/appplugin_module:
// loading and refusals, the Tools menu and communications tools, the update
// drive, the open tools across a restart, the keychain service and the host
// services that read settings and the controller.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "plugins/AppPlugInHostServices.h"
#include "plugins/AppPlugInManager.h"
#include "plugins/AppPlugInToolMenu.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "support/FreshSettingsTest.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

// Set explicitly on folders and tools so that the result does not depend on the umask; the host
// refuses whatever others may write to.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Gives each test fresh settings, a keychain in memory and a context that records the host's calls
// in the fields below. Tests steer the host's view of the program by changing shuttingDown and
// scripted, which the context reads at each call.
class AppPlugInHostTest : public FreshSettingsTest
{
protected:
    QTemporaryDir dir;
    QStringList menu, comms, log;
    QList<QImage> commsImages;
    QList<QPair<QString, int>> uploads;
    bool shuttingDown = false;
    QString scripted;
    int folders = 0;

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Passwords stored by a test stay in memory and never reach the user's real keychain.
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    }

    // A fresh folder (so that every host loads its own copies) holding `tools`.
    QString install(const QStringList& tools, QFile::Permissions mode = kOwnerOnly)
    {
        const QString folder = dir.path() + QStringLiteral("/plugins%1").arg(++folders);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, kOwnerOnly);
        for (const QString& t : tools) {
            const QString to = folder + QStringLiteral("/lib%1.so").arg(t);
            EXPECT_TRUE(QFile::copy(QStringLiteral(SKYLOOM_TEST_APPPLUGIN_DIR "/lib%1.so").arg(t), to)) << qPrintable(t);
            // A copy takes over the permissions of its source, so the wanted mode is set
            // afterwards.
            QFile::setPermissions(to, mode);
        }
        return folder;
    }

    // Records what the host tells the program; the Tools menu items go to a
    // real menu when one is given.
    struct Context : AppPlugInHostContext
    {
        explicit Context(AppPlugInHostTest& t) : t(t) {}
        void logEntry(const QString& text) override { t.log << text; }
        bool shuttingDown() override { return t.shuttingDown; }
        QString scriptedConditions() override { return t.scripted; }
        void addToolToMenu(const QString& title) override
        {
            // With a real menu attached, titles go there and the menu list stays empty, so a test
            // checks one or the other.
            if (tools)
                tools->addToolToMenu(title);
            else
                t.menu << title;
        }
        // Accepts every tool, so a limit on communications tools seen in a test comes from the
        // host.
        bool addToCommsToolList(const QString& name, const QImage& image) override
        {
            t.comms << name;
            t.commsImages << image;
            return true;
        }
        void ftpThis(const QString& path, int kind) override { t.uploads.append({path, kind}); }
        AppPlugInHostTest& t;
        // Not owned; a test points it at its own menu, which must outlive the host.
        AppPlugInToolMenu* tools = nullptr;
    } context{*this};

    std::unique_ptr<AppPlugInManager> makeHost(const QStringList& integrated, const QStringList& external = {})
    {
        auto host = std::make_unique<AppPlugInManager>(context, nullptr, nullptr);
        // The two install calls may run in either order, but the counter gives each its own
        // folder. Without external tools the second folder exists and is empty.
        host->loadAllBundles(install(integrated), install(external));
        return host;
    }

    static int count(const AppPlugInManager& host, const QString& tool, const char* what)
    {
        // The counters are read as Qt properties by name, because the tool's class lives in the
        // loaded library. -1 means the tool is not loaded, which keeps it apart from a count of
        // zero.
        QObject* o = host.plugInObject(tool);
        return o ? o->property(what).toInt() : -1;
    }

    static QStringList openToolsFile()
    {
        // Reads the file anew at each call, so tests see what was saved and not what the host
        // remembers. Content that is not a list comes out empty.
        QStringList out;
        for (const QVariant& v : PropertyList::readFile(AppPlugInManager::persistenceFilePath()).toList())
            out << v.toString();
        return out;
    }
};

} // namespace

TEST_F(AppPlugInHostTest, ToolOnTheMenuRunsAndIsUpdatedAtItsPeriod)
{
    FakeClock clock(1000);
    ManualTimers timers(clock);
    // Installed before the host exists, so that its update drive runs on the manual clock and no
    // test has to wait in real time.
    TimeBaseManager::sharedInstance().setTimerFactory(timers.factory());

    AppPlugInToolMenu tools;
    context.tools = &tools;
    AppPlugInManager host(context, nullptr, nullptr);
    // Menu and host need each other: loading adds items through the context, and triggering an
    // item calls the host. Both links are therefore made before the tools are loaded.
    tools.setHost(&host);
    host.loadAllBundles(install({"TestTool"}), QString());

    ASSERT_EQ(host.plugInNames(), QStringList{"Test Tool"});
    EXPECT_EQ(count(host, "Test Tool", "initCount"), 1);
    EXPECT_TRUE(log.contains("SkyloomPlugInManager: Starting updates for Test Tool."));
    const QList<QAction*> items = tools.toolMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Test Tool");
    EXPECT_TRUE(items[0]->shortcut().isEmpty());

    items[0]->trigger();
    EXPECT_EQ(count(host, "Test Tool", "selectedCount"), 1);
    EXPECT_TRUE(host.plugInObject("Test Tool")->property("windowOpen").toBool());
    EXPECT_EQ(openToolsFile(), QStringList{"Test Tool"});

    // Asked for every 2.5 seconds: updated on every third tick of the drive.
    host.startUpdateTimer();
    QList<int> updatesAfterTick;
    for (int tick = 0; tick < 7; ++tick) {
        timers.advance(1.0);
        updatesAfterTick << count(host, "Test Tool", "updateCount");
    }
    // At one tick a second, 2.5 seconds have first passed at tick 3, and the next update comes at
    // tick 6. A fixed schedule of 2.5, 5 and 7.5 seconds would have updated at tick 5 instead.
    EXPECT_EQ(updatesAfterTick, (QList<int>{0, 0, 1, 1, 1, 2, 2}));

    // Quit: every tool's quit, and the drive stops.
    host.quitPlugIns();
    // Ten more seconds would bring further updates if the drive were still running; the count must
    // stay at 2.
    timers.advance(10.0);
    EXPECT_EQ(count(host, "Test Tool", "quitCount"), 1);
    EXPECT_EQ(count(host, "Test Tool", "updateCount"), 2);
    // The manager is shared by the whole process, so the factory is removed before the local clock
    // and timers are destroyed.
    TimeBaseManager::sharedInstance().setTimerFactory(nullptr);
}

TEST_F(AppPlugInHostTest, OpenToolsReopenAfterARestart)
{
    {
        auto host = makeHost({"TestTool", "ConditionsTool"});
        host->runPlugIn("Test Tool");
        // Running a tool that is already open must not list it twice.
        host->runPlugIn("Test Tool");
        host->runPlugIn("Current Conditions Calculator");
        EXPECT_EQ(openToolsFile(), (QStringList{"Test Tool", "Current Conditions Calculator"}));
        // Outside a shutdown, closing a window takes the tool off the saved list at once.
        QMetaObject::invokeMethod(host->plugInObject("Current Conditions Calculator"), "closeWindow");
        EXPECT_EQ(openToolsFile(), QStringList{"Test Tool"});

        // Windows that close during the quit leave the list alone.
        shuttingDown = true;
        // The flag has to be set before this call, because quitting closes the windows and each
        // close would otherwise remove its tool from the list to reopen.
        host->quitPlugIns();
        EXPECT_FALSE(host->plugInObject("Test Tool")->property("windowOpen").toBool());
        EXPECT_EQ(openToolsFile(), QStringList{"Test Tool"});
    }

    // The new host reads the same flag; left set, the close at the end of this test would not
    // empty the file.
    shuttingDown = false;
    auto host = makeHost({"TestTool", "ConditionsTool"});
    // The saved names are known after loading, before anything is launched. They are tool names
    // and not paths, so copies in a new folder still match.
    EXPECT_EQ(host->plugInNamesThatAreOpen(), QStringList{"Test Tool"});
    host->launchToolsThatWereOpen();
    EXPECT_EQ(count(*host, "Test Tool", "selectedCount"), 1);
    EXPECT_EQ(count(*host, "Current Conditions Calculator", "selectedCount"), 0);
    EXPECT_TRUE(host->plugInObject("Test Tool")->property("windowOpen").toBool());
    QMetaObject::invokeMethod(host->plugInObject("Test Tool"), "closeWindow");
    EXPECT_TRUE(openToolsFile().isEmpty());
}

TEST_F(AppPlugInHostTest, OpenToolsFileThatCannotBeUsed)
{
    // A list naming a tool that is no longer installed: logged, and kept.
    ASSERT_TRUE(QDir().mkpath(Paths::dataFolder()));
    // Written before the host is made, so that it finds the list as one left by an earlier run.
    ASSERT_TRUE(PropertyList::writeFile(AppPlugInManager::persistenceFilePath(), QVariantList{"Gone Tool"}));
    auto host = makeHost({"TestTool"});
    host->launchToolsThatWereOpen();
    EXPECT_TRUE(log.contains(Strings::get("SkyloomPlugInManager: err1")));
    EXPECT_EQ(openToolsFile(), QStringList{"Gone Tool"});
    host.reset();

    // A damaged file is moved aside and an empty list takes its place.
    QFile damaged(AppPlugInManager::persistenceFilePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut off in the middle of an element, so the file cannot be parsed.
    damaged.write("<plist><array><string>Te");
    damaged.close();
    host = makeHost({"TestTool"});
    EXPECT_TRUE(host->plugInNamesThatAreOpen().isEmpty());
    EXPECT_TRUE(QFile::exists(AppPlugInManager::persistenceFilePath() + ".bad"));
    EXPECT_TRUE(openToolsFile().isEmpty());
    host.reset();

    // No place for the file: said once, and the list lives in memory.
    QDir(Paths::dataFolder()).removeRecursively();
    // A plain file now bears the data folder's name, so neither the folder nor a file inside it
    // can be created, whatever the user's rights.
    QFile blocker(Paths::dataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Drops earlier entries so that the count below covers this host alone.
    log.clear();
    host = makeHost({"TestTool"});
    EXPECT_EQ(log.count("ERROR: Could not create plug-ins persistence file; plug-ins state will not be saved. "
                        "Is your disk full?"),
              1);
    host->runPlugIn("Test Tool");
    EXPECT_EQ(host->plugInNamesThatAreOpen(), QStringList{"Test Tool"});
}

TEST_F(AppPlugInHostTest, RefusedAndOldToolsAreNotLoaded)
{
    auto host = std::make_unique<AppPlugInManager>(context, nullptr, nullptr);
    // Only the library is writable by others while its folder stays private, so the refusal comes
    // from the check on the file.
    const QString worldWritable = install({"TestTool"}, kOwnerOnly | QFile::WriteOther);
    const QString external = install({"OldTool", "CommsTool1"});
    host->loadAllBundles(worldWritable, external);
    // An external communications tool goes on the Tools menu.
    EXPECT_EQ(host->plugInNames(), QStringList{"Comms Tool 1"});
    EXPECT_EQ(menu, QStringList{"Comms Tool 1"});
    EXPECT_TRUE(comms.isEmpty());
    EXPECT_EQ(log.filter("not loaded - it is writable by other users").size(), 1);

    // A folder that others may write to is not searched at all.
    const QString openFolder = install({"TestTool"});
    // The reverse case: the library is private and the folder is writable by the group.
    QFile::setPermissions(openFolder, kOwnerOnly | QFile::WriteGroup | QFile::ExeGroup);
    host = std::make_unique<AppPlugInManager>(context, nullptr, nullptr);
    host->loadAllBundles(openFolder, QString());
    EXPECT_TRUE(host->plugInNames().isEmpty());
}

TEST_F(AppPlugInHostTest, FourCommunicationsToolsThenTheMenu)
{
    auto host = makeHost({"CommsTool1", "CommsTool2", "CommsTool3", "CommsTool4", "CommsTool5"});
    EXPECT_EQ(comms, (QStringList{"Comms Tool 1", "Comms Tool 2", "Comms Tool 3", "Comms Tool 4"}));
    for (const QImage& image : commsImages)
        EXPECT_EQ(image.size(), QSize(16, 16));
    // The host offers the first four as communications tools and sends the fifth to the Tools
    // menu, without counting it below.
    EXPECT_EQ(menu, QStringList{"Comms Tool 5"});
    EXPECT_EQ(host->commsToolsCount(), 4);
    host->runPlugIn("Comms Tool 2");
    EXPECT_EQ(count(*host, "Comms Tool 2", "selectedCount"), 1);
}

TEST_F(AppPlugInHostTest, EachToolKeepsItsOwnPasswords)
{
    auto host = makeHost({"TestTool", "ConditionsTool"});
    QObject* tool = host->plugInObject("Test Tool");
    QObject* other = host->plugInObject("Current Conditions Calculator");
    auto store = [](QObject* t, const QString& password, const QString& key) {
        // Starts at a failure value, so a call that never reaches the tool is not taken for
        // success, which is 0.
        qint64 status = -1;
        QMetaObject::invokeMethod(t, "storePassword", Q_RETURN_ARG(qint64, status), Q_ARG(QString, password),
                                  Q_ARG(QString, key));
        return status;
    };
    auto read = [](QObject* t, const QString& key) {
        // A call that fails leaves this text in place, while a password that is not found gives an
        // empty one.
        QString password = QStringLiteral("untouched");
        QMetaObject::invokeMethod(t, "password", Q_RETURN_ARG(QString, password), Q_ARG(QString, key));
        return password;
    };
    Keychain& keychain = Keychain::sharedInstance();
    // The program's entry has the same key as the tool's, so any mixing of the two would show in
    // the reads below.
    ASSERT_EQ(keychain.writePassword("Skyloom FTP Password", "program's own"), Keychain::Status::Success);

    // The 400 accented letters alone take 800 bytes in UTF-8. The rest adds quotes and a character
    // outside the 16-bit range, to show that long and unusual texts come back unchanged.
    const QString longSecret = QString(400, QChar(0x00E9)) + QStringLiteral("Ωmega 雨 🌧 \"quoted\"");
    EXPECT_EQ(store(tool, "first", "Skyloom FTP Password"), 0);
    // A second store under the same key replaces the first password.
    EXPECT_EQ(store(tool, longSecret, "Skyloom FTP Password"), 0);
    EXPECT_EQ(read(tool, "Skyloom FTP Password"), longSecret);

    // Kept under the tool's name, apart from the program's and other tools' entries.
    QString stored;
    EXPECT_EQ(keychain.readPassword("Test Tool: Skyloom FTP Password", &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, longSecret);
    EXPECT_EQ(keychain.readPassword("Skyloom FTP Password", &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, "program's own");
    // The other tool asks for the same key and gets an empty text, since its own entry does not
    // exist.
    EXPECT_EQ(read(other, "Skyloom FTP Password"), "");
    EXPECT_EQ(read(tool, "never stored"), "");

    // The program's own host object has no keychain of its own.
    EXPECT_NE(host->programServices()->setPassword("x", "Skyloom FTP Password"), 0);
    // The program's entry does exist in the keychain at this point, yet it is not handed out here.
    EXPECT_EQ(host->programServices()->getPasswordForKey("Skyloom FTP Password"), "");
}

TEST_F(AppPlugInHostTest, ServicesFromSettingsAndTheController)
{
    auto host = makeHost({"ConditionsTool"});
    AppPlugInManagerAPI* api = host->programServices();
    Defaults& d = Defaults::sharedInstance();
    d.setObject("-309050", "locLatitude");
    d.setObject("7530", "locLongitude");
    d.setObject("120", "locElevation");
    d.setObject("Home", "Location1search");
    // The stored texts are degrees times 6000: -309050 / 6000 is -51.508333 and 7530 / 6000 is
    // 1.255. The first tolerance is wider because the expected value is itself rounded.
    EXPECT_NEAR(api->getLatitude(), -51.508333, 1e-6);
    EXPECT_NEAR(api->getLongitude(), 1.255, 1e-9);
    EXPECT_EQ(api->getAltitude(), 120);
    EXPECT_EQ(api->getStationName(), "Home");
    EXPECT_EQ(api->getSLVersion(), 330);
    EXPECT_EQ(api->getSLBuildNum(), 255);

    // The custom web output folder is made (without parents) when missing.
    const QString web = dir.path() + "/web";
    d.setObject(web, "CustomWebPageSavePath1");
    // The path comes back with a slash added, although the setting has none.
    EXPECT_EQ(api->customWebOutputPath(), web + "/");
    EXPECT_TRUE(QFileInfo(web).isDir());
    d.setObject(dir.path() + "/no/such/web", "CustomWebPageSavePath1");
    // Only the last folder of a path is created, so missing parents give a null text and one log
    // entry.
    EXPECT_TRUE(api->customWebOutputPath().isNull());
    EXPECT_EQ(log.filter("Couldn't make directory for temporary custom web files").size(), 1);

    EXPECT_TRUE(api->FTPUsingCustomWebSettings(web + "/page.html"));
    EXPECT_EQ(uploads, (QList<QPair<QString, int>>{{web + "/page.html", 4}}));

    // Conditions: the scripted text while it lasts, else the calculator tool's.
    host->setCurrentConditionsString("Light rain");
    // While the scripted text is empty it does not count, and the text set on the host is
    // returned.
    EXPECT_EQ(api->getCurrentConditionsString(), "Light rain");
    scripted = "Fog";
    // The scripted text is asked for at each call, so it takes over at once without replacing the
    // other.
    EXPECT_EQ(api->getCurrentConditionsString(), "Fog");
}
