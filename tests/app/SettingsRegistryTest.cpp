/*
 * Checks what registering the factory defaults gives: the returned table, the values as read back
 * through Defaults, and the folders made on disk. Each test begins on the fresh home and settings
 * of FreshSettingsTest. Registering makes the folders at once, so a test that puts an obstacle in
 * their way must do so before it registers. The last two tests go on to the steps that follow
 * registration at a launch, the first-run values and the build number, and use reload to stand for
 * the next launch.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/FreshSettingsTest.h"
#include "support/TestEnvironment.h"

namespace {

class SettingsRegistryTest : public FreshSettingsTest
{
protected:
    // Registers with a logger that appends each message to m_log. The list is not cleared between
    // calls, so a check after a second call covers both.
    QVariantMap registerLogging()
    {
        return SettingsRegistry::registerFactoryDefaults([this](const QString& t) { m_log << t; });
    }

    QStringList m_log;
};

bool isDir(const QString& path) { return QFileInfo(path).isDir(); }

} // namespace

TEST_F(SettingsRegistryTest, FactoryValuesAreTextsAndReadInTheNeededType)
{
    const QVariantMap table = registerLogging();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // The build number is the one exception, a 64-bit integer; recordBuildNumber keeps that
        // type.
        if (it.key() == QLatin1String("buildNumber"))
            EXPECT_EQ(it.value().typeId(), QMetaType::LongLong);
        else
            EXPECT_EQ(it.value().typeId(), QMetaType::QString) << it.key().toStdString();
    }
    const Defaults& d = Defaults::sharedInstance();
    // The table holds texts, so these getters also prove the conversion: the text for SampleTime
    // has to read as the number 120.
    EXPECT_EQ(d.integerForKey("SampleTime"), 120);
    EXPECT_DOUBLE_EQ(d.doubleForKey("dockUpdateTime"), 5.0);
    EXPECT_TRUE(d.boolForKey("AdaptiveSampleTimeCB"));
    EXPECT_TRUE(d.boolForKey("EnableMovie"));
    EXPECT_FALSE(d.boolForKey("imageryOn1"));
    EXPECT_FLOAT_EQ(d.floatForKey("NOAALowTemperatureF"), -17.76f);
    EXPECT_EQ(d.stringForKey("Location1"), "My Station");
    EXPECT_EQ(d.stringForKey("startUpScriptPath"), "");
    // A null QString also equals "", so only this line tells a registered empty text from a
    // missing value.
    EXPECT_FALSE(d.stringForKey("startUpScriptPath").isNull());
    EXPECT_EQ(d.integerForKey("buildNumber"), 0);
    // The Celsius thermometers reach 40 °C, so a warm day does not peg them.
    EXPECT_EQ(d.integerForKey("tempGaugeMaxC"), 40);
    // The page notes send the user to the preferences' real Web tab, not to a tab that is not there.
    EXPECT_TRUE(d.stringForKey("wpLoc1Notes").contains("the Simple Web Site section on the Web tab"));
    EXPECT_FALSE(d.stringForKey("wpLoc1Notes").contains("Text tab"));
    for (int i = 1; i <= 5; ++i) {
        const QString key = QStringLiteral("CWOPURL%1").arg(i);
        EXPECT_FALSE(d.stringForKey(key).isEmpty());
        // Each of the five addresses has a twin key ending in Factory, which must start out with
        // the same text.
        EXPECT_EQ(d.stringForKey(key + "Factory"), d.stringForKey(key));
    }
    // Keys without a factory value stay missing.
    EXPECT_FALSE(d.objectForKey("SkyloomImportComplete").isValid());
    EXPECT_FALSE(d.objectForKey("WindchillGraphWinOpen").isValid());
}

TEST_F(SettingsRegistryTest, MakesTheFoldersWithTheirParentsOnAFreshAccount)
{
    // A fresh home has no Documents and no Movies (Videos) folder.
    ASSERT_FALSE(QFileInfo::exists(Paths::documents()));
    // Without these two checks, folders left from before could make the test pass although
    // registering made nothing.
    ASSERT_FALSE(QFileInfo::exists(Paths::movies()));
    const QVariantMap table = registerLogging();
    const QString data = Paths::dataHome();
    const QString docs = Paths::documents();
    const QString movies = Paths::movies() + "/SkyloomMovies";
    for (const QString& folder : {data + "/SkyloomCustomWeb", data + "/SkyloomMedia/Pictures", data + "/SLWeb",
                                  data + "/SkyloomBackups", docs + "/SkyloomReports", docs + "/SkyloomExports",
                                  docs + "/SkyloomNOAAReports", movies})
        EXPECT_TRUE(isDir(folder)) << folder.toStdString();
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
    // These three paths end in a slash, while the movies and reports paths below do not. Code that
    // appends a file name depends on which form it gets.
    EXPECT_EQ(table.value("CustomWebPageSavePath1").toString(), data + "/SkyloomCustomWeb/");
    EXPECT_EQ(table.value("MediaPath").toString(), data + "/SkyloomMedia/");
    EXPECT_EQ(table.value("backupPath").toString(), data + "/SkyloomBackups/");
    EXPECT_EQ(table.value("SkyloomMoviesPath").toString(), movies);
    EXPECT_EQ(table.value("SkyloomReportsPath").toString(), docs + "/SkyloomReports");

    // Made again over existing folders: still nothing logged.
    registerLogging();
    EXPECT_TRUE(m_log.isEmpty());
}

// A plain file at the backup path is left as it is and not reported. The setting keeps its path,
// unlike in the next test, where the folder cannot be made and the path becomes empty.
TEST_F(SettingsRegistryTest, AFileInTheWayCountsAsExisting)
{
    const QString path = Paths::dataHome() + "/SkyloomBackups";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QVariantMap table = registerLogging();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(table.value("backupPath").toString(), path + "/");
    // Only messages about the backup folder matter here. The search is case-sensitive, so it finds
    // the wording "directory for backups" but not the folder name SkyloomBackups.
    for (const QString& line : m_log)
        EXPECT_FALSE(line.contains("backups")) << line.toStdString();
}

TEST_F(SettingsRegistryTest, BackupPathIsEmptyWhenTheFolderCannotBeMade)
{
    // The data home lies under a plain file, so nothing can be made there.
    const QString blocker = m_home.path() + "/blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Has to be set before registering, which works out the data folder from it.
    qputenv("XDG_DATA_HOME", (blocker + "/share").toLocal8Bit());
    const QVariantMap table = registerLogging();
    EXPECT_EQ(table.value("backupPath").toString(), QString());
    EXPECT_TRUE(table.value("backupPath").toString().isEmpty());
    // The message names the path that was tried, with its closing slash, although the setting
    // itself ends up empty.
    EXPECT_TRUE(m_log.contains("***Error*** Couldn't make directory for backups. Path was: " + blocker
                               + "/share/SkyloomBackups/"));
    // The other folders keep their paths even though they were not made.
    EXPECT_EQ(table.value("MediaPath").toString(), blocker + "/share/SkyloomMedia/");
    // The empty path is also what the program reads later, not just what the returned table holds.
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("backupPath"), "");
}

TEST_F(SettingsRegistryTest, FirstRunWritesTheWindowStatesOnce)
{
    SettingsRegistry::registerFactoryDefaults();
    Defaults& d = Defaults::sharedInstance();
    // Set against the expected result on purpose: the first run must overwrite it with YES.
    d.setObject(QStringLiteral("NO"), "logWinOpen");
    SettingsRegistry::writeFirstRunValues();

    // Looks at the stored user values and not through the getters, so that a factory value cannot
    // pass for one that was written.
    const QVariantMap user = d.userValues();
    EXPECT_EQ(user.value("logWinOpen"), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(user.value("SkyloomImportComplete"), QVariant(QStringLiteral("YES")));
    for (const char* key : {"TempGraphWinOpen", "UVGraphWinOpen", "GaugesWinOpen", "StatsWinOpen",
                            "JournalWinOpen", "PrecipitationCGraphWinOpen"})
        EXPECT_EQ(user.value(key), QVariant(QStringLiteral("NO"))) << key;
    EXPECT_FALSE(user.contains("CCWinOpen"));

    // A later launch leaves the user's window states alone.
    d.setObject(QStringLiteral("YES"), "TempGraphWinOpen");
    d.setObject(QStringLiteral("NO"), "logWinOpen");
    // Reloading and registering again stands for a new launch within the same process.
    d.reload();
    SettingsRegistry::registerFactoryDefaults();
    SettingsRegistry::writeFirstRunValues();
    EXPECT_TRUE(d.boolForKey("TempGraphWinOpen"));
    EXPECT_FALSE(d.boolForKey("logWinOpen"));
}

TEST_F(SettingsRegistryTest, BuildNumberBecomes255)
{
    SettingsRegistry::registerFactoryDefaults();
    Defaults& d = Defaults::sharedInstance();
    // Not stored yet (the factory 0), an older build, an older build as text, the current one.
    for (const QVariant& stored : {QVariant(), QVariant(qint64(254)), QVariant(QStringLiteral("254")),
                                   QVariant(qint64(255))}) {
        // An invalid QVariant stands for a key that is not stored. Each round must set or remove
        // the key first, because the round before left 255 behind.
        if (stored.isValid())
            d.setObject(stored, "buildNumber");
        else
            d.removeObjectForKey("buildNumber");
        SettingsRegistry::recordBuildNumber();
        d.reload();   // as the next launch sees it
        // The type is checked too: after the round that stored the text "254", the value must be a
        // number again.
        EXPECT_EQ(d.objectForKey("buildNumber").typeId(), QMetaType::LongLong);
        EXPECT_EQ(d.integerForKey("buildNumber"), 255);
    }
}
